#!/usr/bin/env bash
# Installs the browser tests' drivers (playwright-core for Debian's chromium,
# puppeteer-core for Debian's firefox-esr, both pinned by
# tests/browser/package-lock.json) into tests/browser/node_modules. The browsers
# come from tools/install-deps.sh; no browser is downloaded.
set -euo pipefail
cd "$(dirname "$0")/../tests/browser"
if ! command -v npm >/dev/null; then
    echo "npm not found: install Node.js with npm to run the browser tests" >&2
    exit 1
fi
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts
