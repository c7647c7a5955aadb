#!/usr/bin/env bash
# Runs every test: both builds, bounded fuzz runs (30 s each) of the INI value
# parsers and the texture dictionary reader, then CTest in the simulator (each
# test under qemu-i386).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh --no-preview
tools/fuzz/run_fuzz.sh 30
ctest --preset sim
