#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

tovrel_install

echo "== Formatting"
"$TOVREL_ROOT/Tools/check-format.sh"

echo "== Tests (and each benchmark once)"
tovrel_configure
tovrel_build
ctest --test-dir "$TOVREL_BUILD" --output-on-failure -j "$(tovrel_jobs)"

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer (clang)"
"$TOVREL_ROOT/Tools/test-sanitized.sh"

echo "== The Windows module under Wine"
"$TOVREL_ROOT/Tools/test-windows.sh" # skips itself, saying so, only where Wine cannot run at all
