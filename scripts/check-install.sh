#!/usr/bin/env bash
# Installs a built tree into a scratch prefix and checks that the installed game reads the content installed with
# it, not the build tree's (whose Version.xml says otherwise), and plays.
#   scripts/check-install.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
prefix="$(mktemp -d "$build/install-check.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix/usr" >/dev/null
# Only the installed copy says 9.9.9: a game reading the build's folder would say the build's version.
echo '<version>9.9.9</version>' >"$prefix/usr/share/brambleway/Version.xml"
out="$(printf 'frames 1\ndump\n' | SDL_AUDIODRIVER=dummy "$prefix/usr/bin/brambleway" --headless --script - \
  --data-dir "$prefix/data" 2>/dev/null | tail -n1)"
echo "$out" | grep -o '"versionLocalStreaming": *"[^"]*"'
echo "$out" | grep -q '"versionLocalStreaming": *"9.9.9"' || { echo "FAIL: the installed game read another content folder"; exit 1; }
[ "$(readlink "$prefix/usr/share/brambleway/IPhonePlayer")" = Android ] || { echo "FAIL: the platform link did not install"; exit 1; }
echo "installed game reads its own content"
