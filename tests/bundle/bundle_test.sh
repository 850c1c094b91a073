#!/usr/bin/env bash
# The portable folder on a machine that has never seen Qt: a minimal Debian
# with only what a desktop without Qt has (the libraries make-bundle.sh
# leaves to the system), the folder on a read-only "stick" next to a
# picture, started by its launcher as an ordinary user under Xvfb.
#
# usage: bundle_test.sh MAKE_BUNDLE PROGRAM WORK_DIR
#
# The Debian is made once with debootstrap and kept, read-only to the test,
# in VISTREL_BUNDLE_CACHE (default /var/cache/vistrel-bundle-test), under a
# name made from the release and the package list; VISTREL_DEBIAN_MIRROR
# names the mirror.
#
# Exit 0: passed; 1: failed (the screen is kept in WORK_DIR); 77: skipped,
# with the reason (not root, a tool missing, no mirror to make the system).
set -uo pipefail

MAKE_BUNDLE=${1:?make-bundle.sh}
PROGRAM=${2:?program}
WORK=${3:?work folder}/bundle-test

RELEASE=bookworm
# The mirror this machine's apt already uses for Debian, unless named.
apt_mirror() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -r "$file" ] || continue
        awk '/^URIs:/ { print $2; exit }' "$file"
    done | head -n1
    [ -r /etc/apt/sources.list ] && awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list
}
MIRROR=${VISTREL_DEBIAN_MIRROR:-$(apt_mirror | head -n1)}
CACHE=${VISTREL_BUNDLE_CACHE:-/var/cache/vistrel-bundle-test}
# A desktop without Qt. Each package stands for libraries the folder leaves
# to the system; minbase brings the C and C++ runtime, zlib and zstd.
DESKTOP_PACKAGES=(
    libx11-6 libx11-xcb1 libxcb1 libxcb-render0 libxcb-shm0 libxcb-randr0
    libxcb-sync1 libxcb-xfixes0 libsm6 libice6 libxkbcommon0
    libgl1 libegl1
    fontconfig fonts-dejavu-core libfreetype6 libharfbuzz0b libpng16-16
    libglib2.0-0 libdbus-1-3
)
SKIP=77
# shellcheck source=scripts/x11-helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/x11-helpers.sh"

skip() { echo "SKIP: $*"; exit "$SKIP"; }
seconds() { date +%s; }
TEST_STARTED=$(seconds)

[ "$(id -u)" = 0 ] || skip "needs root: debootstrap, chroot and mounts"
for tool in debootstrap unshare chroot flock Xvfb xdotool import patchelf; do
    command -v "$tool" >/dev/null || skip "$tool not found (Debian: debootstrap, xvfb, xdotool, imagemagick, patchelf)"
done
have_imagemagick || skip "ImageMagick's convert not found"
unshare --mount true 2>/dev/null || skip "cannot make a mount namespace here"

rm -rf "$WORK"
mkdir -p "$WORK"
trap stop_started EXIT

fail() {
    report_failure "$WORK/failure.png" "$@"
    exit 1
}

# --- the folder and the stick --------------------------------------------------

step bundle
STICK=$WORK/stick
"$MAKE_BUNDLE" "$PROGRAM" "$STICK/Vistrel" >"$WORK/make-bundle.log" 2>&1 \
    || { cat "$WORK/make-bundle.log"; fail "make-bundle.sh failed"; }
sed -n '1p' "$WORK/make-bundle.log"
# One plain picture beside the folder: the launcher plays the folder it sits in.
"$CONVERT" -size 300x200 xc:'#2e8b57' -quality 95 "$STICK/sample.jpg" || fail "cannot make the picture"
EXPECTED=$("$CONVERT" "$STICK/sample.jpg" -scale '1x1!' \
    -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info:)

# --- the system -----------------------------------------------------------------

step system
key=$(printf '%s\n' "$RELEASE" minbase "${DESKTOP_PACKAGES[@]}" | sha256sum | cut -c1-16)
ROOTFS=$CACHE/$RELEASE-$key
mkdir -p "$CACHE" || skip "cannot make $CACHE"
exec 9>"$CACHE/.lock"
flock 9
if [ -d "$ROOTFS" ]; then
    echo "   $ROOTFS (kept from an earlier run)"
else
    [ -n "$MIRROR" ] || skip "no Debian mirror named in apt's sources to make the system from"
    host=${MIRROR#*://}
    host=${host%%/*}
    timeout 10 bash -c "exec 3<>/dev/tcp/$host/80" 2>/dev/null \
        || skip "no Debian mirror at $MIRROR to make the system from"
    started=$(seconds)
    rm -rf "$CACHE"/.making.*
    making=$(mktemp -d "$CACHE/.making.XXXXXX")
    chmod 755 "$making" # it becomes the system's root, which everyone enters
    if ! debootstrap --variant=minbase --include="$(IFS=,; echo "${DESKTOP_PACKAGES[*]}")" \
            "$RELEASE" "$making" "$MIRROR" >"$WORK/debootstrap.log" 2>&1; then
        tail -n 20 "$WORK/debootstrap.log"
        rm -rf "$making"
        fail "debootstrap failed"
    fi
    rm -f "$making"/var/cache/apt/archives/*.deb
    # Systems made for an earlier package list are not needed any more.
    rm -rf "$CACHE/$RELEASE"-*
    mv "$making" "$ROOTFS"
    echo "   made $ROOTFS in $(( $(seconds) - started )) s"
fi
flock -u 9
for qt in "$ROOTFS"/usr/lib/x86_64-linux-gnu/libQt*; do
    [ -e "$qt" ] && fail "the system has Qt: $qt"
done

# "${INSIDE[@]}" COMMAND...: runs COMMAND as nobody in the system, in a mount
# namespace of its own: the system and the stick read-only, and a /tmp (with
# the home in it) that the test looks into afterwards. The mounts go when
# COMMAND ends.
ROOT=$WORK/root
TMP_DIR=$WORK/tmp
mkdir -p "$ROOT" "$TMP_DIR/home" "$TMP_DIR/runtime"
chmod 1777 "$TMP_DIR"
chmod 700 "$TMP_DIR/home" "$TMP_DIR/runtime"
chown 65534:65534 "$TMP_DIR/home" "$TMP_DIR/runtime"
cat >"$WORK/inside.sh" <<'EOF'
set -e
rootfs=$1 root=$2 stick=$3 tmp=$4
shift 4
mount --bind "$rootfs" "$root"
mount -o remount,bind,ro "$root"
mount -t proc proc "$root/proc"
mount --bind "$tmp" "$root/tmp"
mount --bind "$stick" "$root/media"
mount -o remount,bind,ro "$root/media"
exec chroot "$root" /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups \
    /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/runtime "$@"
EOF
INSIDE=(unshare --mount --propagation private bash "$WORK/inside.sh" "$ROOTFS" "$ROOT" "$STICK" "$TMP_DIR")

# Every library of the folder's program and plugins is found in the system
# or in the folder; ldd names a missing one.
step libraries
"${INSIDE[@]}" sh -c 'cd /media/Vistrel && LD_LIBRARY_PATH=lib ldd bin/vistrel plugins/*/*.so' >"$WORK/ldd.log" 2>&1 \
    || { cat "$WORK/ldd.log"; fail "ldd could not run in the system"; }
if grep -q 'not found' "$WORK/ldd.log"; then
    grep 'not found' "$WORK/ldd.log" | sort -u
    fail "the folder lacks libraries the system does not have"
fi

# --- the program --------------------------------------------------------------------

step window
start_xvfb || fail "Xvfb did not start"
# The X server's abstract socket reaches into the chroot; nothing to mount.
started=$(seconds)
"${INSIDE[@]}" DISPLAY="$DISPLAY" LANG=C.UTF-8 /media/Vistrel/vistrel /i:60 >"$WORK/program.log" 2>&1 &
APP_PID=$! # unshare, bash, chroot, env and the launcher each exec the next

running() { kill -0 "$APP_PID" 2>/dev/null; }
window_shown() {
    running || fail "the program ended before showing its window"
    WIN=$(xdotool search --onlyvisible --name '^Vistrel$' 2>/dev/null | head -n1)
    [ -n "$WIN" ]
}
poll 30 window_shown || fail "no window named Vistrel within 30 s"
echo "   a window in $(( $(seconds) - started )) s"

# The picture sits at its own size in the middle of the panel, over the
# window's centre.
step picture
picture_shown() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$WIN" | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$')"
    import -window root "$WORK/shot.png" 2>/dev/null || return 1
    SEEN=$("$CONVERT" "$WORK/shot.png" -crop "16x16+$((X + WIDTH / 2 - 8))+$((Y + HEIGHT / 2 - 8))" +repage \
        -scale '1x1!' -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info:)
    (( $(distance "$SEEN" "$EXPECTED") < 3 * 12 * 12 ))
}
poll 10 picture_shown || fail "the window's centre shows $SEEN, not the picture's $EXPECTED"
echo "   shows the picture ($SEEN)"

# The program runs on the folder's libraries, and the folder holds none it
# does not use.
step own-libraries
mapped=$(awk '$6 ~ /\.so/ { print $6 }' "/proc/$APP_PID/maps" | sort -u)
for library in "$STICK"/Vistrel/lib/*; do
    soname=${library##*/}
    grep -qxF "$ROOT/media/Vistrel/lib/$soname" <<<"$mapped" || fail "the program did not load lib/$soname"
    while read -r path; do
        case ${path##*/} in
            "$soname" | "$soname".*) fail "the program took $path instead of the folder's $soname" ;;
        esac
    done < <(grep -v "^$ROOT/media/" <<<"$mapped")
done

step bye
ended() { ! running; }
# No window manager: the keys go to the window under the pointer.
xdotool mousemove --window "$WIN" 40 200 key ctrl+x
poll 10 ended || fail "the program is still running 10 s after Ctrl+X"
status=0
wait "$APP_PID" || status=$?
APP_PID=
[ "$status" = 0 ] || fail "the program ended with status $status"

# The system and the stick were read-only; /tmp and the home were not, and
# hold nothing new.
step wrote-nothing
written=$(find "$TMP_DIR" -mindepth 1 -not -path "$TMP_DIR/home" -not -path "$TMP_DIR/runtime" | head -n 5)
[ -z "$written" ] || fail "the program wrote: $written"

echo "PASS: the folder starts on a system without Qt ($(( $(seconds) - TEST_STARTED )) s)"
