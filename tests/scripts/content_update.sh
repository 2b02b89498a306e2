#!/bin/sh
# Publishes a newer content set (the shipped files $4 under version 1.0.1, signed with the secret
# key $5 by the signing tool $3) on a brambleway-server $1 started on a free port, then runs the
# driver script $6 in the game $2 against it; prints the game's output and its exit code.
server="$1"; game="$2"; sign="$3"; shipped="$4"; secret="$5"; script="$6"
ready_seconds=60  # a sanitizer build on a loaded machine starts slowly
d=$(mktemp -d) || exit 1
pid=
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    rm -rf "$d"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
cp -R "$shipped" "$d/new" || exit 1
printf '<version>1.0.1</version>\n' > "$d/new/Version.xml"
"$sign" sign --key "$secret" --in "$d/new" --out "$d/site" > "$d/sign.out" 2>&1 || {
    cat "$d/sign.out" >&2
    echo "exit=sign-failed"
    exit 1
}
: > "$d/out"
"$server" --port 0 --host 127.0.0.1 --db "$d/backend.sqlite" --content "$d/site" > "$d/out" 2>&1 &
pid=$!
port=
waited=0
while [ -z "$port" ]; do
    port=$(sed -n 's/.*listening on port \([0-9][0-9]*\) .*/\1/p' "$d/out")
    [ -n "$port" ] && break
    if ! kill -0 "$pid" 2>/dev/null || [ "$waited" -ge $((ready_seconds * 10)) ]; then
        echo "content_update.sh: the server did not listen:" >&2
        cat "$d/out" >&2
        echo "exit=server-failed"
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
"$game" --headless --content "$shipped" --content-server "http://127.0.0.1:$port" --data-dir "$d/data" --script "$script"
rc=$?
echo "exit=$rc"
