#!/bin/sh
# Command-line checks of veldrane-txd.
# usage: txd_cli_test.sh TOOL [EMULATOR [ARGS...]]
set -u
tool=$1
shift
emulator="$*"

work=$(mktemp -d) || exit 1
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT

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
  elif ! grep -qiF -- "$text" "$work/stderr"; then
    fail "'$*' did not mention '$text'; stderr: $(cat "$work/stderr")"
  fi
}

# ok ARGS...: the tool succeeds.
ok() {
  run "$@" >"$work/stdout" 2>"$work/stderr" || fail "'$*' failed: $(cat "$work/stderr")"
}

# 4x2 RGBA, first pixel R=0x11 G=0x22 B=0x33 A=0x80.
png_alpha() {
  base64 -d <<'EOF2'
iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAAB/qH1jAAAAJElEQVR42mMQVDJu+M/A8B8MQYiRiZmFlY2dg5OLm4eXj18AAJZ4BmqBLjlHAAAAAElFTkSuQmCC
EOF2
}
# 2x2 8-bit greyscale: must still become four channels.
png_gray() {
  base64 -d <<'EOF2'
iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAAAAABX3VL4AAAADklEQVR42mNwaGA48B8ABcUCgEX+dL0AAAAASUVORK5CYII=
EOF2
}
# 3x2 RGBA.
png_odd() {
  base64 -d <<'EOF2'
iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAAD0lEQVR42mNgRAIMTEgAAAGgACW9WUxFAAAAAElFTkSuQmCC
EOF2
}
# 4x4 RGBA, every pixel opaque.
png_opaque() {
  base64 -d <<'EOF2'
iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAYAAACp8Z5+AAAAK0lEQVR4nBXIMQEAMAzDsAArMAMLiLLa3EOPkuwboSoZQ6hzgSFULmoIVR/QiCexwDySEQAAAABJRU5ErkJggg==
EOF2
}
# 4x4 RGBA, every pixel opaque, other colours than png_opaque.
png_opaque2() {
  base64 -d <<'EOF2'
iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAYAAACp8Z5+AAAAQUlEQVR4nA3IoQHAIAxFQSbJTF9XV6O/jkajo6szBFu9cvLGiYeKiSNRbMbRS8lYC6lu5KQycW6U34021Qt3oW5+8LgnsWhnlcEAAAAASUVORK5CYII=
EOF2
}
# 4x4 RGBA with an alpha ramp.
png_soft() {
  base64 -d <<'EOF2'
iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAYAAACp8Z5+AAAAJElEQVR4nGM4kWLEAMQaQBwAxBUoHCBewIDMAeITDMgcIP4AAK6hHWFky1jGAAAAAElFTkSuQmCC
EOF2
}
# 294 bytes declaring 16384x16384 RGBA: a gigabyte once decoded.
png_huge() {
  base64 -d <<'EOF2'
iVBORw0KGgoAAAANSUhEUgAAQAAAAEAACAYAAACpyBCEAAAAEUlEQVR4nGNgGAWjYBQMdwAAA+gAAbOm00YAAAAASUVORK5CYII=
EOF2
}

u32_at() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' \n'; }

# rename_texture FILE OFFSET NAME: writes NAME, NUL-padded to 32 bytes, over a name field.
rename_texture() {
  printf '%s' "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
  pad=$((32 - $(printf '%s' "$3" | wc -c)))
  head -c "$pad" /dev/zero | dd of="$1" bs=1 seek=$(($2 + 32 - pad)) conv=notrunc 2>/dev/null
}

# ---- wrong usage ----
expect 2 "no command" 
expect 2 "usage" list
expect 2 "build takes 2" build "$work"
expect 2 "unknown command 'frobnicate'" frobnicate a b
expect 2 "unknown command 'lst'" lst x.txd
expect 2 "unknown option '--frob' for extract" extract --frob a b
expect 2 "unknown option '--base' for extract" extract --base a b c
expect 2 "--base needs a dictionary" build a b --base
expect 2 "unknown format 'dxt9'" build --format dxt9 a b
run --help >"$work/stdout" 2>&1 || fail "--help failed"
for text in "extract [--force]" "build [--force] [--base OLD.txd]" "power of two from 1 to 2048" "100x100"; do
  grep -qF -- "$text" "$work/stdout" || fail "--help does not say '$text'"
done

# ---- refused inputs ----
mkdir "$work/empty" "$work/notpng" "$work/odd" "$work/long" "$work/huge" "$work/folderpng" "$work/dangling"
expect 1 "no .png" build "$work/empty" "$work/x.txd"
expect 1 "there is no folder" build "$work/missing" "$work/x.txd"
echo "not an image" >"$work/notpng/label.png"
expect 1 "not a PNG" build "$work/notpng" "$work/x.txd"
expect 1 "is a file; build takes a folder" build "$work/notpng/label.png" "$work/x.txd"
png_odd >"$work/odd/odd.png"
expect 1 "power of two" build "$work/odd" "$work/x.txd"
png_alpha >"$work/long/abcdefghijklmnopqrstuvwxyz012345.png"
expect 1 "at most 31" build "$work/long" "$work/x.txd"
png_huge >"$work/huge/huge.png"
expect 1 "16384x16384 is too large (at most 2048" build "$work/huge" "$work/x.txd"
png_alpha >"$work/folderpng/fine.png"
mkdir "$work/folderpng/sub.png"
expect 1 "sub.png' is not a file" build "$work/folderpng" "$work/x.txd"
png_alpha >"$work/dangling/fine.png"
ln -s "$work/nowhere.png" "$work/dangling/gone.png"
expect 1 "gone.png' is a link to nothing" build "$work/dangling" "$work/x.txd"
[ -e "$work/x.txd" ] && fail "a refused build still wrote its output"

# The names build refuses, one folder each (extract refuses the same ones, below).
n=0
while IFS='|' read -r name text; do
  n=$((n + 1))
  mkdir "$work/name$n"
  name=$(printf "$name")
  png_alpha >"$work/name$n/$name.png"
  expect 1 "$text" build "$work/name$n" "$work/x.txd"
done <<'EOF2'
CON|Windows device name
lpt1.txt|Windows device name
Com9|Windows device name
CONIN$|Windows device name
conout$.x|Windows device name
COM\302\271|Windows device name
lpt\302\263.txt|Windows device name
nul |dot or a blank
trail.|dot or a blank
c:x|holds ':'
x\\y|holds '\'
q*|holds '*'
a\033b|control character
EOF2
mkdir "$work/cases"
png_alpha >"$work/cases/Ring.png"
png_alpha >"$work/cases/ring.png"
expect 1 "differ only in case" build "$work/cases" "$work/x.txd"
[ -e "$work/x.txd" ] && fail "a build with a refused name still wrote its output"

# ---- folders, missing and unreadable files ----
expect 1 "is a folder, not a file" list "$work/empty"
expect 1 "is a folder, not a file" extract "$work/empty" "$work/never"
expect 1 "there is no such file" list "$work/missing.txd"
expect 1 'missing\nname.txd' list "$work/missing
name.txd"
if [ "$(id -u)" -ne 0 ]; then  # root reads any file
  png_alpha >"$work/locked.txd"
  chmod 000 "$work/locked.txd"
  expect 1 "permission denied" list "$work/locked.txd"
fi

# ---- build -> list -> extract -> build ----
mkdir "$work/src"
png_gray >"$work/src/gray.png"
png_alpha >"$work/src/alpha.png"
png_opaque >"$work/src/opaque.png"
png_soft >"$work/src/soft.png"
echo "ignored" >"$work/src/readme.txt"
echo "not a png" >"$work/src/saved-as.JPG"

if run build --format argb "$work/src" "$work/a.txd" >"$work/stdout" 2>"$work/stderr"; then
  grep -q "^wrote $work/a.txd (4 textures, 0 of them compressed, 728 bytes)$" "$work/stdout" ||
    fail "build printed: $(cat "$work/stdout")"
  # A picture in another format is named as skipped; other files pass in silence.
  grep -qF "skipped '$work/src/saved-as.JPG': only .png files become textures" "$work/stderr" ||
    fail "build did not name the skipped picture: $(cat "$work/stderr")"
  grep -q "readme" "$work/stderr" && fail "build named a file that is no picture: $(cat "$work/stderr")"
  size=$(wc -c <"$work/a.txd" | tr -d ' ')
  # 40 bytes of dictionary framing, then 128 + 4*W*H per texture.
  [ "$size" -eq $((40 + 128 + 32 + 128 + 16 + 128 + 64 + 128 + 64)) ] || fail "a.txd is $size bytes"
  # First texture's first pixel, stored B,G,R,A.
  first=$(od -An -tx1 -j144 -N4 "$work/a.txd" | tr -d ' \n')
  [ "$first" = "33221180" ] || fail "first pixel on disk is $first, expected 33221180"

  printf 'alpha 4x2 A8R8G8B8\ngray 2x2 A8R8G8B8\nopaque 4x4 A8R8G8B8\nsoft 4x4 A8R8G8B8\n' >"$work/expected_list"
  run list "$work/a.txd" >"$work/list" 2>"$work/stderr" || fail "list failed: $(cat "$work/stderr")"
  cmp -s "$work/list" "$work/expected_list" || fail "list printed: $(cat "$work/list")"

  if run extract "$work/a.txd" "$work/out" >"$work/stdout" 2>"$work/stderr"; then
    [ "$(grep -c "^wrote $work/out/[a-z]*\.png" "$work/stdout")" -eq 4 ] ||
      fail "extract did not print one line per file: $(cat "$work/stdout")"
    for t in alpha gray opaque soft; do
      [ -f "$work/out/$t.png" ] || fail "extract did not write $t.png"
    done
    ok build --format argb "$work/out" "$work/b.txd"
    cmp -s "$work/a.txd" "$work/b.txd" || fail "rebuilding from extracted PNGs changed the dictionary"
  else
    fail "extract failed: $(cat "$work/stderr")"
  fi

  # Damaged dictionaries.
  head -c 200 "$work/a.txd" >"$work/truncated.txd"
  expect 1 "truncated" list "$work/truncated.txd"
  expect 1 "truncated" extract "$work/truncated.txd" "$work/never"
  [ -e "$work/never" ] && fail "extract of a damaged dictionary created its folder"
  : >"$work/zero.txd"
  expect 1 "too short" list "$work/zero.txd"
  expect 1 "not a texture dictionary" list "$work/src/alpha.png"
  mkdir "$work/folder.txd"
  expect 1 "folder.txd' is a folder" build "$work/src" "$work/folder.txd"
  expect 1 "is not a folder" extract "$work/a.txd" "$work/a.txd"
else
  fail "build of a valid folder failed: $(cat "$work/stderr")"
fi

# The default: DXT1 for opaque textures, DXT3 for the others, A8R8G8B8 below one 4x4 block.
if run build "$work/src" "$work/c.txd" >"$work/stdout" 2>"$work/stderr"; then
  grep -q "(4 textures, 2 of them compressed, 624 bytes)" "$work/stdout" || fail "build printed: $(cat "$work/stdout")"
  printf 'alpha 4x2 A8R8G8B8\ngray 2x2 A8R8G8B8\nopaque 4x4 DXT1\nsoft 4x4 DXT3\n' >"$work/expected_list"
  run list "$work/c.txd" >"$work/list" 2>"$work/stderr" || fail "list failed: $(cat "$work/stderr")"
  cmp -s "$work/list" "$work/expected_list" || fail "list printed: $(cat "$work/list")"
  ok extract "$work/c.txd" "$work/cout"
  ok build "$work/cout" "$work/d.txd"
  run list "$work/d.txd" >"$work/list" 2>&1
  cmp -s "$work/list" "$work/expected_list" || fail "rebuilding compressed textures changed their formats: $(cat "$work/list")"
else
  fail "default build failed: $(cat "$work/stderr")"
fi

# ---- re-skinning: build over a dictionary keeps what did not change ----
# c.txd: alpha (4x2, A8R8G8B8), gray (2x2, A8R8G8B8), opaque (DXT1), soft (DXT3); cout/ its PNGs.
if [ -f "$work/c.txd" ] && [ -d "$work/cout" ]; then
  cp "$work/c.txd" "$work/c0.txd"
  expect 1 "c.txd' already exists; add --force" build "$work/cout" "$work/c.txd"
  cmp -s "$work/c.txd" "$work/c0.txd" || fail "a refused build changed the dictionary"

  # Round trips of unchanged pictures: byte for byte, however often.
  for round in 1 2; do
    if run build --force "$work/cout" "$work/c.txd" >"$work/stdout" 2>"$work/stderr"; then
      grep -qF "(4 textures, 2 of them compressed, 624 bytes; 4 kept as in $work/c.txd, 0 encoded)" "$work/stdout" ||
        fail "build --force printed: $(cat "$work/stdout")"
      cmp -s "$work/c.txd" "$work/c0.txd" || fail "round $round: rebuilding unchanged PNGs changed the dictionary"
      ok extract --force "$work/c.txd" "$work/cout"
    else
      fail "build --force failed: $(cat "$work/stderr")"
    fi
  done
  ok build --base "$work/c0.txd" "$work/cout" "$work/e.txd"
  cmp -s "$work/e.txd" "$work/c0.txd" || fail "build --base did not keep the unchanged textures"

  # One picture changed: only its blocks differ (opaque's 8 bytes start at offset 448).
  png_opaque2 >"$work/cout/opaque.png"
  ok build --base "$work/c0.txd" "$work/cout" "$work/f.txd"
  grep -qF "3 kept as in $work/c0.txd, 1 encoded" "$work/stdout" || fail "build printed: $(cat "$work/stdout")"
  changed=$(cmp -l "$work/c0.txd" "$work/f.txd" | awk '{print $1 - 1}')
  [ -n "$changed" ] || fail "the changed picture did not reach the dictionary"
  for at in $changed; do
    [ "$at" -ge 448 ] && [ "$at" -lt 456 ] || fail "byte $at changed, outside the changed texture's blocks"
  done

  # A new picture goes after the kept ones; one without a PNG is taken from the old dictionary.
  cp -r "$work/cout" "$work/gout"
  rm "$work/gout/gray.png"
  png_opaque2 >"$work/gout/aaa.png"
  ok build --base "$work/c0.txd" "$work/gout" "$work/g.txd"
  grep -qF "3 kept as in $work/c0.txd (1 with no PNG in $work/gout), 2 encoded" "$work/stdout" ||
    fail "build did not count the texture taken without a PNG: $(cat "$work/stdout")"
  run list "$work/g.txd" | cut -d' ' -f1 | tr '\n' ' ' >"$work/list"
  [ "$(cat "$work/list")" = "alpha gray opaque soft aaa " ] || fail "build ordered the textures: $(cat "$work/list")"

  # A picture of another size than the texture it replaces is named, with what the game does with it.
  cp -r "$work/cout" "$work/sout"
  png_opaque >"$work/sout/alpha.png"
  ok build --base "$work/c0.txd" "$work/sout" "$work/s.txd"
  grep -qF "note: '$work/sout/alpha.png': alpha was 4x2 and becomes 4x4: the game draws it into the same box as before, so it is stretched to 4x2's shape" \
    "$work/stderr" || fail "build said nothing of alpha's new size: $(cat "$work/stderr")"
  grep -q "gray\|opaque\|soft" "$work/stderr" && fail "build named a size change of a picture that kept its size: $(cat "$work/stderr")"

  # --format given: it holds for every texture, kept ones included.
  ok build --base "$work/c0.txd" --format argb "$work/cout" "$work/h.txd"
  run list "$work/h.txd" | grep -v A8R8G8B8 >"$work/list" && fail "--format argb kept compressed textures: $(cat "$work/list")"

  # What cannot serve as the old dictionary.
  expect 1 "there is no such file" build --base "$work/missing.txd" "$work/cout" "$work/i.txd"
  expect 1 "not a texture dictionary" build --base "$work/src/alpha.png" "$work/cout" "$work/i.txd"
  [ -e "$work/i.txd" ] && fail "a build with an unreadable --base wrote its output"
  echo "not a dictionary" >"$work/j.txd"
  if run build --force "$work/cout" "$work/j.txd" >"$work/stdout" 2>"$work/stderr"; then
    grep -qF "every texture is encoded anew" "$work/stderr" || fail "build --force over a damaged file said: $(cat "$work/stderr")"
    run list "$work/j.txd" >/dev/null 2>&1 || fail "build --force over a damaged file wrote no dictionary"
  else
    fail "build --force over a damaged file failed: $(cat "$work/stderr")"
  fi
  ls "$work" | grep -q "\.new" && fail "build --force left a temporary file: $(ls "$work")"
fi

# ---- a folder of only the changed pictures ----
# health.txd as Veldrane loads it: h0 to h19. changed/ holds only a new h3.
mkdir "$work/ring" "$work/changed"
for i in $(seq 0 19); do png_alpha >"$work/ring/h$i.png"; done
ok build "$work/ring" "$work/health.txd"
cp "$work/health.txd" "$work/health0.txd"
png_opaque2 >"$work/changed/h3.png"
ok extract "$work/health0.txd" "$work/ring0"
# OUT|OPTIONS|CODE|TEXT: a build from changed/ into newN/OUT (--force: over a copy
# of health.txd there); TEXT on stderr when refused, else in what it printed.
n=0
while IFS='|' read -r target options code text; do
  n=$((n + 1))
  mkdir "$work/new$n"
  options=$(printf '%s' "$options" | sed "s|HEALTH0|$work/health0.txd|")
  case "$options" in *--force*) cp "$work/health0.txd" "$work/new$n/$target" ;; esac
  # shellcheck disable=SC2086  # the options are words
  run build $options "$work/changed" "$work/new$n/$target" >"$work/stdout" 2>"$work/stderr"
  rc=$?
  if [ "$rc" -ne "$code" ]; then
    fail "build $options into $target exited $rc, expected $code: $(cat "$work/stderr")"
    continue
  fi
  if [ "$code" -ne 0 ]; then
    grep -qF -- "$text" "$work/stderr" || fail "build $options into $target did not say '$text': $(cat "$work/stderr")"
    [ -e "$work/new$n/$target" ] && fail "a refused build from changed/ wrote $target"
    continue
  fi
  cat "$work/stdout" "$work/stderr" | grep -qF -- "$text" || fail "build $options into $target said: $(cat "$work/stdout" "$work/stderr")"
  run list "$work/new$n/$target" >"$work/list" 2>/dev/null
  case "$text" in
  *"20 textures"* | *"19 kept"*)
    [ "$(cut -d' ' -f1 "$work/list")" = "$(run list "$work/health0.txd" | cut -d' ' -f1)" ] ||
      fail "build $options into $target holds: $(cut -d' ' -f1 "$work/list" | tr '\n' ' ')"
    grep -q "^h3 4x4 DXT1$" "$work/list" || fail "build $options into $target did not take the new h3: $(grep '^h3 ' "$work/list")"
    ok extract "$work/new$n/$target" "$work/newout$n"
    for i in 0 1 2 4 19; do
      cmp -s "$work/ring0/h$i.png" "$work/newout$n/h$i.png" || fail "build $options into $target changed h$i"
    done
    ;;
  *) [ "$(wc -l <"$work/list")" -eq 1 ] || fail "build $options into $target holds: $(cat "$work/list")" ;;
  esac
done <<'EOF2'
health.txd||1|would lack 19 textures Veldrane looks up: h0, h1, h2, h4, h5
ARMOUR.TXD||1|would lack 19 textures Veldrane looks up: h0
health.txd|--format argb|1|add their PNGs, give the old dictionary with --base, or add --partial
health.txd|--partial|0|would lack 19 textures
mine.txd||0|1 texture, 1 of them compressed
health.txd|--force|0|20 textures, 1 of them compressed
health.txd|--base HEALTH0|0|20 textures, 1 of them compressed
new.txd|--base HEALTH0|0|19 kept as in
EOF2

# ---- hostile dictionaries ----
# one.txd holds "alpha" (4x2); two.txd holds "alpha" and "gray".
mkdir "$work/one" "$work/two"
png_alpha >"$work/one/alpha.png"
png_alpha >"$work/two/alpha.png"
png_gray >"$work/two/gray.png"
ok build "$work/one" "$work/one.txd"
ok build "$work/two" "$work/two.txd"
name1=60
name2=$((28 + 12 + $(u32_at "$work/two.txd" 32) + 32))

# Names no file may have: nothing is extracted.
n=0
while IFS='|' read -r name text; do
  n=$((n + 1))
  cp "$work/one.txd" "$work/bad$n.txd"
  rename_texture "$work/bad$n.txd" $name1 "$(printf "$name")"
  expect 1 "$text" extract "$work/bad$n.txd" "$work/badout$n"
  [ -e "$work/badout$n" ] && fail "extract of a dictionary holding '$name' created its folder"
done <<'EOF2'
CON|Windows device name
prn.png|Windows device name
LPT9.x|Windows device name
CONIN$|Windows device name
CONOUT$.png|Windows device name
Com\302\262|Windows device name
LPT\302\271|Windows device name
trail.|dot or a blank
blank |dot or a blank
..|dot or a blank
../up|holds '/'
c:x|holds ':'
x\\y|holds '\'
q?|holds '?'
a\033b|control character
EOF2

# A refused name after a fine one: still nothing is extracted.
n=0
for name in 'CONOUT$' 'COM\302\263'; do
  n=$((n + 1))
  cp "$work/two.txd" "$work/late$n.txd"
  rename_texture "$work/late$n.txd" $name2 "$(printf "$name")"
  expect 1 "Windows device name" extract "$work/late$n.txd" "$work/lateout$n"
  [ -e "$work/lateout$n" ] && fail "extract of a dictionary holding 'alpha' and '$name' wrote $(ls "$work/lateout$n")"
done

# Two textures of one name, or of names that differ only in case.
for pair in "alpha alpha:the same name" "alpha ALPHA:differ only in case"; do
  names=${pair%%:*}
  text=${pair#*:}
  cp "$work/two.txd" "$work/pair.txd"
  rename_texture "$work/pair.txd" $name1 "${names% *}"
  rename_texture "$work/pair.txd" $name2 "${names#* }"
  expect 1 "$text" extract "$work/pair.txd" "$work/pairout"
  [ -e "$work/pairout" ] && fail "extract of a dictionary with '$names' created its folder"
  run list "$work/pair.txd" >"$work/stdout" 2>"$work/stderr"
  [ "$(wc -l <"$work/stdout")" -eq 2 ] || fail "list of '$names' did not show both textures"
  grep -q "$text" "$work/stderr" || fail "list of '$names' did not warn: $(cat "$work/stderr")"
done

# list and messages escape what a name could do to a terminal.
cp "$work/one.txd" "$work/esc.txd"
rename_texture "$work/esc.txd" $name1 "$(printf 'a\nb\033[2Jc')"
run list "$work/esc.txd" >"$work/stdout" 2>&1
[ "$(cat "$work/stdout")" = 'a\nb\x1B[2Jc 4x2 A8R8G8B8' ] || fail "list printed the name raw: $(od -c "$work/stdout")"
expect 1 'a\nb\x1B[2Jc' extract "$work/esc.txd" "$work/escout"
grep -q "$(printf '\033')" "$work/stderr" && fail "an error message carried a raw escape character"

# ---- existing files and symbolic links in the output folder ----
mkdir "$work/dest"
echo "precious" >"$work/outside.png"
ln -s "$work/outside.png" "$work/dest/alpha.png"
expect 1 "alpha.png' already exists; add --force" extract "$work/one.txd" "$work/dest"
ok extract --force "$work/one.txd" "$work/dest"
[ "$(cat "$work/outside.png")" = "precious" ] || fail "extract --force wrote through a symbolic link"
[ -L "$work/dest/alpha.png" ] && fail "extract --force left the link in place"
head -c 8 "$work/dest/alpha.png" | od -c | grep -q "P   N   G" || fail "extract --force did not write a PNG"

rm "$work/dest/alpha.png"
ln -s "$work/nowhere.png" "$work/dest/alpha.png"
expect 1 "already exists" extract "$work/one.txd" "$work/dest"
ok extract --force "$work/one.txd" "$work/dest"
[ -e "$work/nowhere.png" ] && fail "extract created the target of a dangling link"

echo "mine" >"$work/dest/alpha.png"
expect 1 "already exists" extract "$work/one.txd" "$work/dest"
[ "$(cat "$work/dest/alpha.png")" = "mine" ] || fail "extract without --force overwrote a file"
ok extract --force "$work/one.txd" "$work/dest"
[ "$(cat "$work/dest/alpha.png")" = "mine" ] && fail "extract --force did not replace the file"
ls "$work/dest" | grep -q "\.new" && fail "extract --force left a temporary file: $(ls "$work/dest")"

mkdir "$work/dest2" "$work/dest2/alpha.png"
expect 1 "alpha.png' is a folder" extract --force "$work/one.txd" "$work/dest2"

# ---- a full disk ----
# build --force and extract --force on a disk with no room left: the system's
# reason, and the old files as they were. A small disk of its own, in a mount
# namespace (skipped where the system allows none).
full=$work/full
mkdir "$full"
if unshare -r -m true 2>/dev/null; then
  cp "$work/health0.txd" "$work/full-old.txd"
  # shellcheck disable=SC2016  # expanded by the inner shell
  unshare -r -m sh -c '
    full=$1 work=$2 tool=$3
    shift 3
    mount -t tmpfs -o size=256k tmpfs "$full" || exit 3
    cp "$work/full-old.txd" "$full/health.txd" && cp -r "$work/ring0" "$full/pngs" || exit 3
    dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null
    "$@" "$tool" build --force "$full/pngs" "$full/health.txd" >"$work/full-build.out" 2>"$work/full-build.err"
    echo $? >"$work/full-build.rc"
    "$@" "$tool" extract --force "$full/health.txd" "$full/pngs" >"$work/full-extract.out" 2>"$work/full-extract.err"
    echo $? >"$work/full-extract.rc"
    cmp -s "$work/full-old.txd" "$full/health.txd" || echo "the dictionary changed" >>"$work/full-damage"
    for png in "$work"/ring0/*.png; do
      cmp -s "$png" "$full/pngs/${png##*/}" || echo "${png##*/} changed" >>"$work/full-damage"
    done
    ls -a "$full" "$full/pngs" | grep "\.new" >>"$work/full-damage"
    exit 0
  ' sh "$full" "$work" "$tool" $emulator
  for step in build extract; do
    if [ "$(cat "$work/full-$step.rc" 2>/dev/null)" != 1 ]; then
      fail "$step --force on a full disk exited $(cat "$work/full-$step.rc" 2>/dev/null): $(cat "$work/full-$step.err" 2>/dev/null)"
    elif ! grep -qF "the disk is full" "$work/full-$step.err"; then
      fail "$step --force on a full disk did not give the reason: $(cat "$work/full-$step.err")"
    fi
  done
  [ -s "$work/full-damage" ] && fail "a full disk cost the old files: $(cat "$work/full-damage")"
else
  echo "skipped the full-disk cases: no mount namespace here"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all veldrane-txd checks passed"
