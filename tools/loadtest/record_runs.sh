#!/bin/sh
# Records runs for bw_loadtest --runs: plays the verified-run script headless on N seeds (each
# seed lays out another first day, so each is a run of its own), lets the game's embedded backend
# verify it, and writes each verified run as one SubmitRun body a line.
#   tools/loadtest/record_runs.sh GAME_BINARY SCRIPT COUNT OUT.jsonl [FIRST_SEED]
set -eu
game=$1 script=$2 count=$3 out=$4 first=${5:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$out"
i=0
while [ "$i" -lt "$count" ]; do
    seed=$((first + i))
    sed "s/^seed .*/seed $seed/" "$script" > "$work/s.txt"
    rm -rf "$work/d"
    if "$game" --headless --data-dir "$work/d" --script "$work/s.txt" > /dev/null 2>&1; then
        sqlite3 "$work/d/backend.sqlite" "SELECT json_object('Score', score, 'Days', days, 'Coins', coins, 'Replays', replay)
            FROM runs WHERE verified = 1" >> "$out"
    fi
    i=$((i + 1))
done
echo "record_runs: $(wc -l < "$out") runs of $count seeds in $out"
