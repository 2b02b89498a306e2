#!/usr/bin/env bash
# Sets up a Debian 12 machine for Brambleway and builds it.
#   ./bootstrap.sh play   install what is missing, build, start the game
#   ./bootstrap.sh test   install what is missing, build, run every test
# Extra arguments after "play" go to the game.
set -euo pipefail
cd "$(dirname "$0")"

mode="${1:-}"
[ "$#" -gt 0 ] && shift
case "$mode" in
  play|test|build) ;;
  *) echo "usage: $0 play|test|build" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh

build_dir="${BW_BUILD_DIR:-build}"
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j "$jobs"

case "$mode" in
  play) exec "$build_dir/game/brambleway" "$@" ;;
  test) cd "$build_dir" && ctest --output-on-failure -j "$jobs" ;;
  build) ;;
esac
