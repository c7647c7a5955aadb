#!/usr/bin/env bash
# Sets up Wine as a second Windows runtime for the tests, as root and without prompts,
# skipping every step that is already done:
#   - qemu-i386 from Debian's next release (qemu 10, statically linked), unpacked into the
#     build folder: this release's qemu-user cannot host Wine ("failed to map the shared
#     user data"). Nothing else from that release is installed;
#   - binfmt_misc: i386 ELF programs run through that qemu-i386 (flags OCF);
#   - Debian's wine and wine32 (the i386 architecture is added to dpkg for them), xvfb,
#     xdotool and imagemagick (the message box test);
#   - a Wine prefix in the build folder.
# The last line on stdout, and the file build/wine/status, say "ok" or "skip: REASON".
# A step that cannot be done leaves the status "skip: ..." and exits 0, so the Wine tests
# report themselves skipped and the rest of the suite still runs.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/wine
mkdir -p "$out"
status_file=$out/status
log=$out/setup.log
: >"$log"
# Until the end is reached, a run that breaks off leaves the tests skipped, not trusting an old "ok".
echo "skip: tools/wine-setup.sh did not finish (see $log)" >"$status_file"

skip() {
    echo "skip: $*" >"$status_file"
    echo "wine-setup: skip: $*"
    exit 0
}
run() { "$@" >>"$log" 2>&1; }
step() { echo "[$(date -u +%T), ${SECONDS}s] $*" >>"$log"; }

export DEBIAN_FRONTEND=noninteractive
[ "$(id -u)" = 0 ] || skip "not root: cannot install packages or register binfmt_misc"

# 1. qemu-i386 of the next release, fetched with apt-get download through a private apt
# configuration (its own source list, lists and cache under the build folder), so the
# machine's own apt state is never touched. The mirror is the one this machine's apt uses.
qemu=$out/qemu/usr/bin/qemu-i386
if [ ! -x "$qemu" ]; then
    step "fetching the next release's qemu-user"
    mirror=$(sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
             tr ' ' '\n' | grep -v -- '-security' | grep -m1 .)
    [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $3 !~ /security/ { print $2; exit }' \
                                  /etc/apt/sources.list 2>/dev/null)
    [ -n "$mirror" ] || skip "no Debian mirror found in this machine's apt sources"
    apt_dir=$out/apt
    rm -rf "$apt_dir" && mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
    cat >"$apt_dir/trixie.sources" <<EOF
Types: deb
URIs: $mirror
Suites: trixie
Components: main
Architectures: amd64
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/parts"
              -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "Debug::NoLocking=1"
              -o "APT::Sandbox::User=root")
    cp "$apt_dir/trixie.sources" "$apt_dir/parts/"
    run apt-get "${apt_opts[@]}" update || skip "apt-get update of the next release's list failed (see $log)"
    (cd "$apt_dir" && run apt-get "${apt_opts[@]}" download qemu-user) ||
        skip "apt-get download qemu-user (next release) failed (see $log)"
    deb=$(ls "$apt_dir"/qemu-user_*.deb 2>/dev/null | head -1)
    [ -n "$deb" ] || skip "no qemu-user .deb downloaded (see $log)"
    rm -rf "$out/qemu" && run dpkg-deb -x "$deb" "$out/qemu" || skip "dpkg-deb -x $deb failed"
    rm -rf "$apt_dir"
    [ -x "$qemu" ] || skip "the next release's qemu-user has no usr/bin/qemu-i386"
fi
"$qemu" --version >>"$log" 2>&1 || skip "$qemu does not run (see $log)"

# 2. binfmt_misc: i386 ELF executables to that qemu-i386. F opens the interpreter now, so
# it works in every mount namespace; C and O let setuid programs and open files work.
binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e "$binfmt/register" ]; then
    run mount -t binfmt_misc binfmt_misc "$binfmt" || skip "binfmt_misc cannot be mounted (see $log)"
fi
[ -w "$binfmt/register" ] || skip "binfmt_misc is not writable here"
want_interp=$(readlink -f "$qemu")
entry=$binfmt/qemu-i386
if [ -e "$entry" ] && ! grep -qx "interpreter $want_interp" "$entry"; then
    echo -1 >"$entry" 2>>"$log" || skip "cannot remove the old qemu-i386 binfmt entry"
fi
if [ ! -e "$entry" ]; then
    # Magic and mask of qemu's own binfmt configuration for i386.
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    echo ":qemu-i386:M::$magic:$mask:$want_interp:OCF" >"$binfmt/register" 2>>"$log" ||
        skip "registering qemu-i386 with binfmt_misc failed"
fi

# 3. wine, wine32 (i386) and xvfb from this release (after binfmt_misc, so that the
# i386 packages' own set-up programs run).
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    run dpkg --add-architecture i386 || skip "dpkg --add-architecture i386 failed (see $log)"
fi
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
need=()
for p in wine wine32:i386 xvfb xauth x11-utils xdotool imagemagick; do installed "$p" || need+=("$p"); done
if ((${#need[@]})); then
    echo "wine-setup: installing ${need[*]}"
    step "installing ${need[*]}"
    run apt-get -o DPkg::Lock::Timeout=600 update -qq || skip "apt-get update failed (see $log)"
    run apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${need[@]}" || skip "installing ${need[*]} failed (see $log)"
fi

# 4. The Wine prefix, made once (the first start takes the longest).
export WINEPREFIX=$out/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine-setup: creating the Wine prefix (about half a minute)"
    step "creating the Wine prefix"
    run timeout 600 wineboot --init || skip "wineboot --init failed (see $log)"
    run timeout 120 wineserver -w || true
fi
[ -f "$WINEPREFIX/system.reg" ] || skip "the Wine prefix was not created (see $log)"
# Wine draws its windows' frames and captions itself: under Xvfb no window manager
# does, and the message box test's screenshot shows what a player sees.
if ! grep -q '"Decorated"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    run timeout 300 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f ||
        skip "cannot set the Wine prefix's X11 driver to draw window frames (see $log)"
    run timeout 120 wineserver -w || true
fi

step "done"
echo ok >"$status_file"
echo "wine-setup: ok (wine $(wine --version 2>/dev/null), $("$qemu" --version | head -1))"
