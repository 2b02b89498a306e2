#!/usr/bin/env bash
# The page test: the built web page (BW_WEB_BUILD_DIR, default build-web) served by the native
# build's brambleway-server (BW_BUILD_DIR, default build) on a free loopback port, played in
# Debian's headless Chromium by tests/web/page.test.js. ./bootstrap.sh test runs it when the page
# was built.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BW_BUILD_DIR:-build}"; case "$build" in /*) ;; *) build="$root/$build" ;; esac
web="${BW_WEB_BUILD_DIR:-build-web}"; case "$web" in /*) ;; *) web="$root/$web" ;; esac

browser=""
for b in chromium-headless-shell chromium; do
  if command -v "$b" >/dev/null 2>&1; then browser="$(command -v "$b")"; break; fi
done
[ -n "$browser" ] || { echo "page test: no chromium (scripts/build-web.sh installs it)" >&2; exit 1; }
# The versions the lock file names, installed once (no browser is downloaded: puppeteer-core).
if [ ! -d "$here/node_modules/puppeteer-core" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi

d="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$d"
}
trap cleanup EXIT
"$build/server/brambleway-server" --port 0 --host 127.0.0.1 --db "$d/backend.sqlite" --web "$web" >"$d/out" 2>&1 &
pid=$!
port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's/.*listening on port \([0-9][0-9]*\) .*/\1/p' "$d/out")"
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$d/out" >&2; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { echo "page test: the server did not start" >&2; cat "$d/out" >&2; exit 1; }

cd "$here"
BW_PAGE_URL="http://127.0.0.1:$port/" BW_CHROMIUM="$browser" BW_GAME="$build/game/brambleway" node --test --test-reporter=spec page.test.js
