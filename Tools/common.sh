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
    clang-14 libclang-rt-14-dev llvm-14 clang-format-14
    xvfb xauth # a virtual X display (xvfb-run) for real windows without a screen
)

# Only Tools/make-fonts.sh needs these: the build uses the committed fonts.
tovrel_font_packages=(python3-fonttools python3-brotli fonts-inter-variable)

# Runs a command as root: directly when this script is root, through sudo otherwise.
tovrel_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

tovrel_can_be_root() {
    [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null
}

# apt-get as root. While another package manager run holds apt's locks (an unattended upgrade, another
# install), it waits for them, up to five minutes, instead of failing at once.
tovrel_apt_get() {
    tovrel_as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 "$@"
}

tovrel_install() {
    local installed missing=() p
    installed="$(dpkg-query -W -f='${db:Status-Abbrev}${Package}\n' "${tovrel_packages[@]}" 2>/dev/null || true)"
    for p in "${tovrel_packages[@]}"; do
        [[ $'\n'"$installed"$'\n' == *$'\n'"ii $p"$'\n'* ]] || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    if ! tovrel_can_be_root; then
        echo "These packages are missing, and installing them needs root (this is not root, and there is no sudo):" >&2
        echo "    ${missing[*]}" >&2
        echo "Install them as root, for example: apt-get install --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    tovrel_apt_get update -qq
    tovrel_apt_get install -y -qq --no-install-recommends "${missing[@]}"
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
