#!/usr/bin/env bash
# Installs what building and testing Veldrane needs on Debian 12, skipping what
# is already there. Runs as root without prompts.
set -euo pipefail
packages=(cmake make g++ g++-multilib g++-mingw-w64-i686 g++-mingw-w64-i686-posix qemu-user googletest libstb-dev fonts-dejavu-core
          zip git clang libclang-rt-14-dev python3 python3-pefile
          emscripten node-acorn nodejs chromium firefox-esr)
# Debian's npm only where Node.js came without one (another vendor's nodejs bundles its own).
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
