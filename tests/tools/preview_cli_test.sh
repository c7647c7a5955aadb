#!/bin/sh
# Command-line checks of veldrane-preview: every bad input is one clear line and
# exit status 1 before any session runs, warnings name what the plug-in will not
# use, frames of any allowed size end in a bounded contact sheet, the temporary
# game folder goes however a run ends, and the example scripts run.
# usage: preview_cli_test.sh PREVIEW ASI DATA_FOLDER EXAMPLES_FOLDER [EMULATOR [ARGS...]]
set -u
tool=$1
asi=$2
data=$3
examples=$4
shift 4
emulator="$*"

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
# Every run makes its game folder here, so that what is left over shows.
mkdir "$work/tmp"
TMPDIR="$work/tmp"
export TMPDIR

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

run() {
  # shellcheck disable=SC2086  # the emulator may be several words, or none
  $emulator "$tool" "$@"
}

# expect CODE TEXT ARGS...: the tool exits with CODE and says TEXT (a fixed
# string) on stderr, on one line when CODE is 1, and leaves no game folder.
expect() {
  code=$1
  text=$2
  shift 2
  run "$@" >"$work/stdout" 2>"$work/stderr"
  rc=$?
  if [ "$rc" -ne "$code" ]; then
    fail "'$*' exited $rc, expected $code; stderr: $(head -c 300 "$work/stderr")"
  elif [ -n "$text" ] && ! grep -qiF -- "$text" "$work/stderr"; then
    fail "'$*' did not say '$text'; stderr: $(head -c 300 "$work/stderr")"
  elif [ "$code" -eq 1 ] && [ "$(grep -vc '^warning: ' "$work/stderr")" -ne 1 ]; then
    fail "'$*' said more than one line: $(head -c 300 "$work/stderr")"
  fi
  if [ -n "$(ls -A "$work/tmp")" ]; then
    fail "'$*' left $(ls -A "$work/tmp") behind"
    rm -rf "${work:?}/tmp/"*
  fi
}

# The data folder as shipped, to spoil one thing at a time.
fresh_data() {
  rm -rf "$work/data"
  cp -R "$data" "$work/data"
}
out="$work/out"
script="$work/script.txt"
printf 'frame one\n' >"$script"

# Wrong usage.
expect 2 usage
expect 2 usage "$asi" "$data"
expect 2 "unknown option" "$asi" "$data" "$out" --bogus
expect 2 "--font needs a file" "$asi" "$data" "$out" --font
expect 2 "too many" "$asi" "$data" "$out" 320x224 extra

# --help names every script command, and fits a terminal of 80 columns.
if run --help >"$work/help" 2>&1; then
  for command in frame wait player health armour maxima money wanted weapon ammo key hud; do
    grep -q "^  $command " "$work/help" || fail "--help does not list '$command'"
  done
  # What a script writer cannot guess: where the money shows, and the wanted panel's blink.
  for text in "where the weapon icon was" 'blinks through "no stars"' "a '+' is refused"; do
    tr -s ' \n' ' ' <"$work/help" | grep -qF -- "$text" || fail "--help does not say '$text'"
  done
  # What happens to files already in the output folder.
  for text in "replaces or removes only those" "unless --force is given" "never written through"; do
    tr -s ' \n' ' ' <"$work/help" | grep -qF -- "$text" || fail "--help does not say '$text'"
  done
  long=$(awk 'length > 79' "$work/help")
  [ -z "$long" ] || fail "--help has lines wider than 79 columns: $long"
else
  fail "--help failed"
fi

# Bad sizes.
for size in 1280x720junk 1280 x720 0x0 +640x448 8000x720 640x5000 63x64 99999999999x64 ' 640x448'; do
  expect 1 "bad size" "$asi" "$data" "$out" "$size" --script "$script"
done

# The plug-in and the data folder.
expect 1 "does not exist" "$work/missing.asi" "$data" "$out"
expect 1 "does not exist" "$asi" "$work/missing" "$out"
: >"$work/file"
expect 1 "is not a folder" "$asi" "$work/file" "$out"
fresh_data
rm "$work/data/health.txd"
expect 1 "has no health.txd" "$asi" "$work/data" "$out"
fresh_data
head -c 300 "$data/misc.txd" >"$work/data/misc.txd"
expect 1 "is damaged" "$asi" "$work/data" "$out"
fresh_data
: >"$work/data/about.txd"
expect 1 "is damaged" "$asi" "$work/data" "$out"
fresh_data
rm "$work/data/wanted.txd"
mkdir "$work/data/wanted.txd"
expect 1 "is a folder" "$asi" "$work/data" "$out"
fresh_data
printf 'not a dictionary' >"$work/data/hud.txd"
expect 1 "is damaged" "$asi" "$work/data" "$out"

# The font.
expect 1 "font '$work/missing.ttf' does not exist" "$asi" "$data" "$out" --font "$work/missing.ttf"
expect 1 "is a folder" "$asi" "$data" "$out" --font "$work"
expect 1 "not a TrueType" "$asi" "$data" "$out" --font "$script"

# Scripts.
expect 1 "does not exist" "$asi" "$data" "$out" --script "$work/missing.txt"
expect 1 "is a folder" "$asi" "$data" "$out" --script "$work"
printf 'wait 10\n# no frame\n' >"$work/s1"
expect 1 "has no frame line" "$asi" "$data" "$out" --script "$work/s1"
: >"$work/s2"
expect 1 "has no frame line" "$asi" "$data" "$out" --script "$work/s2"
printf 'frame a\nwait 500abc\n' >"$work/s3"
expect 1 "line 2: wait needs milliseconds" "$asi" "$data" "$out" --script "$work/s3"
printf 'money 12junk\nframe a\n' >"$work/s4"
expect 1 "line 1: money needs a 32-bit number" "$asi" "$data" "$out" --script "$work/s4"
# A sign would read as a change; the amount is the new total, so '+' is refused.
printf 'money 0\nmoney +1000\nframe a\n' >"$work/smoney"
expect 1 "line 2: money takes the new total, not a change" "$asi" "$data" "$out" --script "$work/smoney"
printf 'frame a\rwait 1\r\rfly\r' >"$work/s5"
expect 1 "line 4: unknown command 'fly'" "$asi" "$data" "$out" --script "$work/s5"
printf 'frame a\r\nwait 1\r\nfly\r\n' >"$work/s6"
expect 1 "line 3: unknown command 'fly'" "$asi" "$data" "$out" --script "$work/s6"
printf 'fr\033[2Jame a\n' >"$work/s7"
expect 1 "unknown command 'fr\\x1B[2Jame'" "$asi" "$data" "$out" --script "$work/s7"
grep -q "$(printf '\033')" "$work/stderr" && fail "a control character was printed raw"
{ printf 'frame a\n'; head -c 20000000 /dev/zero | tr '\0' z; printf '\n'; } >"$work/s8"
expect 1 "line 2: unknown command 'zzz" "$asi" "$data" "$out" --script "$work/s8"
[ "$(wc -c <"$work/stderr")" -lt 300 ] || fail "a 20 MB command was echoed at length ($(wc -c <"$work/stderr") bytes)"
awk 'BEGIN { for (i = 0; i < 1001; ++i) print "frame f" i }' >"$work/s9"
expect 1 "at most 1000" "$asi" "$data" "$out" --script "$work/s9"

# The output folder: checked (and made) before the session.
expect 1 "cannot make the output folder" "$asi" "$data" "$work/file/out" --script "$script"
[ -s "$work/stdout" ] && fail "a session ran although the output folder could not be made"

# Warnings: Radar.ini values the plug-in will not use, and textures a dictionary lacks.
fresh_data
sed -e 's/^Radar\.Main\.X=.*/Radar.Main.X=40,6abc/' \
    -e 's/^Radar\.RingPlane\.Color\.Red=.*/Radar.RingPlane.Color.Red=300/' \
    -e 's/^Radar\.ZPosBar\.Bar\.Color\.Blue=.*/Radar.ZPosBar.Bar.Color.Blue=1.5/' \
    -e 's/^\[MAIN\]/[MAIN]\r\nRadar.Mian.Y=1\r\nRadar.Ring.Part1.X=40,0/' \
    "$data/Radar.ini" >"$work/data/Radar.ini"
cp "$data/wanted.txd" "$work/data/misc.txd"
expect 0 "warning:" "$asi" "$work/data" "$out/nested/folder" 320x224 --script "$script"
for warning in "Radar.Main.X=40,6abc is not a number" "Radar.RingPlane.Color.Red=300 is outside 0 to 255" \
    "Radar.ZPosBar.Bar.Color.Blue=1.5 is not a whole number" "reads no key 'Radar.Mian.Y'" \
    "Radar.Ring.Part1.X is given again; only line" "misc.txd has no texture 'ringh'" \
    "misc.txd has no texture 'phone'"; do
  grep "^warning: " "$work/stderr" | grep -qF -- "$warning" || fail "no warning '$warning'; stderr: $(cat "$work/stderr")"
done
[ "$(grep -c '^warning: ' "$work/stderr")" -eq 8 ] || fail "expected 8 warnings: $(cat "$work/stderr")"
[ -f "$out/nested/folder/frame-001.png" ] && [ -f "$out/nested/folder/contact-sheet.png" ] ||
  fail "the output folder was not made and filled"

# A Radar.ini with CR-only line ends or a UTF-8 mark reads as the plug-in reads
# it: no warning about a missing [MAIN] section or unknown keys.
for form in cr bom; do
  fresh_data
  if [ $form = cr ]; then
    tr -d '\n' <"$data/Radar.ini" >"$work/data/Radar.ini"
  else
    { printf '\357\273\277'; cat "$data/Radar.ini"; } >"$work/data/Radar.ini"
  fi
  printf 'frame one\n' >"$work/one.txt"
  expect 0 "" "$asi" "$work/data" "$out" 64x64 --script "$work/one.txt"
  grep -q '^warning: Radar.ini' "$work/stderr" && fail "a $form Radar.ini was misread: $(cat "$work/stderr")"
done

# A Radar.ini that is a folder or a FIFO: one warning, and the session runs on
# without it (nothing waits for a writer, nothing aborts).
for form in folder fifo; do
  fresh_data
  rm -f "$work/data/Radar.ini"
  if [ $form = folder ]; then mkdir "$work/data/Radar.ini"; else mkfifo "$work/data/Radar.ini"; fi
  printf 'frame one\n' >"$work/one.txt"
  expect 0 "" "$asi" "$work/data" "$out" 64x64 --script "$work/one.txt"
  [ "$(grep -c '^warning: Radar.ini' "$work/stderr")" -eq 1 ] || fail "a $form Radar.ini: $(cat "$work/stderr")"
  rm -rf "$work/data/Radar.ini"
done

# The output folder: the preview replaces or removes only files it wrote. A
# folder of the user's own frames, a frame that is a link to a file outside and
# a contact sheet of theirs: refused without --force, nothing touched; with
# --force only the names the run writes are replaced, and a link is replaced,
# never written through. The user's frames numbered above the run's stay.
printf 'frame one\n' >"$script"
for force in "" --force; do
  used=$out/used$force
  mkdir -p "$used"
  for name in frame-002.png frame-050.png frame-1234.png contact-sheet.png notes.txt; do echo mine >"$used/$name"; done
  echo precious >"$work/outside.png"
  ln -s "$work/outside.png" "$used/frame-001.png"
  if [ -z "$force" ]; then
    expect 1 "were not written by veldrane-preview; add --force" "$asi" "$data" "$used" 64x64 --script "$script"
    [ -L "$used/frame-001.png" ] || fail "a refused run removed the link"
    [ "$(cat "$used/contact-sheet.png")" = mine ] || fail "a refused run replaced the user's contact sheet"
    [ -e "$used/.veldrane-preview-files" ] && fail "a refused run wrote its record"
  else
    expect 0 "" "$asi" "$data" "$used" 64x64 --script "$script" --force
    [ -f "$used/frame-001.png" ] && [ ! -L "$used/frame-001.png" ] || fail "--force did not replace the link by a frame"
    [ "$(cat "$used/contact-sheet.png")" = mine ] && fail "--force did not write the contact sheet"
  fi
  [ "$(cat "$work/outside.png")" = precious ] || fail "a run ${force:+with $force }wrote through a link"
  for name in frame-002.png frame-050.png frame-1234.png notes.txt; do
    [ "$(cat "$used/$name" 2>/dev/null)" = mine ] || fail "a run ${force:+with $force }removed or replaced the user's $name"
  done
  grep -q "^removed" "$work/stdout" && fail "a run ${force:+with $force }removed files: $(cat "$work/stdout")"
done

# Run after run into one folder: the frames of the run before are replaced, the
# ones this run has no frame for go, and nothing else does; a record edited to
# name other files, or a frame the user made a link, does not extend that.
again=$out/again
printf 'frame one\nframe two\nframe three\n' >"$work/three.txt"
expect 0 "" "$asi" "$data" "$again" 64x64 --script "$work/three.txt"
echo mine >"$again/notes.txt"
echo precious >"$work/outside.png"
rm "$again/frame-003.png"
ln -s "$work/outside.png" "$again/frame-003.png"
printf 'notes.txt\n../outside.png\n' >>"$again/.veldrane-preview-files"
expect 0 "" "$asi" "$data" "$again" 64x64 --script "$script"
grep -q "^removed 1 frame left in " "$work/stdout" || fail "no word of the removed frame: $(cat "$work/stdout")"
grep -q "^kept frame-003.png in .*: it changed since veldrane-preview wrote it" "$work/stdout" ||
  fail "no word of the frame kept as the player's: $(cat "$work/stdout")"
[ -e "$again/frame-002.png" ] && fail "frame-002.png of the run before was kept"
[ -L "$again/frame-003.png" ] || fail "a link the user put in a frame's place went"
for name in frame-001.png contact-sheet.png notes.txt; do
  [ -f "$again/$name" ] || fail "$name went"
done
[ "$(cat "$work/outside.png")" = precious ] || fail "a run touched a linked frame's target"
ls -A "$again" | grep -q '\.new' && fail "a run left a temporary file: $(ls -A "$again")"

# Tall frames: the contact sheet keeps within its bounds.
awk 'BEGIN { for (i = 0; i < 5; ++i) print "frame f" i }' >"$work/tall"
expect 0 "" "$asi" "$data" "$out/tall" 64x4320 --script "$work/tall"
if [ -f "$out/tall/contact-sheet.png" ]; then
  set -- $(od -An -tu1 -j16 -N8 "$out/tall/contact-sheet.png")
  width=$(($1 * 16777216 + $2 * 65536 + $3 * 256 + $4))
  height=$(($5 * 16777216 + $6 * 65536 + $7 * 256 + $8))
  [ "$width" -le 4096 ] && [ "$height" -le 8192 ] || fail "the contact sheet is ${width}x${height}"
else
  fail "no contact sheet for tall frames"
fi

# A run stopped half way still removes its game folder.
printf 'wait 3600000\nframe never\n' >"$work/long"
$emulator "$tool" "$asi" "$data" "$out/long" 320x224 --script "$work/long" >/dev/null 2>&1 &
pid=$!
tries=0
while [ -z "$(ls -A "$work/tmp")" ] && [ "$tries" -lt 300 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
sleep 1
kill -TERM "$pid"
wait "$pid"
rc=$?
[ "$rc" -eq 143 ] || fail "a stopped run exited $rc, expected 143 (SIGTERM)"
if [ -n "$(ls -A "$work/tmp")" ]; then
  fail "a stopped run left $(ls -A "$work/tmp") behind"
fi

# The example scripts run with the shipped data, with nothing to warn about.
found=0
for example in "$examples"/*.txt; do
  [ -f "$example" ] || continue
  found=$((found + 1))
  name=$(basename "$example" .txt)
  run "$asi" "$data" "$out/$name" 320x224 --script "$example" >"$work/stdout" 2>"$work/stderr" ||
    fail "example $name failed: $(head -c 300 "$work/stderr")"
  [ -s "$work/stderr" ] && fail "example $name said: $(head -c 300 "$work/stderr")"
  [ -f "$out/$name/contact-sheet.png" ] || fail "example $name wrote no contact sheet"
done
[ "$found" -ge 3 ] || fail "expected at least 3 example scripts in $examples, found $found"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all veldrane-preview checks passed"
