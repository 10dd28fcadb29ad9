#!/usr/bin/env bash
# Cross-builds the Windows x64 module (Tovrel.vst3/Contents/x86_64-win/Tovrel.vst3) and the console
# host (tovrel-host.exe) with mingw-w64. Installs what is missing; builds the static image and codec
# libraries from Debian's source packages once into build-win-deps/ and reuses them afterwards.
#
#   TOVREL_WIN_DEPS   cache folder for those libraries (default: build-win-deps/)
#   TOVREL_WIN_BUILD  build folder (default: build-win/)
#   TOVREL_JOBS       parallel jobs (default: all cores)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

TOVREL_WIN_DEPS="${TOVREL_WIN_DEPS:-$TOVREL_ROOT/build-win-deps}"
TOVREL_WIN_BUILD="${TOVREL_WIN_BUILD:-$TOVREL_ROOT/build-win}"
TOVREL_TOOLCHAIN="$TOVREL_ROOT/cmake/mingw-w64-x86_64.cmake"
sysroot="$TOVREL_WIN_DEPS/sysroot"
jobs="${TOVREL_JOBS:-$(tovrel_jobs)}"

tovrel_packages+=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
    wine64 dpkg-dev
)

# apt-get source needs a deb-src line; add Debian's own if none is configured.
ensure_deb_src() {
    if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return
    fi
    local suite entry file=/etc/apt/sources.list.d/tovrel-deb-src.sources
    suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
    entry="Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
    if ! tovrel_can_be_root; then
        echo "The Windows libraries are built from Debian's source packages, and no deb-src entry is configured." >&2
        echo "Adding one needs root (this is not root, and there is no sudo): as root, write $file with" >&2
        echo "$entry" | sed 's/^/    /' >&2
        echo "then run apt-get update, and run this again." >&2
        exit 1
    fi
    echo "Adding a deb-src entry for Debian $suite ($file)"
    echo "$entry" | tovrel_as_root tee "$file" >/dev/null
    tovrel_apt_get update -qq
}

# Fetches and unpacks a Debian source package (with Debian's patches) under src/; prints its folder.
fetch_source() {
    local package="$1"
    mkdir -p "$TOVREL_WIN_DEPS/src"
    (
        cd "$TOVREL_WIN_DEPS/src"
        local dir
        dir="$(find . -maxdepth 1 -type d -name "$package-*" -print -quit)"
        if [ -z "$dir" ]; then
            apt-get source -qq "$package" >/dev/null 2>&1 || apt-get source "$package" >&2
            dir="$(find . -maxdepth 1 -type d -name "$package-*" -print -quit)"
        fi
        echo "$TOVREL_WIN_DEPS/src/${dir#./}"
    )
}

# Builds one CMake project from a Debian source package into the sysroot, once.
build_dependency() {
    local name="$1" package="$2"
    shift 2
    local stamp="$TOVREL_WIN_DEPS/.built-$name"
    [ -f "$stamp" ] && return
    echo "Cross-building $name (Debian source package $package)"
    local source
    source="$(fetch_source "$package")"
    rm -rf "$TOVREL_WIN_DEPS/obj/$name"
    cmake -S "$source" -B "$TOVREL_WIN_DEPS/obj/$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TOVREL_TOOLCHAIN" -DTOVREL_WIN_SYSROOT="$sysroot" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sysroot" -DCMAKE_PREFIX_PATH="$sysroot" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DCMAKE_POLICY_DEFAULT_CMP0077=NEW \
        -Wno-dev --no-warn-unused-cli "$@" >/dev/null
    cmake --build "$TOVREL_WIN_DEPS/obj/$name" -j "$jobs" --target install >/dev/null
    touch "$stamp"
}

build_dependencies() {
    mkdir -p "$sysroot/include" "$sysroot/lib"

    build_dependency libjpeg libjpeg-turbo \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_JAVA=OFF
    # JUCE's JPEG loader reads the library's internal header too, and declares `boolean` inside its own
    # namespace: the Windows jconfig.h must always define it (its guard skips it once rpcndr.h was read).
    if [ ! -f "$sysroot/include/jpegint.h" ]; then
        cp "$(fetch_source libjpeg-turbo)/jpegint.h" "$sysroot/include/"
        sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1 /* always: see Tools/build-windows.sh */|' "$sysroot/include/jconfig.h"
    fi

    build_dependency libpng libpng1.6 \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF -Dld-version-script=OFF
    build_dependency libogg libogg -DINSTALL_DOCS=OFF
    build_dependency libvorbis libvorbis
    build_dependency libflac flac \
        -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF \
        -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
    build_dependency kissfft kissfft \
        -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF -DKISSFFT_TOOLS=OFF -DKISSFFT_OPENMP=OFF \
        -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include # it sets these itself only on Unix

    # Header-only queue used by the recorder: the Linux copy serves as it is.
    if [ ! -d "$sysroot/include/readerwriterqueue" ]; then
        cp -r /usr/include/readerwriterqueue "$sysroot/include/"
    fi
}

tovrel_install
ensure_deb_src
start=$(date +%s)
build_dependencies
echo "Windows dependencies ready in $TOVREL_WIN_DEPS ($(( $(date +%s) - start )) s)"

start=$(date +%s)
cmake -S "$TOVREL_ROOT" -B "$TOVREL_WIN_BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOVREL_TOOLCHAIN" -DTOVREL_WIN_SYSROOT="$sysroot" \
    -DCMAKE_BUILD_TYPE=Release -DTOVREL_BENCHMARKS=OFF \
    -DJUCE_DIR="$(dirname "$(dpkg -L juce-modules-source | grep -m1 '/JUCEConfig.cmake$')")" \
    -DGTest_DIR="$(dirname "$(dpkg -L libgtest-dev | grep -m1 '/GTestConfig.cmake$')")" \
    >/dev/null
cmake --build "$TOVREL_WIN_BUILD" -j "$jobs" --target Tovrel_VST3 tovrel-host tovrel-platform-check \
    tovrel-construction-check
echo "Windows module and host built in $(( $(date +%s) - start )) s:"
find "$TOVREL_WIN_BUILD" -path '*x86_64-win/Tovrel.vst3' -type f
find "$TOVREL_WIN_BUILD" -name 'tovrel-host.exe' -type f
