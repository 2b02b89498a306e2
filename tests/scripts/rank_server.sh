#!/bin/sh
# Runs the driver script $3 in the game $2 against a brambleway-server $1 started on a free port
# with a database in a temporary folder; prints the game's output and its exit code.
# Only the game writes to stdout/stderr until it ends: the test reads the game's first line as the
# first line of the output.
server="$1"; game="$2"; script="$3"
. "$(dirname "$0")/serve_lib.sh"
start_server "$server" --port 0 --host 127.0.0.1 --db "$d/backend.sqlite"
"$game" --headless --backend "http://127.0.0.1:$port" --data-dir "$d/data" --script "$script"
rc=$?
echo "exit=$rc"
