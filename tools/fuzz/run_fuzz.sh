#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, the INI value parsers and the
# texture dictionary reader, and runs each for a bounded time on a scratch copy
# of its seed corpus (the tree is left as it is; the dictionary seeds are
# written by the project's own writer). Usage: run_fuzz.sh [seconds], 30 by
# default, for each target. Exits non-zero on a finding, a build failure, or
# when the fuzzing runtime is missing.
set -euo pipefail

seconds=${1:-30}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [seconds]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

cxx=""
for candidate in clang++ clang++-14; do
    if command -v "$candidate" >/dev/null; then cxx=$candidate; break; fi
done
if [[ -z $cxx ]]; then
    echo "run_fuzz: clang++ not found (Debian 12: apt-get install clang libclang-rt-14-dev)" >&2
    exit 1
fi
runtime="$("$cxx" -print-runtime-dir)/libclang_rt.fuzzer-x86_64.a"
if [[ ! -f $runtime ]]; then
    echo "run_fuzz: clang's libFuzzer runtime is missing ($runtime)" >&2
    echo "run_fuzz: on Debian 12 it comes with the package libclang-rt-14-dev" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/veldrane-fuzz.XXXXXX")
keep=0
trap '[[ $keep == 1 ]] || rm -rf "$work"' EXIT

# platform.h spells DWORD and LONG as "long": 32 bits on the plug-in's targets,
# 64 on x86-64 Linux, where its layout check then fails. This build reads a copy
# with the Windows widths, first on the include path; all else comes from src/.
mkdir -p "$work/include/core"
sed -e 's/^typedef unsigned long DWORD;$/typedef uint32_t DWORD;/' \
    -e 's/^typedef long LONG;$/typedef int32_t LONG;/' \
    -e 's/^typedef unsigned long ULONG_PTR;$/typedef uintptr_t ULONG_PTR;/' \
    "$root/src/core/platform.h" >"$work/include/core/platform.h"
if ! grep -q '^typedef uint32_t DWORD;$' "$work/include/core/platform.h"; then
    echo "run_fuzz: src/core/platform.h no longer declares DWORD as expected; update the copy above" >&2
    exit 1
fi

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -Wall -Wextra -Wno-ignored-attributes)
echo "run_fuzz: building with $cxx"
"$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$work/include" -I"$root/src" \
    "$here/ini_values_fuzz.cpp" "$root/src/patch/ini_values.cpp" "$root/src/core/log.cpp" "$root/src/core/files.cpp" \
    -o "$work/ini_values_fuzz"
txd_sources=("$root/lib/txd/txd.cpp" "$root/lib/txd/dxt.cpp")
"$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$root/lib/txd" "$here/txd_read_fuzz.cpp" "${txd_sources[@]}" -o "$work/txd_read_fuzz"
"$cxx" "${flags[@]}" -I"$root/lib/txd" "$here/txd_seeds.cpp" "${txd_sources[@]}" -o "$work/txd_seeds"

cp -R "$here/corpus" "$work/ini_values_fuzz_corpus"
mkdir -p "$work/txd_read_fuzz_corpus"
"$work/txd_seeds" "$work/txd_read_fuzz_corpus"

# fuzz TARGET: runs it on its corpus for $seconds; exits on a finding.
fuzz() {
    local target=$1
    mkdir -p "$work/findings/$target"
    echo "run_fuzz: fuzzing $target for ${seconds} s"
    set +e
    (cd "$work" && "./$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -use_value_profile=1 -print_final_stats=1 -artifact_prefix="$work/findings/$target/" \
        "${target}_corpus") >"$work/$target.log" 2>&1
    local status=$?
    set -e
    local executions
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log" | tail -n 1)
    if ((status != 0)); then
        keep=1
        tail -n 60 "$work/$target.log" >&2
        echo "run_fuzz: $target: FINDING (exit $status) after ${executions:-?} executions" >&2
        echo "run_fuzz: reproducer and log kept in $work (findings/$target/, $target.log)" >&2
        exit 1
    fi
    grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$work/$target.log" || true
    echo "run_fuzz: $target: ${executions:-?} executions in ${seconds} s, no findings"
}

fuzz ini_values_fuzz
fuzz txd_read_fuzz
