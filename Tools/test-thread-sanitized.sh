#!/usr/bin/env bash
# Builds everything with clang and ThreadSanitizer and runs the tests that exercise threads: loading, saving
# and restoring, recording, pitch detection, the track poll, the host battery, the effects panel, the waveform
# views painting voices that play on another thread, the editor in use while a host thread restores states
# and another prepares the processor, and the editor in a real window (on a virtual display) with voices
# playing on a host audio thread and states restored from a host thread; last, the editor's tests that
# involve other threads (ticks against a playing processor, recording from a device thread, closing the
# window while a load, a recording or a detection runs). The editor's whole test program builds some thirty
# processors in one process, which runs ThreadSanitizer's runtime out of memory mappings on this machine, so
# only those run here.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

TOVREL_BUILD="$TOVREL_ROOT/build-tsan"

tovrel_install
CC=clang-14 CXX=clang++-14 tovrel_configure -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVREL_TSAN=ON -DTOVREL_BENCHMARKS=OFF
concurrency_tests=(plugin_tests loading_tests state_tests recording_tests reaper_tests host_battery_tests fxpanel_tests
    waveform_thread_tests restore_thread_tests)
known="$(ninja -C "$TOVREL_BUILD" -t targets all)"
targets=()
for t in "${concurrency_tests[@]}"; do
    if grep -q "^$t:" <<<"$known"; then targets+=("$t"); fi
done
tovrel_build --target "${targets[@]}" tovrel-host editor_tests
tests=("${targets[@]}" editor_window)

# The mutation test's 100,000 restores would take an hour under ThreadSanitizer; a few thousand show the races.
export TOVREL_MUTATIONS=2000
# More restores on a host thread while the editor is in use than the normal run's few dozen.
export TOVREL_RESTORE_ROUNDS=300
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$TOVREL_ROOT/Tools/tsan.supp"
ctest --test-dir "$TOVREL_BUILD" --output-on-failure --timeout 3600 -j "$(tovrel_jobs)" \
    -R "^($(IFS='|'; echo "${tests[*]}"))$"
# Headless, like the tests above that have no virtual display of their own: no display server answers.
DISPLAY=unix:59535 "$TOVREL_BUILD/Tests/Editor/editor_tests" --gtest_filter='Tick.*:Recording.*:Lifetime.*'
