# shellcheck shell=bash disable=SC2034
# Debian 12 packages Vistrel needs, in one place; sourced by ./run, ./test and ./fuzz.sh.

# To build and run the program.
VISTREL_RUN_PACKAGES=(
    build-essential cmake
    qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
    pkgconf libxcb-xkb-dev         # asking the X server to leave out a held key's releases
    qt6-wayland                    # a Wayland desktop without X
    libjpeg62-turbo-dev
    libpng-dev                     # PNG
    libgif-dev                     # GIF
    libwebp-dev                    # WebP
    libtiff-dev                    # TIFF
    libheif-dev                    # HEIC, HEIF (with its HEVC decoder)
    libde265-dev                   # HEIC tiles decoded one by one
    libavif-dev                    # AVIF (with its AV1 decoders)
    libjxl-dev                     # JPEG XL
    liblcms2-dev                   # colour profiles
    fonts-liberation2 fonts-dejavu-core fonts-comic-neue # the Windows fonts' stand-ins
    fonts-noto-cjk                 # the Chinese texts
    qt6-translations-l10n          # Qt's own texts (folder dialog, key names) in Chinese
    fonts-urw-base35               # Symbol's stand-in, for metafile text
    fonts-symbola                  # the pictures of Wingdings and its kin, for metafile text
    fonts-crosextra-carlito fonts-crosextra-caladea # Calibri's and Cambria's stand-ins
)

# To make the portable folder (./run --bundle DIR): patchelf gives the
# program its run path into the folder.
VISTREL_BUNDLE_PACKAGES=(
    patchelf
)

# To run the tests as well: the end-to-end test's X server, input and screen reading.
VISTREL_TEST_PACKAGES=(
    xvfb xauth xdotool imagemagick
    openbox x11-utils              # a window manager for the end-to-end test of held keys
    dbus                           # a private session bus for the screen-saver test
    desktop-file-utils groff-base  # checking the installed desktop entry and manual pages
    debootstrap "${VISTREL_BUNDLE_PACKAGES[@]}" # the portable folder, started in a minimal Debian
)

# To fuzz the decoders (./fuzz.sh): clang and its libFuzzer and sanitizer runtimes.
VISTREL_FUZZ_PACKAGES=(
    clang libclang-rt-14-dev
)

# vistrel_install PACKAGE...: installs those that are not installed yet.
vistrel_install() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed \
            || missing+=("$package")
    done
    ((${#missing[@]})) || return 0

    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" != 0 ]; then
        command -v sudo >/dev/null || { echo "Need root (or sudo) to install: ${missing[*]}" >&2; return 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update </dev/null
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}" </dev/null
}

# The build folder: VISTREL_BUILD_DIR, relative to the project unless absolute.
vistrel_build_dir() {
    local dir=${VISTREL_BUILD_DIR:-build}
    case "$dir" in
        /*) echo "$dir" ;;
        *) echo "$VISTREL_ROOT/$dir" ;;
    esac
}
