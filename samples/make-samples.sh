#!/usr/bin/env bash
# Makes the bundled sample pictures with ImageMagick. The output is committed,
# so `./run` has something to show without this script; run it again only to
# change the samples. Every picture comes from seeded plasma, gradients and
# drawn shapes, so the same ImageMagick gives the same files.
#
# Each picture has its own dominant colour around its centre, and the centre
# is kept free of text: the end-to-end test tells the pictures apart by it.
set -euo pipefail
cd "$(dirname "$0")"

# The Python stand-in some machines put first on PATH is not ImageMagick.
convert=convert
[ -x /usr/bin/convert ] && convert=/usr/bin/convert

font=DejaVu-Sans-Bold
fonts=$("$convert" -list font)
grep -q "Font: $font\$" <<<"$fonts" || font=Helvetica-Bold

# 1: dawn over hills, larger than any window (2400 x 1600, landscape).
"$convert" -size 2400x1600 gradient:'#ffb070-#b01818' \
    \( -size 2400x1600 -seed 11 plasma:'#ff6040-#a02020' -blur 0x24 \) \
    -compose blend -define compose:args=35 -composite \
    -fill '#ffe0a0' -draw 'circle 1200,820 1200,600' \
    -fill '#ff9050' -draw 'circle 1200,820 1200,700' \
    -fill '#401018' -draw 'path "M 0,1250 Q 500,1050 1000,1230 T 2400,1180 L 2400,1600 L 0,1600 Z"' \
    -fill '#280810' -draw 'path "M 0,1420 Q 700,1280 1400,1400 T 2400,1380 L 2400,1600 L 0,1600 Z"' \
    -font "$font" -pointsize 96 -fill white -gravity south -annotate +0+60 'Vistrel sample 1' \
    -strip -sampling-factor 2x2 -quality 82 JPEG:01-dawn.jpg

# 2: sea, portrait (900 x 1350).
"$convert" -size 900x1350 gradient:'#9fd8ff-#0a2a70' \
    \( -size 900x1350 -seed 22 plasma:'#2060c0-#103080' -blur 0x10 \) \
    -compose blend -define compose:args=30 -composite \
    -fill none -stroke '#c8ecff' -strokewidth 6 \
    -draw 'path "M 0,900 Q 225,860 450,900 T 900,900"' \
    -draw 'path "M 0,1000 Q 225,960 450,1000 T 900,1000"' \
    -draw 'path "M 0,1100 Q 225,1060 450,1100 T 900,1100"' \
    -stroke none -fill '#1a4aa0' -draw 'circle 450,675 450,560' \
    -font "$font" -pointsize 56 -fill white -gravity south -annotate +0+40 'Vistrel sample 2' \
    -strip -quality 85 JPEG:02-sea.jpg

# 3: forest, small (320 x 240).
"$convert" -size 320x240 radial-gradient:'#5ad25a-#0f4a1a' \
    -fill '#0c3a14' -draw 'polygon 40,200 70,90 100,200' -draw 'polygon 230,200 262,80 294,200' \
    -fill '#6a4020' -draw 'rectangle 66,200 74,222' -draw 'rectangle 258,200 266,222' \
    -font "$font" -pointsize 18 -fill white -gravity south -annotate +0+6 'Vistrel sample 3' \
    -strip -quality 90 JPEG:03-forest.jpg

# 4: violet dusk, 24-bit bitmap (400 x 300).
"$convert" -size 400x300 gradient:'#e070e0-#401050' \
    \( -size 400x300 -seed 44 plasma:'#c040c0-#602070' -blur 0x6 \) \
    -compose blend -define compose:args=40 -composite \
    -fill '#f0c0f0' -draw 'circle 320,70 320,50' \
    -font "$font" -pointsize 22 -fill white -gravity south -annotate +0+10 'Vistrel sample 4' \
    -strip -type TrueColor BMP3:04-dusk.bmp

# 5: yellow field, 8-bit bitmap with a palette (560 x 420).
"$convert" -size 560x420 gradient:'#fff27a-#c89a10' \
    -fill '#e0b820' -draw 'ellipse 280,470 400,200 180,360' \
    -fill '#fffbe0' -draw 'circle 470,80 470,45' \
    -font "$font" -pointsize 28 -fill '#603000' -gravity south -annotate +0+14 'Vistrel sample 5' \
    -strip -colors 200 -type Palette -compress None BMP3:05-field.bmp

ls -l 0*.*
