#!/bin/sh
# End-to-end cases of the game binary's command line and script runs, one per call:
#   driver_cases.sh CASE GAME_BINARY SHIPPED_DIR SCRIPTS_DIR
# Each prints what it observed; the test's pass pattern checks it.
case_name=$1
game=$2
shipped=$3
scripts=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp" "$work/data"

case "$case_name" in
day-code)
    # Wrong characters are a bad option; a code this content cannot play ends the run with 1.
    "$game" --headless --day-code 50083-HN4BW --frames 1 --data-dir "$work/data" 2>&1
    echo "typo exit=$?"
    "$game" --headless --day-code ABC --frames 1 --data-dir "$work/data" 2>&1
    echo "short exit=$?"
    out=$("$game" --headless --day-code 00000-0000H --frames 1 --content "$shipped" --data-dir "$work/data" 2>&1)
    rc=$?
    printf '%s\n' "$out" | grep '^brambleway:'
    echo "day0 exit=$rc"
    ;;
step-bounds)
    for step in 1e-6 1e-30 0 2 abc 0x0.01; do
        "$game" --headless --script "$scripts/longwait.txt" --step "$step" --data-dir "$work/data" 2>&1
        echo "step=$step exit=$?"
    done
    ;;
wait-bounds)
    "$game" --headless --script "$scripts/longwait.txt" --step 0.001 --data-dir "$work/data" 2>&1
    echo "exit=$?"
    ;;
frames-64-bit)
    "$game" --headless --frames 99999999999999999999 --data-dir "$work/data" 2>&1
    echo "huge exit=$?"
    # 2^32 frames must not be cut to 0: the run is still going when the timeout ends it.
    timeout 2 "$game" --headless --frames 4294967296 --data-dir "$work/data" >/dev/null 2>&1
    echo "2^32 exit=$?"
    ;;
no-temp-with-data-dir)
    # The folder is looked at while the game waits for its script on standard input.
    { sleep 1; ls -A "$work/tmp" | wc -l > "$work/count"; echo "seed 1"; } |
        TMPDIR="$work/tmp" "$game" --headless --script - --data-dir "$work/data" >/dev/null 2>&1
    echo "exit=$? temp=$(cat "$work/count" | tr -d ' ')"
    ;;
temp-removed-on-term)
    TMPDIR="$work/tmp" "$game" --headless --script "$scripts/longwait.txt" >/dev/null 2>&1 &
    pid=$!
    i=0
    while [ -z "$(ls -A "$work/tmp")" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
    made=$(ls -A "$work/tmp" | wc -l | tr -d ' ')
    sleep 0.3
    kill -TERM $pid
    wait $pid
    rc=$?
    echo "made=$made exit=$rc left=$(ls -A "$work/tmp" | wc -l | tr -d ' ')"
    ;;
script-input)
    # Input that is no script is refused before anything runs: a folder, binary zeros, an endless
    # stream (cut at the script's cap), a number in hex.
    mkdir "$work/folder"
    "$game" --headless --script "$work/folder" --data-dir "$work/data" 2>&1
    echo "folder exit=$?"
    "$game" --headless --script - --data-dir "$work/data" < "$work/folder" 2>&1
    echo "stdin-folder exit=$?"
    timeout 30 "$game" --headless --script /dev/zero --data-dir "$work/data" 2>&1
    echo "zeros exit=$?"
    yes dump | timeout 30 "$game" --headless --script - --data-dir "$work/data" 2>&1 >/dev/null
    echo "endless exit=$?"
    printf 'seed 1\nwait 0x10\n' | "$game" --headless --script - --data-dir "$work/data" 2>&1
    echo "hex exit=$?"
    ;;
share-whole)
    # The story page's shared picture is the whole page, drawn alike with and without --screenshot.
    mkdir "$work/drawn"
    "$game" --headless --script "$scripts/story_page.txt" --step 0.05 --data-dir "$work/data" >/dev/null 2>&1
    echo "plain exit=$?"
    "$game" --headless --script "$scripts/story_page.txt" --step 0.05 --data-dir "$work/drawn" --screenshot "$work/last.png" >/dev/null 2>&1
    echo "drawn exit=$?"
    cmp -s "$work/data/ShareScreen.png" "$work/drawn/ShareScreen.png" && echo "same picture"
    ;;
missing-pieces)
    cp -r "$shipped" "$work/content"
    rm "$work/content/Android/unit.pack"
    "$game" --headless --script "$scripts/day1.txt" --content "$work/content" --data-dir "$work/data" 2>&1 >/dev/null
    echo "exit=$?"
    ;;
*)
    echo "unknown case $case_name"
    exit 1
    ;;
esac
