#!/usr/bin/env bash
# Installs the game package into a freshly bootstrapped Debian 12, plays a day there with the scripted driver,
# checks an upgrade over the same version and a purge, and lists any file of the package left behind.
# A tool run (needs root, debootstrap and a Debian mirror; minutes), not a test:
#   scripts/chroot-check.sh DEB [CHROOT_DIR] [MIRROR]
#   DEB: build/.../brambleway_<version>_<arch>.deb (cpack -G DEB in the build folder)
set -euo pipefail

deb="$(realpath "$1")"
root="${2:-$(mktemp -d)/bookworm}"
mirror="${3:-http://deb.debian.org/debian}"

if [ ! -x "$root/usr/bin/apt-get" ]; then
  debootstrap --variant=minbase bookworm "$root" "$mirror"
fi
for fs in proc sys dev; do mountpoint -q "$root/$fs" || mount --bind "/$fs" "$root/$fs"; done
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
grep '^Get:' "$root/tmp/install.log" | grep -vF " $mirror " && { echo "FAIL: a package not from $mirror"; exit 1; }
echo "pulled $(grep -c '^Get:' "$root/tmp/install.log") packages, all from $mirror"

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
print("CurLevel", last.get("CurLevel"), "| Profile.MaxDay", last.get("Profile", {}).get("MaxDay"),
      "| Profile.Coin", last.get("Profile", {}).get("Coin"))
if last.get("CurLevel") != 2: sys.exit("FAIL: day 1 was not won and day 2 not opened")
PY

echo "== apt install again (upgrade over the installed version)"
in_root env DEBIAN_FRONTEND=noninteractive apt-get -q -y install --reinstall "/tmp/$name" >/dev/null
in_root brambleway --version

echo "== apt purge brambleway"
in_root env DEBIAN_FRONTEND=noninteractive apt-get -q -y purge brambleway >/dev/null
in_root env DEBIAN_FRONTEND=noninteractive apt-get -q -y autoremove --purge >/dev/null
in_root find / -xdev -not -path '/proc/*' -not -path '/tmp/*' -not -path '/root/*' | sort >"$root/tmp/after.list"
left="$(comm -13 "$root/tmp/before.list" "$root/tmp/after.list" | grep -i bramble || true)"
packaged="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\.||' | while read -r f; do [ -e "$root$f" ] || [ -L "$root$f" ] && echo "$f"; done || true)"
if [ -n "$left$packaged" ]; then echo "FAIL: left behind:"; echo "$left"; echo "$packaged"; exit 1; fi
echo "purge left no file of the package (the player's data in /tmp/player stays: $(ls "$root/tmp/player" | wc -l) entries)"
echo "chroot check ok"
