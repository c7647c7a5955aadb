#!/usr/bin/env bash
# The real-time stress under Wine, for as long as asked (600 s by default): the
# stand-in gta_sa.exe draws at 60 frames a second while the host state changes
# at random, and every frame is checked. Needs both builds and tools/wine-setup.sh.
#   bench/wine_stress.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
case $seconds in ''|*[!0-9]*) echo "usage: bench/wine_stress.sh [SECONDS]" >&2; exit 2 ;; esac
start=$(date +%s)
VELDRANE_STRESS_SECONDS=$seconds tests/wine/wine_test.sh stress build/dll/wine build/dll/Veldrane.asi \
    dist/Veldrane build/bench-wine
echo "wall time: $(($(date +%s) - start)) s for $seconds s of stress"
