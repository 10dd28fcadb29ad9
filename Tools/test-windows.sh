#!/usr/bin/env bash
# Cross-builds the Windows module and host (Tools/build-windows.sh), then runs the Windows host under Wine
# against the Windows module and checks it against the Linux module built by Tools/test.sh: exports and
# imports, the factory and parameters, a phrase rendered from a state with an embedded sample and from WAV,
# FLAC and Ogg Vorbis files the module opens itself, states passed both ways, a state round trip, and file
# identity on Windows paths, the editor in a real window, whose pictures of each step must match Linux's, and a
# second instance built on a worker thread while the host's main thread waits. Wine is a test harness here: it
# does not stand for a Windows host.
#
# Ends with "N passed, N failed" for these checks; exits non-zero when one failed.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

TOVREL_WIN_BUILD="${TOVREL_WIN_BUILD:-$TOVREL_ROOT/build-win}"
export TOVREL_WIN_BUILD

"$TOVREL_ROOT/Tools/build-windows.sh"

linux_host="$TOVREL_BUILD/Tools/TovrelHost/tovrel-host"
if [ ! -x "$linux_host" ]; then
    tovrel_configure
    tovrel_build --target Tovrel_VST3 tovrel-host
fi
win_host="$TOVREL_WIN_BUILD/Tools/TovrelHost/tovrel-host.exe"
win_module="$TOVREL_WIN_BUILD/Tovrel_artefacts/Release/VST3/Tovrel.vst3/Contents/x86_64-win/Tovrel.vst3"

wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
export WINEPREFIX="$TOVREL_WIN_BUILD/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

work="$TOVREL_WIN_BUILD/checks"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# One virtual display and one Wine server serve every command. Starting both afresh for each command (as
# xvfb-run and a lone wine do) races with the previous command's shutdown on a busy machine, and a command
# that loses the race fails before it has run.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
stop_servers() {
    "$wineserver" -k 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
}
trap stop_servers EXIT
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "The virtual display (Xvfb) did not start:"
    cat "$work/xvfb.log"
    exit 1
fi
export DISPLAY=":$(cat "$work/display")"

# A path as Windows programs under Wine see it (Wine maps / to drive Z:).
winpath() { local p="$1"; p="${p//\//\\}"; echo "Z:$p"; }

# Runs a Windows program under Wine; Wine's messages and the program's own errors go to wine.log.
wine_run() { "$wine" "$@" 2>>"$work/wine.log" | tr -d '\r'; }
win() { wine_run "$win_host" "$@"; }

passed=0
failed=0
check() {
    local name="$1"
    shift
    if "$@" >>"$work/checks.log" 2>&1; then
        echo "  ok    $name"
        passed=$((passed + 1))
    else
        # The end of the log (the commands that made the check's files, then the check) and the last errors of
        # the programs run under Wine say why.
        echo "  FAIL  $name (see $work/checks.log and $work/wine.log)"
        tail -n 20 "$work/checks.log" | sed 's/^/          /'
        tail -n 10 "$work/wine.log" | tr -d '\r' | sed 's/^/          wine: /'
        failed=$((failed + 1))
    fi
}

# Some machines cannot run Wine at all (no 64-bit Windows loader, a locked-down kernel): say so and stop.
# The first command also makes the Wine prefix.
if ! grep -q wine-runs <<<"$(wine_run cmd.exe /c echo wine-runs)"; then
    echo "Windows checks skipped: Wine cannot run on this machine (see $work/wine.log)"
    exit 0
fi
# Its server ends a moment after it; the one that follows stays up until stop_servers.
"$wineserver" -w 2>>"$work/wine.log" || true
"$wineserver" -p 2>>"$work/wine.log" || true

echo "Windows checks (Wine $("$wine" --version 2>/dev/null))"

# The module: a PE32+ DLL with the Windows entry points, needing only DLLs that Windows itself provides.
exports_ok() {
    local table
    table="$(x86_64-w64-mingw32-objdump -p "$win_module")"
    grep -q '(PE32+)' <<<"$table" && grep -qE '^\s+DLL$' <<<"$table" &&
        for symbol in GetPluginFactory InitDll ExitDll; do
            grep -qE "^\s+\[\s*[0-9]+\] $symbol\$" <<<"$table" || { echo "no export $symbol"; return 1; }
        done
}
system_imports_only() {
    local binary="$1" dll status=0
    local system_dlls
    system_dlls="$(ls /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)"
    while read -r dll; do
        if ! grep -qix "$dll" <<<"$system_dlls"; then
            echo "$binary imports $dll, which is not a system DLL"
            status=1
        fi
    done < <(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p')
    return $status
}
check "module exports GetPluginFactory, InitDll and ExitDll" exports_ok
check "module imports only system DLLs" system_imports_only "$win_module"
check "host imports only system DLLs" system_imports_only "$win_host"

# Factory information and parameters: the same listing as the Linux module's, 47 parameters plus Bypass.
"$linux_host" info >info-linux.txt 2>/dev/null || true
win info --module "$(winpath "$win_module")" >info-windows.txt || true
same_info() {
    [ -s info-linux.txt ] && diff info-linux.txt info-windows.txt
}
parameter_count() {
    local count
    count="$(grep -E '^  [0-9]+  ' info-windows.txt | grep -vc '  Bypass = ')"
    echo "$count parameters"
    [ "$count" -eq 47 ]
}
check "factory classes and parameters as on Linux" same_info
check "47 parameters" parameter_count

# A phrase played on a sample the host hands over inside a state block, rendered by both modules.
"$linux_host" tone --out sample.wav >/dev/null
"$linux_host" render --sample sample.wav --bits 32 --out linux.wav >>checks.log 2>&1 || true
win render --module "$(winpath "$win_module")" --sample "$(winpath "$work/sample.wav")" --bits 32 \
    --out "$(winpath "$work/windows.wav")" >>checks.log || true
sounds() {
    local out
    out="$("$linux_host" compare windows.wav windows.wav)" && echo "$out" && ! grep -q 'peak 0;' <<<"$out"
}
check "phrase rendered from a state with an embedded sample, equal to Linux" \
    "$linux_host" compare linux.wav windows.wav --tolerance 1e-5
check "the phrase is not silent" sounds
# The Windows module opens and decodes a sample file itself when a state refers to it by path: WAV, FLAC
# and Ogg Vorbis, checked against the host's decoding and then played as on Linux.
"$linux_host" tone --out sample.flac >/dev/null
"$linux_host" tone --out sample.ogg >/dev/null
for format in wav flac ogg; do
    "$linux_host" render --reference "sample.$format" --bits 32 --out "linux-$format.wav" >>checks.log 2>&1 || true
    win render --module "$(winpath "$win_module")" --reference "$(winpath "$work/sample.$format")" --bits 32 \
        --out "$(winpath "$work/windows-$format.wav")" >>checks.log || true
    check "phrase on a .$format file the module opens by its Windows path, equal to Linux" \
        "$linux_host" compare "linux-$format.wav" "windows-$format.wav" --tolerance 1e-5
done

# The comparison must notice a difference: the same phrase a semitone higher.
win render --module "$(winpath "$win_module")" --sample "$(winpath "$work/sample.wav")" --set "Semitone Tuning=1" \
    --bits 32 --out "$(winpath "$work/windows-detuned.wav")" >>checks.log || true
detuned_differs() { [ -s windows-detuned.wav ] && ! "$linux_host" compare linux.wav windows-detuned.wav --tolerance 1e-5; }
check "a phrase a semitone higher does not compare equal" detuned_differs

# States pass between the platforms: each module restores the other's state (sample embedded) and plays
# the phrase as the Linux module did.
"$linux_host" state --sample sample.wav --out linux.state >>checks.log 2>&1 || true
win render --module "$(winpath "$win_module")" --state "$(winpath "$work/linux.state")" --bits 32 \
    --out "$(winpath "$work/windows-from-linux-state.wav")" >>checks.log || true
check "Linux state restored on Windows plays the same phrase" \
    "$linux_host" compare linux.wav windows-from-linux-state.wav --tolerance 1e-5

# The Windows round trip: save, restore, save again gives the same bytes.
round_trip() {
    win state --module "$(winpath "$win_module")" --sample "$(winpath "$work/sample.wav")" \
        --out "$(winpath "$work/windows.state")" >state-windows.txt
    cat state-windows.txt
    grep -q 'saved again: identical' state-windows.txt
}
check "state round trip on Windows" round_trip
"$linux_host" render --state windows.state --bits 32 --out linux-from-windows-state.wav >>checks.log 2>&1 || true
check "Windows state restored on Linux plays the same phrase" \
    "$linux_host" compare linux.wav linux-from-windows-state.wav --tolerance 1e-5

# The editor in a real window, which Wine draws on the virtual display: opened, resized to 1600 x 800, a sample
# loaded, the phrase played and held in its final chord, then played until its voices are silent, the dark
# palette, each step captured through GDI once the window has been drawn for it. Each step that matters must
# match the Linux host's picture of the same step on the same display: the fonts are embedded, so the layouts
# agree, and only a small share of pixels may differ (text, whose glyphs Windows places a fraction of a pixel
# apart from FreeType, and the sample's path, which both hosts open in a short folder outside the checkout, so
# that it takes the same few pixels wherever that lies; 0.56 % measured in the dark palette).
window_folder="$(mktemp -d /tmp/tw.XXXXXX)"
cp sample.wav "$window_folder/"
"$linux_host" window --sample "$window_folder/sample.wav" --shots window-linux >>checks.log 2>&1 || true
window_opens() {
    win window --module "$(winpath "$win_module")" --sample "$(winpath "$window_folder/sample.wav")" \
        --shots "$(winpath "$work/window-windows")" >window-windows.txt
    local status=$?
    cat window-windows.txt
    return $status
}
check "the window opens, plays, turns dark and closes" window_opens
rm -rf "$window_folder"
same_picture() {
    "$linux_host" compare "window-linux/$1.png" "window-windows/$1.png" --tolerance 0.01 \
        --out "window-differences-$1.png"
}
check "resized: the picture equals Linux's but for at most 1 % of its pixels" same_picture 2-resized
check "sample loaded: the picture equals Linux's but for at most 1 % of its pixels" same_picture 3-loaded
check "playing: the picture equals Linux's but for at most 1 % of its pixels" same_picture 4-playing
check "dark palette: the picture equals Linux's but for at most 1 % of its pixels" same_picture 5-dark
# The playheads and the halt button take about as many pixels as the text that the two platforms draw a little
# apart, so what playing changed is compared on its own: the pixels that changed from the loaded picture to the
# playing one on Windows are those that changed on Linux (none differed in the runs measured).
same_changes() {
    "$linux_host" compare "window-linux/$1.png" "window-linux/$2.png" "window-windows/$1.png" \
        "window-windows/$2.png" --tolerance 0.1 --out "window-changes-$2.png"
}
check "playing: the playheads and the halt button show where they show on Linux" same_changes 3-loaded 4-playing
# The comparisons must notice a difference: the light palette against the dark one, and a window that did not
# change when it played.
palettes_differ() { ! "$linux_host" compare window-linux/2-resized.png window-windows/5-dark.png --tolerance 0.01; }
check "a picture in the other palette does not compare equal" palettes_differ
unchanged_differs() {
    ! "$linux_host" compare window-linux/3-loaded.png window-linux/4-playing.png window-windows/3-loaded.png \
        window-windows/3-loaded.png --tolerance 0.1
}
check "a window that shows no playheads does not compare equal to one playing" unchanged_differs

# A host that builds a second instance on a worker thread while its main thread, the module's message thread
# since it built the first, waits for that worker without dispatching: the second instance must still be built.
construction_on_a_worker() {
    timeout 120 "$wine" "$TOVREL_WIN_BUILD/Tools/ConstructionCheck/tovrel-construction-check.exe" \
        "$(winpath "$win_module")" --seconds 30 2>>"$work/wine.log" | tr -d '\r' >construction.txt
    cat construction.txt
    grep -q 'Built the second instance on a worker thread' construction.txt
}
check "a second instance built on a worker while the main thread waits without dispatching" \
    construction_on_a_worker

# File identity as the track-path poll uses it, on Windows paths (case, separators, hard links), and the
# audio systems recording can use.
platform_check() {
    wine_run "$TOVREL_WIN_BUILD/Tools/PlatformCheck/tovrel-platform-check.exe" "$(winpath "$work")" \
        >platform-check.txt || true
    cat platform-check.txt
    grep -q 'all as expected' platform-check.txt
}
check "file identity on Windows paths, recording device types" platform_check
grep '^  note' platform-check.txt || true

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
