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

# Where everything is.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/sim/CMakeCache.txt)
echo
echo "Built Veldrane $version:"
echo "  plug-in         $PWD/build/dll/Veldrane.asi"
echo "  game folder     $PWD/dist/  (Veldrane.asi and Veldrane/, as they go into the game folder)"
echo "  player's zip    $PWD/dist/Veldrane-$version.zip"
echo "  tools zip       $PWD/dist/Veldrane-$version-tools.zip  (veldrane-txd.exe, veldrane-preview.exe)"
echo "  layout editor   $PWD/dist/Veldrane/Layout editor.html  (opens in a browser)"
if [ "${1:-}" != "--no-preview" ]; then
    echo "  preview frames  $PWD/dist/preview/frame-*.png"
    echo "  contact sheet   $PWD/dist/preview/contact-sheet.png"
fi
echo "  art sheet       $PWD/dist/preview/art-sheet.png"
for shot in dist/preview/*-message.png; do
    if [ -f "$shot" ]; then echo "  message shot    $PWD/$shot  (from the Wine tests)"; fi
done
