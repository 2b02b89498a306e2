#!/usr/bin/env bash
# Builds the Debian packages of a configured and built tree and checks them: file lists, Depends, no paths of
# the build machine, the content signing secret left out, and the desktop entry and AppStream validators.
#   scripts/check-packages.sh [BUILD_DIR]      (default: build)
set -euo pipefail

src="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$src/build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
game="$(ls "$work"/out/brambleway_*.deb)"
server="$(ls "$work"/out/brambleway-server_*.deb)"

for deb in "$game" "$server"; do
  name="$(dpkg-deb -f "$deb" Package)"
  echo "$name $(dpkg-deb -f "$deb" Version): Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB, $(stat -c %s "$deb") bytes"
  echo "  Depends: $(dpkg-deb -f "$deb" Depends)"
  mkdir -p "$work/$name"
  dpkg-deb -x "$deb" "$work/$name/root"
  dpkg-deb -e "$deb" "$work/$name/DEBIAN"
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/$name/files"
  # dpkg-shlibdeps ran: the C library comes from the binaries, not from a hand-written list.
  dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>=' || fail "$name: Depends not computed from the shared libraries"
  # Nothing outside the system's own places, and no path of the machine that built it, in names or contents.
  if grep -vE '^/(usr(/(bin|share|lib)(/.*)?)?|etc(/default(/brambleway-server)?)?)/?$' "$work/$name/files"; then
    fail "$name: files outside /usr and /etc/default"
  fi
  for p in "$build" "$src"; do
    if grep -rlF "$p" "$work/$name/root" "$work/$name/DEBIAN"; then fail "$name: holds the build path $p"; fi
  done
  if grep -E 'content\.secret|\.stamp$' "$work/$name/files"; then fail "$name: ships a build-only file"; fi
  "$work/$name/root/usr/bin/$name" --version | grep -qx "$name $(dpkg-deb -f "$deb" Version)" \
    || fail "$name: --version does not say the package's version"
done

if dpkg-deb -f "$game" Depends | tr ',' '\n' | grep -E '^ *libpq'; then
  fail "brambleway: the game depends on the PostgreSQL client library"
fi
dpkg-deb -f "$game" Depends | grep -q 'fonts-noto-cjk' || fail "brambleway: no dependency on the font it draws with"

need() {  # need PACKAGE PATH...: each path is in the package's file list
  local pkg="$1"; shift
  for f in "$@"; do grep -qxF "$f" "$work/$pkg/files" || fail "$pkg: $f missing"; done
}
need brambleway /usr/bin/brambleway /usr/share/brambleway/Version.xml /usr/share/brambleway/ContentKey.pub \
  /usr/share/brambleway/Android/data.pack /usr/share/brambleway/Android/IPhonePlayer \
  /usr/share/applications/org.brambleway.Brambleway.desktop \
  /usr/share/metainfo/org.brambleway.Brambleway.metainfo.xml /usr/share/man/man6/brambleway.6.gz \
  /usr/share/doc/brambleway/copyright
for s in 48 64 128 256; do
  need brambleway "/usr/share/icons/hicolor/${s}x${s}/apps/brambleway.png"
  file -b "$work/brambleway/root/usr/share/icons/hicolor/${s}x${s}/apps/brambleway.png" | grep -q "PNG image data, $s x $s" \
    || fail "brambleway: the ${s}px icon is not a ${s}x${s} PNG"
done
# The content is stored once: the second platform folder is a link to the first.
[ "$(readlink "$work/brambleway/root/usr/share/brambleway/IPhonePlayer")" = Android ] \
  || fail "brambleway: IPhonePlayer is not a link to Android"
if grep -E '\.(ttf|ttc|otf)$' "$work/brambleway/files"; then fail "brambleway: copies fonts Debian ships"; fi

need brambleway-server /usr/bin/brambleway-server /usr/lib/systemd/system/brambleway-server.service \
  /usr/lib/systemd/system/brambleway-server@.service /usr/share/doc/brambleway-server/examples/haproxy.cfg \
  /etc/default/brambleway-server /usr/share/man/man8/brambleway-server.8.gz /usr/share/doc/brambleway-server/copyright \
  /usr/share/brambleway-server/content/Version.xml /usr/share/brambleway-server/content/Android/data.pack
grep -qx /etc/default/brambleway-server "$work/brambleway-server/DEBIAN/conffiles" \
  || fail "brambleway-server: /etc/default/brambleway-server is not a conffile"
for s in postinst prerm postrm; do
  [ -x "$work/brambleway-server/DEBIAN/$s" ] || fail "brambleway-server: no $s"
done

# The man pages are troff made from --help: each names the binary and its options.
for page in man6/brambleway.6.gz:brambleway man8/brambleway-server.8.gz:brambleway-server; do
  f="$work/${page#*:}/root/usr/share/man/${page%%:*}"
  [ -f "$f" ] && zcat "$f" | grep -q '^\.TH "*'"$(echo "${page#*:}" | tr a-z A-Z)" && zcat "$f" | grep -q -- 'version' \
    || fail "${page#*:}: man page missing or not made from --help"
done

echo "desktop-file-validate:"
desktop-file-validate "$work/brambleway/root/usr/share/applications/org.brambleway.Brambleway.desktop" \
  && echo "  ok" || fail "desktop entry invalid"
echo "appstreamcli validate --no-net:"
appstreamcli validate --no-net "$work/brambleway/root/usr/share/metainfo/org.brambleway.Brambleway.metainfo.xml" \
  || fail "AppStream metadata invalid"
icon="$(sed -n 's/^Icon=//p' "$work/brambleway/root/usr/share/applications/org.brambleway.Brambleway.desktop")"
need brambleway "/usr/share/icons/hicolor/48x48/apps/$icon.png"

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "packages ok"
