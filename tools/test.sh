#!/usr/bin/env bash
# Runs every test: both builds, then CTest in the simulator (each test under
# qemu-i386), then a bounded fuzz run of the INI value parsers.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh --no-preview
ctest --preset sim
tools/fuzz/run_fuzz.sh 30
