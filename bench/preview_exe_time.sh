#!/usr/bin/env bash
# How long one preview run takes: veldrane-preview.exe from dist/tools under Wine
# against the Linux preview under qemu-i386, the built-in session at 1280x720,
# each run RUNS times (3 by default), every time on the wall clock. Needs both
# builds, dist/ and tools/wine-setup.sh.
#   bench/preview_exe_time.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
case $runs in ''|*[!0-9]*|0) echo "usage: bench/preview_exe_time.sh [RUNS]" >&2; exit 2 ;; esac
[ "$(cat build/wine/status 2>/dev/null)" = ok ] || { echo "Wine is not set up: run tools/wine-setup.sh" >&2; exit 1; }
export WINEPREFIX=$PWD/build/wine/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY
work=build/bench-preview
rm -rf "$work" && mkdir -p "$work"
# Wine's server stays up between runs, as it does for a user running the tool again.
wineserver -p
wine "dist/tools/veldrane-preview.exe" --help >/dev/null
for side in linux windows; do
    times=()
    for run in $(seq "$runs"); do
        start=$(date +%s%N)
        if [ $side = linux ]; then
            qemu-i386 build/sim/veldrane-preview build/dll/Veldrane.asi dist/Veldrane "$work/$side-$run" >/dev/null
        else
            wine dist/tools/veldrane-preview.exe build/dll/Veldrane.asi dist/Veldrane "$work/$side-$run" >/dev/null
        fi
        times+=($(( ($(date +%s%N) - start) / 1000000 )))
    done
    echo "$side: ${times[*]} ms"
done
wineserver -k
