#!/bin/sh
# Runs the layout editor's browser tests (editor.test.mjs, or the test file
# given) in Debian's chromium, or with BROWSER=firefox in Debian's firefox-esr;
# exit 77 (skipped) when that browser or its driver (tools/browser-setup.sh) is
# missing, exit 1 for that under CI (CI=true).
here=$(dirname "$0")
. "$here/../skip.sh"
file=${1:-editor.test.mjs}
# The file the simulator's read-back test reads: never one from an earlier run.
if [ "$file" = editor.test.mjs ] && [ -n "${OUT_DIR:-}" ]; then rm -f "$OUT_DIR/edited-Radar.ini"; fi
if [ "${BROWSER:-chromium}" = firefox ]; then
    program=/usr/bin/firefox-esr driver=puppeteer-core
else
    program=/usr/bin/chromium driver=playwright-core
fi
if [ ! -x "$program" ] || [ ! -d "$here/node_modules/$driver" ] || ! command -v node >/dev/null; then
    skip_for_setup "needs $program, node and tests/browser/node_modules/$driver (tools/browser-setup.sh)"
fi
cd "$here" && exec node --test "$file"
