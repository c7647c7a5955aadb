#!/usr/bin/env bash
# Builds Veldrane.asi and the simulator, assembles dist/, and runs the main job:
# the shipped DLL in the simulated host through a scripted session, writing the
# HUD preview frames under dist/preview/. --no-preview stops after the builds.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset dll >/dev/null
cmake --build --preset dll
cmake --preset sim >/dev/null
cmake --build --preset sim
if [ "${1:-}" != "--no-preview" ]; then
    cmake --build --preset sim --target dist
fi
