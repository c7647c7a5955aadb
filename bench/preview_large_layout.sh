#!/usr/bin/env bash
# How long the Linux preview takes on a large Radar.ini: the shipped layout with
# comment lines added after [MAIN] until the file holds MB megabytes (a player's
# notes, or an editor that pads), one frame at 320x224, timed by farm-bench.
# Needs the simulator build and dist/ (tools/build.sh).
#   bench/preview_large_layout.sh MB [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
mb=${1:-}
runs=${2:-3}
case $mb$runs in ''|*[!0-9]*) echo "usage: bench/preview_large_layout.sh MB [RUNS]" >&2; exit 2 ;; esac
work=build/bench-large-layout
rm -rf "$work" && mkdir -p "$work"
cp -R dist/Veldrane "$work/data"
# 64-byte comment lines, CRLF as the shipped file.
awk -v bytes=$((mb * 1048576)) 'BEGIN { line = "; a note of the player, padding the layout to a large size ......"
    for (n = 0; n < bytes; n += 66) printf "%s\r\n", line }' >"$work/notes"
awk -v notes="$work/notes" '{ print } /^\[MAIN\]/ { while ((getline l < notes) > 0) print l }' \
    dist/Veldrane/Radar.ini >"$work/data/Radar.ini"
rm "$work/notes"
printf 'frame one\n' >"$work/script.txt"
echo "Radar.ini: $(wc -c <"$work/data/Radar.ini") bytes"
farm-bench -n "$runs" --warmup 0 --timeout 3600 -- qemu-i386 build/sim/veldrane-preview build/dll/Veldrane.asi \
    "$work/data" "$work/out" 320x224 --script "$work/script.txt" --force
