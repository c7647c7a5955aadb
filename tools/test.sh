#!/usr/bin/env bash
# Runs every test: both builds, Wine's set-up, bounded fuzz runs (30 s each) of
# the INI value parsers and the texture dictionary reader, then CTest: the
# simulator's tests under qemu-i386 and the Wine tests.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh --no-preview
# Wine for the Wine tests; when it cannot be set up they report themselves skipped.
tools/wine-setup.sh || echo "wine-setup failed; the Wine tests will be skipped"
# The layout editor's browser tests' driver; without it they report themselves skipped.
tools/browser-setup.sh || echo "browser-setup failed; the browser tests will be skipped"
tools/fuzz/run_fuzz.sh 30
ctest --preset sim
