#!/usr/bin/env bash
# Runs every test: both builds, then CTest in the simulator (each test under
# qemu-i386), then a bounded fuzz run of the INI value parsers.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset dll >/dev/null
cmake --build --preset dll
cmake --preset sim >/dev/null
cmake --build --preset sim
ctest --preset sim
if [ -x tools/fuzz/run_fuzz.sh ]; then tools/fuzz/run_fuzz.sh 30; fi
