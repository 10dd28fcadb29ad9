#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

tovrel_install
tovrel_configure
tovrel_build
ctest --test-dir "$TOVREL_BUILD" --output-on-failure -j "$(tovrel_jobs)"
