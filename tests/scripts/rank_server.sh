#!/bin/sh
# Runs the driver script $3 in the game $2 against a brambleway-server $1 started on a free port
# with a database in a temporary folder; prints the game's output and its exit code.
server="$1"; game="$2"; script="$3"
d=$(mktemp -d)
"$server" --port 0 --host 127.0.0.1 --db "$d/backend.sqlite" > "$d/out" 2>&1 &
pid=$!
i=0
while [ $i -lt 100 ] && ! grep -q "listening on port" "$d/out"; do sleep 0.1; i=$((i + 1)); done
port=$(sed -n 's/.*listening on port \([0-9]*\).*/\1/p' "$d/out")
"$game" --headless --backend "http://127.0.0.1:$port" --data-dir "$d/data" --script "$script"
rc=$?
kill "$pid"
wait "$pid" 2>/dev/null
rm -rf "$d"
echo "exit=$rc"
