#!/usr/bin/env bash
# Makes a portable Vistrel: a folder that starts on an x86-64 Linux desktop
# that has never seen Qt, from a stick or a disc, and writes nothing.
#
# usage: make-bundle.sh PROGRAM DIR
#   PROGRAM: the built program (build/src/ui/vistrel); DIR: the folder to
#   make. DIR must be new, empty, or a folder this script made before.
#
# DIR/vistrel             the launcher (plays the folder DIR sits in)
# DIR/bin/vistrel         the program, finding lib/ through its run path
# DIR/bin/qt.conf         points Qt at plugins/
# DIR/lib/                the libraries a desktop without Qt lacks
# DIR/plugins/            Qt's X11 platform and input methods
# DIR/translations/       Qt's own texts in Chinese
# DIR/licenses/           the copyright files of the libraries' packages
#
# Needs readelf and strip (binutils), patchelf, and Qt's qtpaths6.
set -euo pipefail

program=${1:?usage: make-bundle.sh PROGRAM DIR}
bundle=${2:?usage: make-bundle.sh PROGRAM DIR}
here=$(cd "$(dirname "$0")" && pwd)
portable=$here/../dist/portable

for tool in readelf strip patchelf qtpaths6; do
    command -v "$tool" >/dev/null || { echo "make-bundle: $tool not found" >&2; exit 1; }
done
[ -x "$program" ] || { echo "make-bundle: no program at $program" >&2; exit 1; }
qt_plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS)
qt_translations=$(qtpaths6 --query QT_INSTALL_TRANSLATIONS)

# The plugins the program loads: the X11 platform, and the input contexts
# that let the directory box take dead keys (compose) and Chinese (IBus).
# Image formats are not needed: the program decodes its pictures itself.
PLUGINS=(
    platforms/libqxcb.so
    platforminputcontexts/libcomposeplatforminputcontextplugin.so
    platforminputcontexts/libibusplatforminputcontextplugin.so
)

# Qt's own texts (the folder dialog, key names, dialog buttons) for the
# Chinese interface (Debian: qt6-translations-l10n).
TRANSLATIONS=(qtbase_zh_CN.qm)

# Libraries every x86-64 desktop has, so the system's own copy is used.
# tests/bundle starts the folder in a Debian made of these and no more.
SYSTEM_LIBRARIES=(
    # The C and C++ runtime, which must be the system's own.
    ld-linux-x86-64.so.2 libc.so.6 libm.so.6 libpthread.so.0 libdl.so.2 librt.so.1
    libstdc++.so.6 libgcc_s.so.1
    # The X client core, session management (every session manager speaks
    # it), and the xcb extensions that Mesa and cairo need anyway.
    libX11.so.6 libX11-xcb.so.1 libxcb.so.1 libxcb-render.so.0 libxcb-shm.so.0
    libxcb-randr.so.0 libxcb-sync.so.1 libxcb-xfixes.so.0 libSM.so.6 libICE.so.6
    libxkbcommon.so.0
    # GL through libglvnd: the system's copy knows the graphics driver. Not
    # libOpenGL.so.0, which hardly anything but Qt needs: the folder carries
    # it, and it only forwards to the system's libGLdispatch.
    libGL.so.1 libEGL.so.1 libGLX.so.0 libGLdispatch.so.0
    # What every toolkit draws text and images with, and the desktop's bus.
    libfontconfig.so.1 libfreetype.so.6 libharfbuzz.so.0 libpng16.so.16 libz.so.1
    libzstd.so.1 libglib-2.0.so.0 libdbus-1.so.3
)
declare -A SYSTEM=()
for soname in "${SYSTEM_LIBRARIES[@]}"; do SYSTEM[$soname]=1; done

# Refuse to clear a folder that holds anything but an earlier bundle.
if [ -e "$bundle" ]; then
    [ -d "$bundle" ] || { echo "make-bundle: $bundle is not a folder" >&2; exit 1; }
    for entry in "$bundle"/* "$bundle"/.[!.]*; do
        [ -e "$entry" ] || continue
        case ${entry##*/} in
            vistrel | bin | lib | plugins | translations | licenses) ;;
            *) echo "make-bundle: $bundle holds ${entry##*/}; give a new or empty folder" >&2; exit 1 ;;
        esac
    done
    rm -rf "${bundle:?}/vistrel" "${bundle:?}/bin" "${bundle:?}/lib" "${bundle:?}/plugins" "${bundle:?}/translations" \
        "${bundle:?}/licenses"
fi
mkdir -p "$bundle/bin" "$bundle/lib" "$bundle/licenses"

needed() { # needed FILE: the sonames FILE names as DT_NEEDED
    readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
}

# resolved FILE SONAME: where the loader finds SONAME for FILE here.
resolved() {
    ldd "$1" | awk -v name="$2" '$1 == name && $2 == "=>" && !found { found = $3 } END { print found }'
}

declare -A BUNDLED=()
LIBRARIES=()
# take FILE: copies the libraries FILE needs, and theirs, into lib/.
take() {
    local soname path
    for soname in $(needed "$1"); do
        [ -n "${SYSTEM[$soname]:-}" ] || [ -n "${BUNDLED[$soname]:-}" ] && continue
        path=$(resolved "$1" "$soname")
        if [ -z "$path" ] || [ ! -e "$path" ]; then
            echo "make-bundle: $1 needs $soname, which is not found" >&2
            exit 1
        fi
        BUNDLED[$soname]=1
        LIBRARIES+=("$path")
        install -m 644 "$(readlink -f "$path")" "$bundle/lib/$soname"
        take "$path"
    done
}

# The program: stripped, and looking in ../lib first. DT_RPATH rather than
# DT_RUNPATH, because the loader applies the program's DT_RPATH to the
# libraries and plugins below it as well.
strip --strip-unneeded -o "$bundle/bin/vistrel" "$program"
# shellcheck disable=SC2016 # $ORIGIN is the loader's, not the shell's
patchelf --force-rpath --set-rpath '$ORIGIN/../lib' "$bundle/bin/vistrel"
chmod 755 "$bundle/bin/vistrel"
install -m 644 "$portable/qt.conf" "$bundle/bin/qt.conf"
install -m 755 "$portable/vistrel" "$bundle/vistrel"
take "$program"

for plugin in "${PLUGINS[@]}"; do
    [ -e "$qt_plugins/$plugin" ] || { echo "make-bundle: no Qt plugin $qt_plugins/$plugin" >&2; exit 1; }
    install -D -m 644 "$qt_plugins/$plugin" "$bundle/plugins/$plugin"
    take "$qt_plugins/$plugin"
done

for file in "${TRANSLATIONS[@]}"; do
    [ -e "$qt_translations/$file" ] || { echo "make-bundle: no Qt translation $qt_translations/$file" >&2; exit 1; }
    install -D -m 644 "$qt_translations/$file" "$bundle/translations/$file"
done

# Their packages' copyright files: Qt, ICU and libjpeg-turbo ask for their
# notices to travel with the binaries.
if command -v dpkg-query >/dev/null; then
    declare -A PACKAGES=()
    for path in "${LIBRARIES[@]}" "${PLUGINS[@]/#/$qt_plugins/}" "${TRANSLATIONS[@]/#/$qt_translations/}"; do
        real=$(readlink -f "$path")
        package=$(dpkg-query -S "$real" 2>/dev/null || dpkg-query -S "${real#/usr}" 2>/dev/null) || continue
        package=${package%%:*}
        PACKAGES[$package]=1
    done
    for package in "${!PACKAGES[@]}"; do
        [ -e "/usr/share/doc/$package/copyright" ] \
            && install -m 644 "/usr/share/doc/$package/copyright" "$bundle/licenses/$package"
    done
fi

echo "Made $bundle: $(du -sh "$bundle" | cut -f1), ${#LIBRARIES[@]} libraries:"
for path in "${LIBRARIES[@]}"; do echo "  ${path##*/}"; done | sort
