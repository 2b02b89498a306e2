#!/bin/sh
# Runs the driver script $3 in the game $2 against a brambleway-server $1 started on a free port
# with a database in a temporary folder; prints the game's output and its exit code.
# Only the game writes to stdout/stderr until it ends: the test's pattern reads the game's first
# line as the first line of the output. A server that never gets ready fails the run with its log.
server="$1"; game="$2"; script="$3"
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
# The log exists before the server starts, so the wait below never reads a file not yet made.
: > "$d/out"
"$server" --port 0 --host 127.0.0.1 --db "$d/backend.sqlite" > "$d/out" 2>&1 &
pid=$!
# Ready once the whole line with the port is written (the server prints it after it listens).
port=
waited=0
while [ -z "$port" ]; do
    port=$(sed -n 's/.*listening on port \([0-9][0-9]*\) .*/\1/p' "$d/out")
    [ -n "$port" ] && break
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"; rc=$?; pid=
        echo "rank_server.sh: the server ended (exit $rc) before it listened:" >&2
        cat "$d/out" >&2
        echo "exit=server-failed"
        exit 1
    fi
    if [ "$waited" -ge $((ready_seconds * 10)) ]; then
        echo "rank_server.sh: the server did not listen within ${ready_seconds}s:" >&2
        cat "$d/out" >&2
        echo "exit=server-not-ready"
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
"$game" --headless --backend "http://127.0.0.1:$port" --data-dir "$d/data" --script "$script"
rc=$?
echo "exit=$rc"
