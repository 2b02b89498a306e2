#!/bin/sh
# Fails when the game's binary needs the PostgreSQL client: that dialect belongs to the server,
# and the offline game must start without it. The server's binary is read too, as the proof that
# the NEEDED list is read and the pattern finds libpq where it belongs.
#
# Usage: sh scripts/check-game-links.sh GAME_BINARY SERVER_BINARY
set -eu
game=$1
server=$2

needed() {
    out=$(readelf -d "$1") || { echo "cannot read the dynamic section of $1" >&2; exit 1; }
    printf '%s\n' "$out" | grep '(NEEDED)' || { echo "no NEEDED entries in $1" >&2; exit 1; }
}

serverNeeds=$(needed "$server")
if ! printf '%s\n' "$serverNeeds" | grep -q 'libpq\.so'; then
    echo "$server does not list libpq among its NEEDED libraries: the check cannot see it"
    exit 1
fi
gameNeeds=$(needed "$game")
if printf '%s\n' "$gameNeeds" | grep 'libpq\.so'; then
    echo "$game links the PostgreSQL client; the game must link bw_backend only, not the server's dialect"
    exit 1
fi
echo "$game needs no libpq"
