#!/usr/bin/env bash
# Builds everything with clang, AddressSanitizer (leak checking on) and UndefinedBehaviorSanitizer, runs every
# test, then runs each fuzz target for a bounded time on a copy of its seed corpus.
#
#   Tools/test-sanitized.sh                     # FUZZ_SECONDS=60 by default
#   FUZZ_SECONDS=3600 Tools/test-sanitized.sh   # a longer fuzzing run
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

TOVREL_BUILD="$TOVREL_ROOT/build-asan"
FUZZ_SECONDS="${FUZZ_SECONDS:-60}"

tovrel_install
CC=clang-14 CXX=clang++-14 tovrel_configure -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVREL_SANITIZE=ON -DTOVREL_BENCHMARKS=OFF
tovrel_build

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
# clang 14's leak checker misreads the dynamic thread-local storage that Debian 12's glibc gives a loaded
# module, and can crash walking the bogus range after every test has passed; so thread-local storage is not
# scanned for pointers, and the loader's own blocks that only it holds are not reported.
export LSAN_OPTIONS="use_tls=0:suppressions=$TOVREL_ROOT/Tools/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14
ctest --test-dir "$TOVREL_BUILD" --output-on-failure -j "$(tovrel_jobs)"

# Each fuzzer must stay within 512 MB: an input that takes it past that (or asks for one block larger) is a
# failure. Once the process has passed half the limit, libFuzzer hands the sanitizer's quarantine of freed
# blocks back to its allocator every second, between two inputs. Inputs that run fast are picked for mutation
# more often than slow ones (an audio file may decode to tens of megabytes of silence), so that the minute
# tries more of them; every input is still checked the same way.
for target in fuzz_state fuzz_audio_file; do
    corpus_name="${target#fuzz_}"
    corpus_name="${corpus_name%_file}"
    work="$(mktemp -d)"
    mkdir "$work/corpus"
    cp "$TOVREL_ROOT/Tests/Fuzz/corpus/$corpus_name/"* "$work/corpus/"
    echo "Fuzzing $target for ${FUZZ_SECONDS}s"
    if ! "$TOVREL_BUILD/Tests/Fuzz/$target" -max_total_time="$FUZZ_SECONDS" -seed="${FUZZ_SEED:-1}" -rss_limit_mb=512 \
        -entropic_scale_per_exec_time=1 -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" > "$work/log.txt" 2>&1; then
        cat "$work/log.txt"
        echo "$target found a failure; the input is in $work"
        exit 1
    fi
    tail -n 8 "$work/log.txt"
    rm -rf "$work"
done
