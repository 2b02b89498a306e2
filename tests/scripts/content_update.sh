#!/bin/sh
# Publishes a newer content set (the shipped files $4 under version 1.0.1, signed with the secret
# key $5 by the signing tool $3) on a brambleway-server $1 started on a free port, then runs the
# driver script $6 in the game $2 against it; prints the game's output and its exit code.
server="$1"; game="$2"; sign="$3"; shipped="$4"; secret="$5"; script="$6"
. "$(dirname "$0")/serve_lib.sh"
cp -R "$shipped" "$d/new" || exit 1
printf '<version>1.0.1</version>\n' > "$d/new/Version.xml"
"$sign" sign --key "$secret" --in "$d/new" --out "$d/site" > "$d/sign.out" 2>&1 || {
    cat "$d/sign.out" >&2
    echo "exit=sign-failed"
    exit 1
}
start_server "$server" --port 0 --host 127.0.0.1 --db "$d/backend.sqlite" --content "$d/site"
"$game" --headless --content "$shipped" --content-server "http://127.0.0.1:$port" --data-dir "$d/data" --script "$script"
rc=$?
echo "exit=$rc"
