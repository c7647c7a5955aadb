#!/bin/sh
# Command-line checks of veldrane-txd.
# usage: txd_cli_test.sh TOOL [EMULATOR [ARGS...]]
set -u
tool=$1
shift
emulator="$*"

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

run() {
  # shellcheck disable=SC2086  # the emulator may be several words, or none
  $emulator "$tool" "$@"
}

# expect CODE TEXT ARGS...: the tool exits with CODE and says TEXT on stderr.
expect() {
  code=$1
  text=$2
  shift 2
  run "$@" >"$work/stdout" 2>"$work/stderr"
  rc=$?
  if [ "$rc" -ne "$code" ]; then
    fail "'$*' exited $rc, expected $code; stderr: $(cat "$work/stderr")"
  elif ! grep -qi -- "$text" "$work/stderr"; then
    fail "'$*' did not mention '$text'; stderr: $(cat "$work/stderr")"
  fi
}

# 4x2 RGBA, first pixel R=0x11 G=0x22 B=0x33 A=0x80.
png_alpha() {
  base64 -d <<'EOF'
iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAAB/qH1jAAAAJElEQVR42mMQVDJu+M/A8B8MQYiRiZmFlY2dg5OLm4eXj18AAJZ4BmqBLjlHAAAAAElFTkSuQmCC
EOF
}
# 2x2 8-bit greyscale: must still become four channels.
png_gray() {
  base64 -d <<'EOF'
iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAAAAABX3VL4AAAADklEQVR42mNwaGA48B8ABcUCgEX+dL0AAAAASUVORK5CYII=
EOF
}
# 3x2 RGBA.
png_odd() {
  base64 -d <<'EOF'
iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAAD0lEQVR42mNgRAIMTEgAAAGgACW9WUxFAAAAAElFTkSuQmCC
EOF
}

# Wrong usage.
expect 2 usage
expect 2 usage list
expect 2 usage build "$work"
expect 2 usage frobnicate a b

# Refused inputs.
mkdir "$work/empty" "$work/notpng" "$work/odd" "$work/long"
expect 1 "no .png" build "$work/empty" "$work/x.txd"
echo "not an image" >"$work/notpng/label.png"
expect 1 "not a PNG" build "$work/notpng" "$work/x.txd"
png_odd >"$work/odd/odd.png"
expect 1 "power of two" build "$work/odd" "$work/x.txd"
png_alpha >"$work/long/abcdefghijklmnopqrstuvwxyz012345.png"
expect 1 "at most 31" build "$work/long" "$work/x.txd"
[ -e "$work/x.txd" ] && fail "a refused build still wrote its output"

# build -> list -> extract -> build gives the same bytes.
mkdir "$work/src"
png_gray >"$work/src/gray.png"
png_alpha >"$work/src/alpha.png"
echo "ignored" >"$work/src/readme.txt"
if run build "$work/src" "$work/a.txd"; then
  size=$(wc -c <"$work/a.txd" | tr -d ' ')
  # 40 bytes of dictionary framing, then 128 + 4*W*H per texture.
  [ "$size" -eq $((40 + 128 + 32 + 128 + 16)) ] || fail "a.txd is $size bytes"
  # First texture's first pixel, stored B,G,R,A.
  first=$(od -An -tx1 -j144 -N4 "$work/a.txd" | tr -d ' \n')
  [ "$first" = "33221180" ] || fail "first pixel on disk is $first, expected 33221180"

  printf 'alpha 4x2\ngray 2x2\n' >"$work/expected_list"
  run list "$work/a.txd" >"$work/list" 2>"$work/stderr" || fail "list failed: $(cat "$work/stderr")"
  cmp -s "$work/list" "$work/expected_list" || fail "list printed: $(cat "$work/list")"

  if run extract "$work/a.txd" "$work/out"; then
    [ -f "$work/out/alpha.png" ] && [ -f "$work/out/gray.png" ] || fail "extract did not write both PNGs"
    if run build "$work/out" "$work/b.txd"; then
      cmp -s "$work/a.txd" "$work/b.txd" || fail "rebuilding from extracted PNGs changed the dictionary"
    else
      fail "build from extracted PNGs failed"
    fi
  else
    fail "extract failed"
  fi

  # Damaged dictionaries.
  head -c 200 "$work/a.txd" >"$work/truncated.txd"
  expect 1 "truncated" list "$work/truncated.txd"
  expect 1 "truncated" extract "$work/truncated.txd" "$work/never"
  [ -e "$work/never" ] && fail "extract of a damaged dictionary created its folder"
  : >"$work/zero.txd"
  expect 1 "too short" list "$work/zero.txd"
  expect 1 "not a texture dictionary" list "$work/src/alpha.png"
  expect 1 "cannot open" list "$work/missing.txd"
else
  fail "build of a valid folder failed"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all veldrane-txd checks passed"
