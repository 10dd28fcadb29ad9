# Shared by Tools/run.sh and Tools/test.sh: installs what is missing, then configures and builds.
set -euo pipefail

TOVREL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TOVREL_BUILD="${TOVREL_BUILD:-$TOVREL_ROOT/build}"

tovrel_packages=(
    cmake g++ ninja-build pkg-config
    juce-modules-source juce-tools
    libflac-dev libvorbis-dev libogg-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxext-dev libgl-dev
    libeigen3-dev libkissfft-dev libreaderwriterqueue-dev
    libgtest-dev libgmock-dev libbenchmark-dev librubberband-dev
    clang-14 libclang-rt-14-dev llvm-14
)

# Only Tools/make-fonts.sh needs these: the build uses the committed fonts.
tovrel_font_packages=(python3-fonttools python3-brotli fonts-inter-variable)

tovrel_install() {
    local missing=()
    for p in "${tovrel_packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

tovrel_jobs() {
    local cores
    cores="$(nproc)"
    # One job per core the process may use (nproc honours an affinity mask such as taskset's).
    echo $(( cores > 1 ? cores : 1 ))
}

tovrel_configure() {
    cmake -S "$TOVREL_ROOT" -B "$TOVREL_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}

tovrel_build() {
    cmake --build "$TOVREL_BUILD" -j "$(tovrel_jobs)" "$@"
}
