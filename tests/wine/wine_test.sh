#!/usr/bin/env bash
# The shipped Veldrane.asi under Wine, in the stand-in gta_sa.exe.
#   wine_test.sh CASE STANDIN_DIR ASI DATA_DIR OUT_DIR [SIM_TRACE]
# CASE: frames | sizes | wrong-size | no-check | no-exe | process-end | stress | unicode-folder | log-links | widescreen | damaged | second-copy | older-copy | loader | editor-saved
# Exit 77 (reported as skipped) when build/wine/status is not "ok", saying why;
# under CI (CI=true), exit 1.
set -uo pipefail
case_name=$1 standin=${2:-} asi=${3:-} data=${4:-} out=${5:-} sim_trace=${6:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/skip.sh"

# Under Xvfb: waits for the message box, saves a screenshot, presses OK.
# Prints the caption and text the stand-in read back.
answer_message_box() {
    local dir=$1 shot=$2 pid
    (cd "$dir" && exec timeout 600 wine "$3" run 1000 >out.txt 2>err.txt) &
    pid=$!
    for _ in $(seq 600); do
        grep -q "^while the box is up" "$dir/out.txt" 2>/dev/null && break
        kill -0 $pid 2>/dev/null || break
        sleep 0.5
    done
    if grep -q "^while the box is up" "$dir/out.txt"; then
        sleep 1  # let the dialog finish painting
        local window
        window=$(xdotool search --name "Veldrane" 2>/dev/null | head -1)
        mkdir -p "$(dirname "$shot")"
        if [ -n "$window" ]; then
            import -window "$window" "$shot" 2>>"$dir/err-x.txt" || import -window root "$shot"
        else
            import -window root "$shot"
        fi
        [ -n "$window" ] && xdotool key --window "$window" Return 2>>"$dir/err-x.txt"
        for _ in $(seq 10); do kill -0 $pid 2>/dev/null && sleep 0.5; done
        if kill -0 $pid 2>/dev/null; then
            echo "xdotool did not close the box; the stand-in presses OK" >>"$dir/err-x.txt"
            touch "$dir/press-ok"
        fi
    fi
    wait $pid
    echo $? >"$dir/rc"
    # Wine's desktop process must not outlive this display.
    timeout 120 wineserver -w
}

if [ "$case_name" = answer-message-box ]; then  # inside xvfb-run, from the cases below
    answer_message_box "$2" "$3" "$4"
    exit 0
fi

# Every case copies from DATA_DIR and clears OUT_DIR/CASE: never with an argument
# missing, which would make them / and /CASE.
if [ ! -d "$standin" ] || [ ! -f "$asi" ] || [ ! -d "$data" ] || [ -z "$out" ]; then
    echo "usage: wine_test.sh CASE STANDIN_DIR ASI DATA_DIR OUT_DIR [SIM_TRACE]" >&2
    exit 2
fi

status_file=$root/build/wine/status
if [ ! -f "$status_file" ]; then
    skip_for_setup "the Wine runtime is not set up (tools/wine-setup.sh has not run)"
fi
status=$(cat "$status_file")
[ "$status" = ok ] || skip_for_setup "${status#skip: }"
export WINEPREFIX=$root/build/wine/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY

fail() { echo "FAIL: $*"; exit 1; }
data_dir_files=$data
work=$out/$case_name
rm -rf "$work" && mkdir -p "$work"

# A game folder: the stand-in under NAME (none: no gta_sa.exe), Veldrane.asi and
# the data folder, and the host's own MODELS\HUD.TXD.
game_folder() {
    local dir=$work/$1 exe=$2 name=${3:-gta_sa.exe}
    mkdir -p "$dir/Veldrane" "$dir/models"
    cp "$asi" "$dir/Veldrane.asi"
    cp -r "$data"/. "$dir/Veldrane/"
    cp "$data/misc.txd" "$dir/models/hud.txd"
    [ -n "$exe" ] && cp "$standin/$exe" "$dir/$name"
    echo "$dir"
}

# Runs the stand-in in DIR as NAME with ARGS; stdout in DIR/out.txt, stderr in DIR/err.txt.
run_standin() {
    local dir=$1 name=$2; shift 2
    (cd "$dir" && timeout "${limit:-600}" wine "$name" "$@" >out.txt 2>err.txt)
    echo $? >"$dir/rc"
}

expect_clean_end() {
    local dir=$1
    [ "$(cat "$dir/rc")" = 0 ] || { cat "$dir/out.txt" "$dir/err.txt"; fail "$dir: exit code $(cat "$dir/rc"), not 0"; }
    ! grep -q "fault" "$dir/err.txt" || fail "$dir: $(grep fault "$dir/err.txt")"
}

expect_all_patched() {
    local dir=$1 line
    line=$(grep -m1 "^patched:" "$dir/out.txt") || fail "$dir: the attach did not return"
    for site in 0x58AA2A=jmp 0x58EC28=jmp 0x58944D=jmp 0x58947B=jmp 0x5BD765=call; do
        [[ $line == *"$site:plug-in"* ]] || fail "$dir: $site:plug-in missing from: $line"
    done
    # The HUD dictionary is redirected to Veldrane\hud.txd; without that file the
    # host's own path may stay.
    if [ -f "$dir/Veldrane/hud.txd" ]; then
        [[ $line == *'0x5BA860="Veldrane\hud.txd"'* ]] || fail "$dir: the HUD dictionary path was not redirected: $line"
    else
        [[ $line != *0x5BA860* ]] || fail "$dir: without Veldrane\hud.txd the game's HUD dictionary path changed: $line"
    fi
    echo "$dir: $line"
}

case $case_name in
frames)
    dir=$(game_folder game gta_sa.exe)
    run_standin "$dir" gta_sa.exe session trace.txt
    expect_clean_end "$dir"
    cat "$dir/out.txt"
    ${VELDRANE_EMULATOR:-} "$sim_trace" "$asi" "$data" "$dir/trace.txt" "$work/simulator-trace.txt" ||
        fail "the labelled frames under Wine differ from the simulator's (traces in $work)"
    ;;
sizes)
    # Both accepted executables; each run ends the process while the workers run.
    for exe in gta_sa.exe gta_sa-compact.exe; do
        dir=$(game_folder "$exe" "$exe" gta_sa.exe)
        # A HUD dictionary of the plug-in's own in one of them, which start-up must redirect to.
        [ $exe = gta_sa.exe ] && cp "$data/misc.txd" "$dir/Veldrane/hud.txd"
        run_standin "$dir" gta_sa.exe run 1500
        expect_clean_end "$dir"
        expect_all_patched "$dir"
        grep -q "^ending the process" "$dir/out.txt" || fail "$dir: the stand-in did not reach its end"
    done
    ;;
process-end)
    # FreeLibrary while the workers run: the detach with their threads alive
    # suspends every one; then the process ends under them.
    dir=$(game_folder process-end gta_sa.exe)
    run_standin "$dir" gta_sa.exe unload 1500
    expect_clean_end "$dir"
    line=$(grep -m1 "^after the detach" "$dir/out.txt") || fail "no report after the detach"
    echo "$line"
    [[ $line =~ ^after\ the\ detach,\ ([0-9]+)\ threads.*\ 0\ running ]] || fail "a worker still runs after the detach"
    [ "${BASH_REMATCH[1]}" -ge 7 ] || fail "fewer than the seven workers were found"
    ;;
no-check)
    dir=$(game_folder no-check standin.exe standin.exe)
    printf '[MAIN]\r\nChechExeVersion=0\r\n' >"$dir/Veldrane/Main.ini"
    run_standin "$dir" standin.exe run 1000
    expect_clean_end "$dir"
    expect_all_patched "$dir"
    ;;
wrong-size|no-exe)
    if [ $case_name = wrong-size ]; then
        dir=$(game_folder wrong-size standin.exe gta_sa.exe) name=gta_sa.exe
    else
        dir=$(game_folder no-exe standin.exe standin.exe) name=standin.exe
    fi
    # Wine's desktop process belongs to the display it started on: start afresh on this one.
    timeout 120 wineserver -w
    shot=$root/build/wine/screenshots/$([ $case_name = wrong-size ] && echo wrong-version || echo other-exe)-message.png
    rm -f "$shot"
    xvfb-run -a -s "-screen 0 1024x768x24" "$0" answer-message-box "$dir" "$shot" "$name" ||
        fail "xvfb-run failed"
    cat "$dir/out.txt"
    expect_clean_end "$dir"
    ! grep -q "^attached" "$dir/out.txt" || fail "the attach returned: the plug-in did not end the process"
    # The image's TLS callback reports at the process's end what had been patched.
    if grep -q "^at exit" "$dir/out.txt"; then
        grep -qxF "at exit, patched: nothing" "$dir/out.txt" || fail "the attach patched the host before it ended"
    else
        echo "note: the loader ran no TLS callback at the end; nothing-patched checked only while a box was up"
    fi
    if [ $case_name = wrong-size ]; then
        grep -qxF 'message box caption: [SA] Veldrane. ERROR !' "$dir/out.txt" || fail "wrong or no caption"
        text='Sorry, but this version of gta_sa.exe is not supported .\rTry to turn of `ChechExeVersion` param in the ini file .\r Supported versions : \r  - 1.0us (14383616 bytes) \r  - 1.0us compact (5189632 bytes) \r\r   Veldrane HUD plug-in\r   Help and updates: see Veldrane\README.txt'
        grep -qxF "message box text: $text" "$dir/out.txt" || fail "wrong or no message text"
        grep -qxF "while the box is up, patched: nothing" "$dir/out.txt" || fail "the attach patched the host"
        [ -s "$shot" ] || fail "no screenshot of the message box"
        echo "screenshot: $shot"
    else
        # No gta_sa.exe in the folder: the check measures the executable that
        # runs, here standin.exe itself, which is no 1.0 US build.
        grep -qxF 'message box caption: [SA] Veldrane. ERROR !' "$dir/out.txt" || fail "wrong or no caption"
        text='Sorry, but this version of gta_sa.exe is not supported .\rTry to turn of `ChechExeVersion` param in the ini file .\r Supported versions : \r  - 1.0us (14383616 bytes) \r  - 1.0us compact (5189632 bytes) \r\r   Veldrane HUD plug-in\r   Help and updates: see Veldrane\README.txt'
        grep -qxF "message box text: $text" "$dir/out.txt" || fail "wrong or no message text (expected: $text)"
        grep -qxF "while the box is up, patched: nothing" "$dir/out.txt" || fail "the attach patched the host"
        windows_dir=$(winepath -w "$dir" 2>/dev/null)
        tr -d '\r' <"$dir/Veldrane/Veldrane.log" | grep -qxF "host check: not a supported build: standin.exe in $windows_dir, $(stat -c %s "$dir/standin.exe") bytes" ||
            fail "the log does not name the running standin.exe as the executable checked"
        [ -s "$shot" ] || fail "no screenshot of the message box"
        echo "screenshot: $shot"
        # The 1.0 US executable under another name, still with no gta_sa.exe: it runs.
        dir=$(game_folder renamed-exe gta_sa.exe game.exe)
        run_standin "$dir" game.exe run 1000
        expect_clean_end "$dir"
        expect_all_patched "$dir"
        windows_dir=$(winepath -w "$dir" 2>/dev/null)
        tr -d '\r' <"$dir/Veldrane/Veldrane.log" | grep -qxF "host check: 1.0 US, accepted: game.exe in $windows_dir, 14383616 bytes" ||
            fail "the renamed 1.0 US executable was not the one checked and accepted"
    fi
    ;;
unicode-folder)
    # Game folders named outside the ANSI code page (1252 in this locale). The
    # stand-in starts from each; both INI files must be read, and the log must
    # name them in UTF-8.
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    for name in "Игры/GTA San Andreas" "游戏"; do
        dir=$(game_folder "$name" gta_sa.exe)
        printf '; Main.ini\r\n[MAIN]\r\nShowAboutAtStart=0\r\n' >"$dir/Veldrane/Main.ini"
        printf '; Radar.ini\r\n[MAIN]\r\nRadar.Move.X=3\r\n' >"$dir/Veldrane/Radar.ini"
        run_standin "$dir" gta_sa.exe run 1500
        expect_clean_end "$dir"
        expect_all_patched "$dir"
        windows_dir=$(winepath -w "$dir" 2>/dev/null)
        log=$dir/Veldrane/Veldrane.log
        [ -f "$log" ] || fail "$dir: no log"
        tr -d '\r' <"$log" >"$dir/log.txt"
        for line in "Main.ini read from $windows_dir\\Veldrane\\Main.ini" \
                    "Main.ini ShowAboutAtStart = 0 (file)" \
                    "host running $windows_dir\\gta_sa.exe" \
                    "host check: 1.0 US, accepted: gta_sa.exe in $windows_dir, 14383616 bytes" \
                    "Radar.ini read from $windows_dir\\Veldrane\\Radar.ini" \
                    "Radar.ini Radar.Move.X = 3 (file)"; do
            grep -qxF "$line" "$dir/log.txt" || { cat "$dir/log.txt"; fail "$dir: no line: $line"; }
        done
        echo "$dir: both INI files read; $(grep -m1 '^Main.ini read from' "$dir/log.txt")"
    done
    ;;
log-links)
    # Veldrane.log as a link to a file outside the game folder, as a link to
    # nothing, as a second name of another file, and read-only: the plug-in must
    # neither write nor empty the other file, nor make the missing one, nor
    # write the read-only log (Wine run as root would let it), and the game runs.
    # Windows tells a link by its reparse tag; Wine shows a symbolic link as the
    # file it leads to, so here the log is written through one that leads to a
    # file (docs/windows-vs-wine.md; the simulator's LogFile test holds Windows).
    outside=$work/outside
    mkdir -p "$outside"
    for kind in symbolic dangling hard readonly plain; do
        dir=$(game_folder "$kind" gta_sa.exe)
        printf 'not the log\n' >"$outside/$kind.txt"
        case $kind in
        symbolic) ln -s "$outside/$kind.txt" "$dir/Veldrane/Veldrane.log" ;;
        dangling) rm -f "$outside/$kind.txt"; ln -s "$outside/$kind.txt" "$dir/Veldrane/Veldrane.log" ;;
        hard) ln "$outside/$kind.txt" "$dir/Veldrane/Veldrane.log" ;;
        readonly) printf 'an old log\n' >"$dir/Veldrane/Veldrane.log"; chmod 444 "$dir/Veldrane/Veldrane.log" ;;
        plain) printf 'an old log\n' >"$dir/Veldrane/Veldrane.log" ;;
        esac
        WINEDEBUG=-all,+debugstr run_standin "$dir" gta_sa.exe run 1000
        expect_clean_end "$dir"
        expect_all_patched "$dir"
        case $kind in
        dangling)
            [ ! -e "$outside/$kind.txt" ] || fail "$kind: the link's missing target was made"
            [ -L "$dir/Veldrane/Veldrane.log" ] || fail "$kind: the link itself was replaced" ;;
        readonly)
            [ "$(cat "$dir/Veldrane/Veldrane.log")" = "an old log" ] || fail "readonly: the read-only log was written"
            # Windows refuses the open itself, so only here is the plug-in's own look at the attribute reached.
            grep -q "Veldrane.log is not written: it is read-only" "$dir/err.txt" ||
                fail "readonly: Wine refused the open: the plug-in's check of the attribute is no longer reached: the test must change" ;;
        plain)
            grep -q '^Veldrane 1' "$dir/Veldrane/Veldrane.log" || fail "plain: the log was not written"
            ! grep -q 'an old log' "$dir/Veldrane/Veldrane.log" || fail "plain: the old log was not emptied" ;;
        symbolic)
            grep -q '^Veldrane 1' "$outside/$kind.txt" || fail "symbolic: Wine no longer shows the link as its target: the test must change" ;;
        *)
            [ "$(cat "$outside/$kind.txt")" = "not the log" ] || fail "$kind: the other file was changed: $(head -c 200 "$outside/$kind.txt")" ;;
        esac
        # The reason goes to the debugger's output, which Wine prints with +debugstr.
        if [ $kind != plain ] && [ $kind != symbolic ]; then
            grep -q "Veldrane.log is not written" "$dir/err.txt" ||
                fail "$kind: no debug string gives the reason (err.txt: $(head -c 300 "$dir/err.txt"))"
        fi
        echo "$kind: $(grep -m1 -o 'Veldrane.log is not written[^\\]*' "$dir/err.txt" || echo 'log written')"
    done
    ;;
widescreen)
    # Beside a stand-in for each version of the widescreen fix (its factors live in
    # the stand-in's own image here): the log names each change, and the black
    # ring keeps the shipped margins around the radar the host draws, scaled
    # with it (18 of 94 units across, 15,25 of 76 up and down), within a pixel.
    for version in old new; do
        dir=$(game_folder "widescreen-$version" gta_sa.exe)
        printf 'widescreen %s\nframe first\nwait 7000\nframe beside the fix\n' "$version" >"$dir/script.txt"
        run_standin "$dir" gta_sa.exe session trace.txt script.txt
        expect_clean_end "$dir"
        log=$dir/Veldrane/Veldrane.log
        if [ $version = old ]; then
            grep -q "^code 58A793: multiplier now points into .*: another plug-in scales the radar across by 0,8036" "$log" ||
                fail "$version: the log does not name the redirected multiplier"
        else
            grep -q "^host 859520: shared factor changed: .* across by 0,75" "$log" ||
                fail "$version: the log does not name the changed shared factor"
            grep -q "^code 5834C2: Veldrane's value now 100,7143 (was 94)" "$log" ||
                fail "$version: the log does not name the radar width written into Veldrane's cell"
        fi
        grep -q "^black ring follows the radar" "$log" || fail "$version: the black ring did not follow the radar"
        awk '/^frame beside the fix/ { on = 1; next } /^frame / { on = 0 }
             on && $1 == "sprite" && $2 ~ /:ring$/ { l = $3; b = $4; r = $5; t = $6; ring = 1 }
             on && $1 == "radar" { rl = $2; rt = $3; rr = $4; rb = $5; radar = 1 }
             function off(a, b) { d = a - b; return d < 0 ? -d : d }
             END {
                 if (!ring || !radar) { print "no ring or no radar in the frame"; exit 1 }
                 across = 18 / 94 * (rr - rl); up = 15.25 / 76 * (rb - rt)
                 printf "radar %s %s %s %s, ring %s %s %s %s\n", rl, rt, rr, rb, l, t, r, b
                 if (off(rl - l, across) > 1 || off(r - rr, across) > 1 || off(rt - t, up) > 1 || off(b - rb, up) > 1) exit 1
             }' "$dir/trace.txt" || fail "$version: the black ring does not keep its margins around the radar"
        grep -E "^(code 5834|code 58A793|host 8595|black ring)" "$log"
    done
    ;;
damaged)
    # Damaged dictionaries, which the game's loader would end the game on: a
    # cut-short hud.txd, an empty health.txd, a text file as wanted.txd, and
    # first textures whose own headers are wrong: a picture level of 0x7FFFFFF0
    # bytes in weapon.txd, 0 pixels wide in about.txd, made for Direct3D 8 in
    # misc.txd. The stand-in's host loads its HUD dictionary from the path the
    # plug-in left.
    dir=$(game_folder damaged gta_sa.exe)
    head -c 500 "$data/misc.txd" >"$dir/Veldrane/hud.txd"
    : >"$dir/Veldrane/health.txd"
    printf '[MAIN]\r\n; a text file under the name of a dictionary\r\n' >"$dir/Veldrane/wanted.txd"
    # overwrite FILE OFFSET BYTES: the first texture's struct body starts at byte 52.
    overwrite() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
    overwrite "$dir/Veldrane/weapon.txd" $((52 + 88)) '\xF0\xFF\xFF\x7F'
    overwrite "$dir/Veldrane/about.txd" $((52 + 80)) '\x00\x00'
    overwrite "$dir/Veldrane/misc.txd" 52 '\x08\x00\x00\x00'
    run_standin "$dir" gta_sa.exe hud-run 2500
    cat "$dir/out.txt"
    expect_clean_end "$dir"
    line=$(grep -m1 "^patched:" "$dir/out.txt") || fail "the attach did not return"
    [[ $line != *0x5BA860* ]] || fail "the HUD dictionary path was redirected to a damaged hud.txd: $line"
    grep -qxF 'the host'"'"'s HUD dictionary loaded from MODELS\HUD.TXD' "$dir/out.txt" ||
        fail "the host did not load its own HUD dictionary"
    log=$dir/Veldrane/Veldrane.log
    for expected in \
        'dictionary Veldrane\hud.txd damaged: it is cut short (its header counts ' \
        'dictionary Veldrane\health.txd damaged: it is empty (0 bytes): skipped, its pictures stay empty' \
        'dictionary Veldrane\wanted.txd damaged: it is not a texture dictionary: skipped, its pictures stay empty' \
        'dictionary Veldrane\weapon.txd damaged: its texture 1 gives a picture level 2147483632 bytes, not the size of its picture: skipped' \
        'dictionary Veldrane\about.txd damaged: its texture 1 has no pixels (0 x ' \
        'dictionary Veldrane\misc.txd damaged: its texture 1 is made for platform 8, not for Direct3D 9 (9), the only one the game loads: skipped' \
        'dictionary Veldrane\armour.txd loaded'; do
        grep -qF "$expected" "$log" || { cat "$log"; fail "no log line: $expected"; }
    done
    ;;
second-copy)
    # Another copy in scripts\, loaded after the first: this same build, and an
    # older release with another layout (Veldrane-0.9.0.asi, built beside
    # Veldrane.asi for this test). It must leave the first one's hooks as they
    # are, start nothing, and the first copy's log names it and its version.
    other=$(dirname "$asi")/Veldrane-0.9.0.asi
    [ -f "$other" ] || fail "$other is missing (build the dll preset)"
    for kind in same other; do
        dir=$(game_folder "second-copy-$kind" gta_sa.exe)
        mkdir -p "$dir/scripts"
        if [ $kind = same ]; then cp "$asi" "$dir/scripts/Veldrane.asi"; else cp "$other" "$dir/scripts/Veldrane.asi"; fi
        run_standin "$dir" gta_sa.exe copies 2500
        cat "$dir/out.txt"
        expect_clean_end "$dir"
        grep -qx "second copy loaded" "$dir/out.txt" || fail "$kind: Wine did not load the second copy as a module of its own"
        expect_all_patched "$dir"
        [ "$(grep -m2 '^patched:' "$dir/out.txt" | sort -u | wc -l)" = 1 ] || fail "$kind: the second copy changed what is patched"
        log=$dir/Veldrane/Veldrane.log
        version=$(sed -n '1s/^Veldrane \([^,]*\), started.*/\1/p' "$log" | tr -d '\r')
        [ -n "$version" ] || { cat "$log"; fail "$kind: the log does not start with the first copy's version"; }
        [ $kind = same ] && theirs=$version || theirs=0.9.0
        grep -q "^another copy of Veldrane stood down (patched nothing, started no thread): version \"$theirs\" from .*\\\\scripts\\\\Veldrane.asi" "$log" ||
            { cat "$log"; fail "$kind: the first copy's log does not name the second and its version"; }
        grep -q "^this copy runs: version \"$version\" from .*\\\\Veldrane.asi; keep only one copy" "$log" ||
            { cat "$log"; fail "$kind: the first copy's log does not name itself"; }
        [ "$(grep -c '^start-up done' "$log")" = 1 ] || fail "$kind: the log does not hold exactly one start-up"
        grep -E '^(another copy|this copy)' "$log"
    done
    ;;
older-copy)
    # The real 1.0.0 (Veldrane-1.0.0.asi, built from this repository's history)
    # beside this build, each order once: 1.0.0 as Veldrane.asi with this build
    # in scripts\, then the other way round. 1.0.0 cannot see another copy and
    # points the game at Veldrane\hud.txd, which the release does not ship: the
    # host must still load its HUD dictionary, and this build's log name 1.0.0.
    older=$(dirname "$asi")/Veldrane-1.0.0.asi
    [ -f "$older" ] || fail "$older is missing: the dll build makes it from commit 7acaa40 (it needs git and a full clone)"
    for order in older-first older-second; do
        dir=$(game_folder "$order" gta_sa.exe)
        mkdir -p "$dir/scripts"
        if [ $order = older-first ]; then
            cp "$older" "$dir/Veldrane.asi"
            cp "$asi" "$dir/scripts/Veldrane.asi"
            theirs="\\\\$order\\\\Veldrane.asi" ours="\\\\$order\\\\scripts\\\\Veldrane.asi"
        else
            cp "$older" "$dir/scripts/Veldrane.asi"
            theirs="\\\\$order\\\\scripts\\\\Veldrane.asi" ours="\\\\$order\\\\Veldrane.asi"
        fi
        run_standin "$dir" gta_sa.exe copies 2500
        cat "$dir/out.txt"
        expect_clean_end "$dir"
        grep -qx "second copy loaded" "$dir/out.txt" || fail "$order: Wine did not load the second copy as a module of its own"
        grep -qxF 'the host'"'"'s HUD dictionary loaded from MODELS\HUD.TXD' "$dir/out.txt" ||
            fail "$order: the host did not load its own HUD dictionary"
        log=$dir/Veldrane/Veldrane.log
        [ -f "$log" ] || fail "$order: this build wrote no log"
        tr -d '\r' <"$log" >"$dir/log.txt"
        for expected in \
            "^an older copy of Veldrane runs (a release before 1\.1\.0, which cannot see other copies): .*$theirs\$" \
            "^dictionary Veldrane\\\\hud\.txd missing: the older copy points the game at it, and the game would wait for it for ever: the game's own HUD dictionary is put back\$" \
            "^remove the older copy: .*$theirs\$"; do
            grep -q "$expected" "$dir/log.txt" || { cat "$dir/log.txt"; fail "$order: no log line matching: $expected"; }
        done
        if [ $order = older-first ]; then
            grep -q "^this copy stands down (patched only the HUD dictionary's path, started no thread): version \"[0-9.]*\" from .*$ours\$" "$dir/log.txt" ||
                { cat "$dir/log.txt"; fail "$order: this build's log does not say that it stood down"; }
        else
            grep -qx "it was loaded after this copy and took over the HUD: this copy's threads are stopped, so that the two do not fight over it" "$dir/log.txt" ||
                { cat "$dir/log.txt"; fail "$order: this build's log does not say that 1.0.0 took over"; }
        fi
        grep -E '^(an older|this copy|it was|remove)' "$dir/log.txt"
    done
    ;;
loader)
    # The stand-in's ASI loader (Ultimate ASI Loader's order and ways) with
    # Veldrane wherever a player puts it: the copy loaded first runs, from its
    # data folder (beside it, else the game's), writes its log there, and the
    # game loads its HUD dictionary and the six others from the paths it was
    # handed once the loader has set the current directory back.
    #   name | copies of Veldrane.asi | data folder | what the log says of it (beside or the game's)
    while IFS='|' read -r name copies data where; do
        for way in vorbisFile dinput8 vorbisFile-dllmain; do
            dir=$work/$name-$way
            mkdir -p "$dir/models" "$dir/$data"
            cp "$standin/gta_sa.exe" "$dir/gta_sa.exe"
            cp "$data_dir_files/misc.txd" "$dir/models/hud.txd"
            cp -r "$data_dir_files"/. "$dir/$data/"
            cp "$data_dir_files/misc.txd" "$dir/$data/hud.txd"
            for copy in $copies; do mkdir -p "$dir/$(dirname "$copy")"; cp "$asi" "$dir/$copy"; done
            (cd "$dir" && STANDIN_ASI_LOADER=$way timeout 600 wine gta_sa.exe hud-run 2500 >out.txt 2>err.txt)
            echo $? >"$dir/rc"
            expect_clean_end "$dir"
            wdir=$(winepath -w "$dir" 2>/dev/null)
            [ "$(grep -c '^loader: .* loaded (current directory' "$dir/out.txt")" = "$(echo $copies | wc -w)" ] ||
                { cat "$dir/out.txt"; fail "$name, $way: the loader did not load every copy"; }
            first=$(sed -n 's/^loader: \(.*\) loaded (current directory .*/\1/p' "$dir/out.txt" | head -1)
            runs_folder=${first%\\*}
            grep -qxF "loader: $first loaded (current directory $runs_folder)" "$dir/out.txt" ||
                fail "$name, $way: the first copy did not load with the current directory at its folder"
            data_win=${data//\//\\}
            game_path=$data_win
            line=$(grep -m1 "^patched:" "$dir/out.txt") || fail "$name, $way: the attach did not return"
            for site in 0x58AA2A=jmp 0x58EC28=jmp 0x58944D=jmp 0x58947B=jmp 0x5BD765=call; do
                [[ $line == *"$site:plug-in"* ]] || fail "$name, $way: $site is not the first copy's: $line"
            done
            [[ $line == *"0x5BA860=\"$game_path\\hud.txd\""* ]] || fail "$name, $way: the HUD dictionary path is not $game_path\\hud.txd: $line"
            grep -qxF "the host's HUD dictionary loaded from $game_path\\hud.txd" "$dir/out.txt" ||
                fail "$name, $way: the game did not load its HUD dictionary from $game_path\\hud.txd"
            log=$dir/$data/Veldrane.log
            [ -f "$log" ] || { cat "$dir/out.txt" "$dir/err.txt"; fail "$name, $way: no log in $data"; }
            tr -d '\r' <"$log" >"$dir/log.txt"
            if [ "$where" = beside ]; then
                expected="data folder $wdir\\$data_win, beside $first"
            else
                expected="data folder $wdir\\$data_win, the game's (none beside $first)"
            fi
            for want in "$expected" "host check: 1.0 US, accepted: gta_sa.exe in $wdir, 14383616 bytes" "start-up done"; do
                grep -qxF "$want" "$dir/log.txt" || { cat "$dir/log.txt"; fail "$name, $way: no line: $want"; }
            done
            for other in $(sed -n 's/^loader: \(.*\) loaded (current directory .*/\1/p' "$dir/out.txt" | tail -n +2); do
                grep -q "^another copy of Veldrane stood down (patched nothing, started no thread): version \"[^\"]*\" from ${other//\\/\\\\}\$" "$dir/log.txt" ||
                    { cat "$dir/log.txt"; fail "$name, $way: the log does not name the copy $other"; }
                grep -q "^this copy runs: version \"[^\"]*\" from ${first//\\/\\\\}; keep only one copy\$" "$dir/log.txt" ||
                    { cat "$dir/log.txt"; fail "$name, $way: the log does not name the copy that runs"; }
            done
            echo "$name, $way: $(grep -m1 '^data folder' "$dir/log.txt")"
            grep -E '^(another copy|this copy)' "$dir/log.txt" || true
        done
    done <<'CASES'
root|Veldrane.asi|Veldrane|beside
scripts-beside|scripts/Veldrane.asi|scripts/Veldrane|beside
scripts-game|scripts/Veldrane.asi|Veldrane|game
plugins-beside|plugins/Veldrane.asi|plugins/Veldrane|beside
plugins-game|plugins/Veldrane.asi|Veldrane|game
subfolder-beside|scripts/Veldrane/Veldrane.asi|scripts/Veldrane/Veldrane|beside
subfolder-game|scripts/Veldrane/Veldrane.asi|Veldrane|game
root-and-scripts|Veldrane.asi scripts/Veldrane.asi|Veldrane|beside
two-names|scripts/Veldrane.asi scripts/VeldraneHUD.asi|scripts/Veldrane|beside
CASES
    # Veldrane in a folder whose path is longer than MAX_PATH, which Wine lets
    # the loader make the current directory: the plug-in cannot tell where it
    # lies, reads the game's data folder, checks the game's executable by its
    # whole path, and the game loads every dictionary. (That a path handed to
    # the game never passes its 260-byte buffer is shown in the simulator: here
    # the game folder's own long path leaves no room for such a case.)
    deep=scripts/$(printf 'd%.0s' $(seq 240))
    dir=$work/deep
    mkdir -p "$dir/models" "$dir/Veldrane" "$dir/$deep"
    cp "$standin/gta_sa.exe" "$dir/gta_sa.exe"
    cp "$data_dir_files/misc.txd" "$dir/models/hud.txd"
    cp -r "$data_dir_files"/. "$dir/Veldrane/"
    cp "$data_dir_files/misc.txd" "$dir/Veldrane/hud.txd"
    cp "$asi" "$dir/$deep/Veldrane.asi"
    (cd "$dir" && STANDIN_ASI_LOADER=vorbisFile timeout 600 wine gta_sa.exe hud-run 1500 >out.txt 2>err.txt)
    echo $? >"$dir/rc"
    expect_clean_end "$dir"
    expect_all_patched "$dir"
    grep -qxF 'the host'"'"'s HUD dictionary loaded from Veldrane\hud.txd' "$dir/out.txt" ||
        { cat "$dir/out.txt"; fail "deep: the game did not load the HUD dictionary it was pointed at"; }
    tr -d '\r' <"$dir/Veldrane/Veldrane.log" >"$dir/log.txt" || fail "deep: no log in the game's data folder"
    wdir=$(winepath -w "$dir" 2>/dev/null)
    for want in "data folder $wdir\\Veldrane, the game's (where Veldrane.asi lies is too long to tell)" \
                "host check: 1.0 US, accepted: gta_sa.exe in $wdir, 14383616 bytes" "dictionary Veldrane\\about.txd loaded"; do
        grep -qxF "$want" "$dir/log.txt" || { cat "$dir/log.txt"; fail "deep: no line: $want"; }
    done
    echo "deep: $(grep -m1 '^data folder' "$dir/log.txt")"
    ;;
editor-saved)
    # The Radar.ini the layout editor saved in the browser test, read by the
    # shipped DLL: the log gives exactly the values set in the page (the ring
    # plane nudged, its width typed as 50.5, its colour orange, the whole radar
    # moved 20 to the right).
    saved=${VELDRANE_EDITOR_SAVED:-}
    [ -f "$saved" ] || skip_for_setup "no file saved by the browser test ($saved)"
    dir=$(game_folder editor-saved gta_sa.exe)
    cp "$saved" "$dir/Veldrane/Radar.ini"
    run_standin "$dir" gta_sa.exe run 1000
    expect_clean_end "$dir"
    expect_all_patched "$dir"
    tr -d '\r' <"$dir/Veldrane/Veldrane.log" >"$dir/log.txt"
    for line in "Radar.ini Radar.RingPlane.X = 61 " "Radar.ini Radar.RingPlane.Y = 114 " \
                "Radar.ini Radar.RingPlane.X-scale = 50,5 " "Radar.ini Radar.Main.X = 60 " \
                "Radar.ini Radar.RingPlane.Color.Red = 255 (file)" "Radar.ini Radar.RingPlane.Color.Green = 128 (file)" \
                "Radar.ini Radar.RingPlane.Color.Blue = 0 (file)" "Radar.ini Radar.RingPlane.Color.Alpha = 255 (file)"; do
        grep -qF -- "$line" "$dir/log.txt" || { cat "$dir/log.txt"; fail "no log line starting: $line"; }
    done
    grep -E "^Radar.ini Radar.(RingPlane|Main.X )" "$dir/log.txt"
    ;;
stress)
    dir=$(game_folder stress gta_sa.exe)
    printf '[MAIN]\r\nShowAboutAtStart=1\r\n' >"$dir/Veldrane/Main.ini"
    seconds=${VELDRANE_STRESS_SECONDS:-30}
    limit=$((seconds + 300)) run_standin "$dir" gta_sa.exe stress "$seconds"
    cat "$dir/out.txt"
    expect_clean_end "$dir"
    # The log's producers and its one writer ran on Windows's threads all along: every
    # line whole, each start, hook and look once (as tests/e2e/stress_log.cpp checks).
    problems=$(awk '
        { if (sub(/\r$/, "") == 0) print "a torn line: " $0; else if ($0 ~ /[^ -~]/) print "a line not printable: " $0; seen[$0]++ }
        /^(Veldrane |data folder |Main\.ini |Radar\.ini |host |code |dictionary |dictionaries: |start-up done|thread |hook |other plug-ins changed nothing|black ring )/ { next }
        { print "a line no one writes, or a torn one: " $0 }
        END {
            n = split("start-up done|thread RingSegmentThread started|thread MoneyThread started|thread VitalsThread started|thread DamageThread started|thread WantedThread started|thread WeaponThread started|thread HudStateThread started|thread AboutThread started|hook StatusDrawHook first entered from 58AA2A|hook TextureLoadHook first entered from 5BD765|other plug-ins changed nothing|other plug-ins changed nothing since", once, "|")
            for (i = 1; i <= n; i++) if (seen[once[i]] != 1) print "\"" once[i] "\" written " seen[once[i]] + 0 " times"
            for (line in seen) if (line ~ /^(thread PhoneThread|hook Ammo)/ && seen[line] > 1) print "\"" line "\" written " seen[line] " times"
        }' "$dir/Veldrane/Veldrane.log")
    [ -z "$problems" ] || fail "$dir: the log: $problems"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
