#!/bin/sh
# Kills a coin-saving writer with SIGKILL at a random moment, RUNS times, each followed by a start
# that must open the store and read a coin value at least the last one the writer saw saved.
#   profile_kill_check.sh BW_PROFILEKILL [RUNS]
tool=$1
runs=${2:-1000}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
held=0
for i in $(seq 1 "$runs"); do
    "$tool" write "$dir" > "$dir/out" 2>/dev/null &
    pid=$!
    # 5 to 150 ms: while the store is being opened, created, or written.
    sleep "$(awk -v s="$i" 'BEGIN { srand(s); printf "%.3f", 0.005 + rand() * 0.145 }')"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    last=$(tail -n 2 "$dir/out" | head -n 1)  # the last complete line
    [ -z "$last" ] && last=0
    got=$("$tool" read "$dir")
    coin=${got##*coin=}
    [ "$coin" = none ] && coin=0
    case "$got" in
    persistent=1*) if [ "$coin" -ge "$last" ]; then held=$((held + 1)); else echo "run $i: saw $last, read $coin"; fi ;;
    *) echo "run $i: $got" ;;
    esac
done
echo "held=$held of $runs"
