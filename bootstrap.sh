#!/usr/bin/env bash
# Sets up a Debian 12 machine for Brambleway and builds it.
#   ./bootstrap.sh play   install what is missing, build, start the game
#   ./bootstrap.sh test   install what is missing, build, run every test; then build the tests again
#                         with AddressSanitizer and UndefinedBehaviorSanitizer (fatal) and run them there;
#                         the page test too when the web build (build-web/) is there
#   ./bootstrap.sh web    install what is missing, build, then build the web page into build-web/
#                         (scripts/build-web.sh)
#   ./bootstrap.sh build  install what is missing and build, nothing more
# Extra arguments after "play" go to the game.
set -euo pipefail
cd "$(dirname "$0")"

mode="${1:-}"
[ "$#" -gt 0 ] && shift
case "$mode" in
  play|test|build|web) ;;
  *) echo "usage: $0 play|test|build|web" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh

build_dir="${BW_BUILD_DIR:-build}"
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j "$jobs"

case "$mode" in
  play) exec "$build_dir/game/brambleway" "$@" ;;
  test)
    (cd "$build_dir" && ctest --output-on-failure -j "$jobs")
    # The same suite in a sanitizer build: a use-after-free or undefined behaviour fails it.
    san_dir="${BW_SAN_BUILD_DIR:-build-san}"
    cmake -S . -B "$san_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBW_SANITIZE=ON -DBW_BUILD_BENCH=OFF
    cmake --build "$san_dir" -j "$jobs"
    (cd "$san_dir" && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")
    # The page in headless Chromium, only where the page was built (./bootstrap.sh web).
    web_dir="${BW_WEB_BUILD_DIR:-build-web}"
    if [ -f "$web_dir/brambleway.wasm" ]; then
      BW_BUILD_DIR="$build_dir" BW_WEB_BUILD_DIR="$web_dir" bash tests/web/run.sh
    fi
    ;;
  web) BW_BUILD_DIR="$build_dir" bash scripts/build-web.sh ;;
  build) ;;
esac
