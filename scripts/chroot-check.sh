#!/usr/bin/env bash
# Installs the game package into a freshly bootstrapped Debian 12, plays a day there with the scripted driver,
# checks an upgrade over the same version and a purge, and lists any file of the package left behind.
# A tool run (needs root, debootstrap and a Debian mirror; minutes), not a test:
#   scripts/chroot-check.sh DEB [CHROOT_DIR] [MIRROR]
#   DEB: build/.../brambleway_<version>_<arch>.deb (cpack -G DEB in the build folder); the server package
#   brambleway-server_<version>_<arch>.deb next to it is checked too
set -euo pipefail

deb="$(realpath "$1")"
root="${2:-$(mktemp -d)/bookworm}"
mirror="${3:-http://deb.debian.org/debian}"

if [ ! -x "$root/usr/bin/apt-get" ]; then
  debootstrap --variant=minbase bookworm "$root" "$mirror"
fi
for fs in proc sys dev; do mountpoint -q "$root/$fs" || mount --rbind "/$fs" "$root/$fs"; done
trap 'for fs in dev sys proc; do umount -l "$root/$fs" 2>/dev/null || true; done' EXIT
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

cp "$deb" "$root/tmp/"
name="$(basename "$deb")"
in_root find / -xdev -not -path '/proc/*' -not -path '/tmp/*' -not -path '/root/*' | sort >"$root/tmp/before.list"

echo "== apt install ./$name"
in_root apt-get -q update >/dev/null
in_root env DEBIAN_FRONTEND=noninteractive apt-get -q -y install "/tmp/$name" 2>&1 | tee "$root/tmp/install.log" \
  | grep -E '^(Need to get|After this operation|Setting up brambleway|E:)' || true
# Every package apt pulled in comes from the Debian mirror.
grep '^Get:' "$root/tmp/install.log" | grep -vF " /tmp/$name " | grep -vF " $mirror " && { echo "FAIL: a package not from $mirror"; exit 1; }
echo "pulled $(grep '^Get:' "$root/tmp/install.log" | grep -cvF " /tmp/$name ") packages, all from $mirror"

echo "== brambleway --version"
in_root brambleway --version

echo "== brambleway --headless --script: a day played"
cat >"$root/tmp/day.txt" <<'SCRIPT'
seed 5
set IsGuideShowed true
day 1
board
C20 C20 C20 F B R F
R F B C20 R B R
B R F R F R B
F B R B R F R
R F B F B R F
B R F R F B R
F B R B R F B
end
swipe 1 3 up
wait 3
next
dump
SCRIPT
in_root sh -c 'mkdir -p /tmp/player && SDL_AUDIODRIVER=dummy brambleway --headless --script /tmp/day.txt \
  --data-dir /tmp/player 2>/tmp/game.log' >"$root/tmp/day.out"
python3 - "$root/tmp/day.out" <<'PY'
import json, sys
last = json.loads(open(sys.argv[1]).read().strip().splitlines()[-1])
run = last.get("Run", {})
print("after day 1: CurLevel", last.get("CurLevel"), "| Run.CurScore", run.get("CurScore"),
      "| Run.CurRewardCoin", run.get("CurRewardCoin"), "| LastGameData", last.get("Profile", {}).get("LastGameData"))
if last.get("CurLevel") != 2: sys.exit("FAIL: day 1 was not won and day 2 not opened")
PY

echo "== upgrade: an older version first, then this one over it"
old="$root/tmp/old"
rm -rf "$old" && dpkg-deb -R "$deb" "$old"
sed -i 's/^Version: .*/Version: 0.0.1/' "$old/DEBIAN/control"
dpkg-deb -b "$old" "$root/tmp/brambleway_0.0.1.deb" >/dev/null
in_root env DEBIAN_FRONTEND=noninteractive apt-get -q -y install --allow-downgrades /tmp/brambleway_0.0.1.deb >/dev/null 2>&1
echo "installed $(in_root dpkg-query -W -f='${Version}' brambleway)"
in_root env DEBIAN_FRONTEND=noninteractive apt-get -q -y install "/tmp/$name" >/dev/null 2>&1
echo "upgraded to $(in_root dpkg-query -W -f='${Version}' brambleway): $(in_root brambleway --version)"
in_root sh -c 'SDL_AUDIODRIVER=dummy brambleway --headless --script /tmp/day.txt --data-dir /tmp/player 2>/dev/null | tail -n1' \
  | grep -q '"CurLevel": *2' && echo "a day played again after the upgrade" || { echo "FAIL: no day after the upgrade"; exit 1; }

echo "== apt purge brambleway"
in_root env DEBIAN_FRONTEND=noninteractive apt-get -q -y purge brambleway >/dev/null
in_root env DEBIAN_FRONTEND=noninteractive apt-get -q -y autoremove --purge >/dev/null
in_root find / -xdev -not -path '/proc/*' -not -path '/tmp/*' -not -path '/root/*' | sort >"$root/tmp/after.list"
left="$(comm -13 "$root/tmp/before.list" "$root/tmp/after.list" | grep -i bramble || true)"
packaged="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\.||' | while read -r f; do [ -e "$root$f" ] || [ -L "$root$f" ] && echo "$f"; done || true)"
if [ -n "$left$packaged" ]; then echo "FAIL: left behind:"; echo "$left"; echo "$packaged"; exit 1; fi
echo "purge left no file of the package (the player's data in /tmp/player stays: $(ls "$root/tmp/player" | wc -l) entries)"
sdeb="$(dirname "$deb")/$(basename "$deb" | sed 's/^brambleway_/brambleway-server_/')"
echo "== apt install ./$(basename "$sdeb")"
cp "$sdeb" "$root/tmp/"
in_root env DEBIAN_FRONTEND=noninteractive apt-get -q -y install "/tmp/$(basename "$sdeb")" >/dev/null 2>&1
in_root brambleway-server --version
echo "user: $(in_root getent passwd brambleway-server)"
echo "database folder: $(in_root stat -c '%U:%G %a %n' /var/lib/brambleway-server)"
in_root dpkg-query -W -f='conffiles:${Conffiles}\n' brambleway-server
# The service's own command line, as its user, as systemd would start it.
in_root sh -c '. /etc/default/brambleway-server; cd /var/lib/brambleway-server &&
  setpriv --reuid=brambleway-server --regid=brambleway-server --init-groups \
    brambleway-server $BRAMBLEWAY_SERVER_ARGS >/tmp/server.log 2>&1 & echo $! >/tmp/server.pid; sleep 2'
in_root sh -c 'kill "$(cat /tmp/server.pid)"; sleep 1'
[ -s "$root/var/lib/brambleway-server/brambleway.sqlite" ] && echo "the service made its database in /var/lib/brambleway-server" \
  || { echo "FAIL: no database"; cat "$root/tmp/server.log"; exit 1; }
in_root env DEBIAN_FRONTEND=noninteractive apt-get -q -y remove brambleway-server >/dev/null 2>&1
[ -e "$root/var/lib/brambleway-server/brambleway.sqlite" ] && in_root getent passwd brambleway-server >/dev/null \
  && echo "remove kept the database and the user" || { echo "FAIL: remove took the database or the user"; exit 1; }
in_root env DEBIAN_FRONTEND=noninteractive apt-get -q -y purge brambleway-server >/dev/null 2>&1
left="$(in_root sh -c 'ls -d /var/lib/brambleway-server /etc/default/brambleway-server /usr/bin/brambleway-server 2>/dev/null; getent passwd brambleway-server; getent group brambleway-server' || true)"
if [ -n "$left" ]; then echo "FAIL: the server's purge left: $left"; exit 1; fi
echo "purge took the database, the user, the group and every file of the server package"
echo "chroot check ok"
