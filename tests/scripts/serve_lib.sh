# Shared by the scripts that run the game against a brambleway-server: a temporary folder $d removed
# at exit with the server, and start_server, which starts the server given as its arguments (its
# output in $d/out) and sets $port once it listens. A server that never gets ready fails the run
# with its log. Only the game writes to stdout/stderr until it ends.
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

start_server() {
    # The log exists before the server starts, so the wait below never reads a file not yet made.
    : > "$d/out"
    "$@" > "$d/out" 2>&1 &
    pid=$!
    # Ready once the whole line with the port is written (the server prints it after it listens).
    port=
    waited=0
    while [ -z "$port" ]; do
        port=$(sed -n 's/.*listening on port \([0-9][0-9]*\) .*/\1/p' "$d/out")
        [ -n "$port" ] && break
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"; rc=$?; pid=
            echo "$(basename "$0"): the server ended (exit $rc) before it listened:" >&2
            cat "$d/out" >&2
            echo "exit=server-failed"
            exit 1
        fi
        if [ "$waited" -ge $((ready_seconds * 10)) ]; then
            echo "$(basename "$0"): the server did not listen within ${ready_seconds}s:" >&2
            cat "$d/out" >&2
            echo "exit=server-not-ready"
            exit 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
}
