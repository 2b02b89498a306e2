#!/bin/sh
# Checks the #include lines of game/ against its floor order, and for include circles; and that
# backend/ (below game/, linked into the game and the server) includes only itself and engine/.
#
# The floors of game/, from the top; a folder may include its own headers and those of any floor
# below it, never one above it or beside it:
#
#   driver -> app -> screens -> board -> run -> effects -> pieces, online, ui -> data, story
#     -> board rules -> common
#
# The driver runs the game as the app sets it up; the program's entry, game/app/main.cpp, wires
# every floor together and may include any of them.
#
# The board's rules library (game/board/BoardModel.*) is a floor of its own just above common:
# every folder may use it, and it sees nothing of the engine and nothing of game/ but game/common.
#
# Run from anywhere: sh scripts/check-includes.sh. Exit 1 with one line per finding.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Known findings, one "file -> included header" a line, each with why it stays for now. Remove an
# entry once its include is mended; an entry that no longer matches is reported too.
allow='
'

allowFile=$(mktemp)
trap 'rm -f "$allowFile"' EXIT
printf '%s\n' "$allow" | grep -v '^#' | grep -e '->' > "$allowFile" || true

find game backend -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort | while read -r f; do
    awk -v file="$f" '/^[ \t]*#[ \t]*include[ \t]*"/ {
        s = $0
        sub(/^[^"]*"/, "", s)
        sub(/".*$/, "", s)
        print file " -> " s
    }' "$f"
done | awk -v allowFile="$allowFile" '
BEGIN {
    while ((getline line < allowFile) > 0) {
        split(line, w, " ")
        allowed[w[1] " -> " w[3]] = 1
    }
    n = split("driver app screens board run effects pieces online ui data story common", names, " ")
    split("0 1 2 3 4 5 6 6 6 7 7 8", floors, " ")
    for (i = 1; i <= n; ++i) floor[names[i]] = floors[i] + 0
    floor["rules"] = 7.5
    order = "driver -> app -> screens -> board -> run -> effects -> pieces, online, ui -> data, story -> board rules -> common"
    bad = 0
}
{
    src = $1
    inc = $3
    split(src, a, "/")
    from = src ~ /^game\/board\/BoardModel\./ ? "rules" : a[2]
    if (src ~ /^backend\//) {
        if (inc !~ /^(backend|engine)\//) {
            print src ": includes " inc ": the backend sees only backend/ and engine/"
            bad = 1
        }
        next
    }
    edges[src] = edges[src] " " inc
    if (src ~ /^game\/board\/BoardModel\./ && inc !~ /^game\/(common|board\/BoardModel)/) {
        print src ": includes " inc ": the board rules see only game/common"
        bad = 1
    }
    if (inc !~ /^game\//) next
    split(inc, b, "/")
    to = inc ~ /^game\/board\/BoardModel\./ ? "rules" : b[2]
    if (to == from || src == "game/app/main.cpp") next
    key = src " -> " inc
    if (!(from in floor) || !(to in floor)) {
        if (key in allowed) { used[key] = 1; next }
        print src ": includes " inc ": folder not in the floor order (" order ")"
        bad = 1
        next
    }
    if (floor[to] <= floor[from]) {
        if (key in allowed) { used[key] = 1; next }
        print src ": includes " inc ": " label(to) " is not below " label(from) " (" order ")"
        bad = 1
    }
}
function label(folder) { return folder == "rules" ? "board rules" : folder }
function visit(node,    list, k, i, m) {
    state[node] = 1
    stack[++depth] = node
    m = split(edges[node], list, " ")
    for (i = 1; i <= m; ++i) {
        k = list[i]
        if (!(k in edges)) continue  # includes nothing: closes no circle
        if (state[k] == 1) {
            path = k
            for (j = depth; j >= 1 && stack[j] != k; --j) path = stack[j] " -> " path
            print "include circle: " k " -> " path
            bad = 1
        } else if (state[k] == 0) {
            visit(k)
        }
    }
    depth--
    state[node] = 2
}
END {
    for (f in edges) state[f] = 0
    depth = 0
    for (f in edges) if (state[f] == 0) visit(f)
    for (k in allowed) if (!(k in used)) {
        print "allow-list entry no longer needed: " k
        bad = 1
    }
    exit bad
}'
