#!/bin/sh
# Plays day 1 by mouse in the real window (under Xvfb, pointer events from xdotool) on a fresh data
# folder, collects its result, closes the window, then checks the day's replay headless with
# --verify and opens it in the window's viewer for a few seconds.
#
#   scripts/check-window-replay.sh [GAME_BINARY]      (default build/game/brambleway)
#
# The moves are aimed from outside: the day's log so far is played headless through the driver
# (`replay`, `dump`, `cell`, `where` at the window's size) to read the board and the screen points.
# Exit 0 when the day verifies, 1 when it does not, 77 when Xvfb or xdotool is missing.
# With BW_WINDOW_SHOTS=DIR it keeps the day's log there, and pictures of the window (with ImageMagick's
# import).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
game=${1:-$here/build/game/brambleway}
for tool in Xvfb xdotool python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "check-window-replay: skipped: $tool is not installed"
        exit 77
    fi
done
exec python3 - "$game" <<'EOF'
import json, os, shutil, signal, subprocess, sys, tempfile, time

game = os.path.abspath(sys.argv[1])
work = tempfile.mkdtemp(prefix="bw_window_")
procs = []


def say(*a):
    print("check-window-replay:", *a, flush=True)


def finish(code):
    for p in reversed(procs):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
    shutil.rmtree(work, ignore_errors=True)
    sys.exit(code)


# A display of our own: Xvfb picks a free number and writes it to the pipe.
r, w = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x1024x24", "-nolisten", "tcp"],
                        pass_fds=(w,), stderr=subprocess.DEVNULL)
procs.append(xvfb)
os.close(w)
display = ":" + os.read(r, 16).decode().strip()
os.close(r)
env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="x11")


def xdo(*args):
    return subprocess.run(["xdotool", *map(str, args)], env=env, capture_output=True, text=True).stdout


def open_window(args, log):
    p = subprocess.Popen([game, *args], env=env, stdout=log, stderr=subprocess.STDOUT)
    procs.append(p)
    for _ in range(300):  # 30 s: a loaded machine starts slowly
        ids = xdo("search", "--onlyvisible", "--pid", p.pid).split()
        if ids:
            geo = dict(l.split("=") for l in xdo("getwindowgeometry", "--shell", ids[0]).split())
            return p, ids[0], {k: int(v) for k, v in geo.items() if k in ("X", "Y", "WIDTH", "HEIGHT")}
        if p.poll() is not None:
            break
        time.sleep(0.1)
    say("FAIL: the game's window did not open")
    finish(1)


data = os.path.join(work, "data")
os.mkdir(data)
wlog = open(os.path.join(work, "window.log"), "w")
player, wid, geo = open_window(["--data-dir", data], wlog)
W, H = geo["WIDTH"], geo["HEIGHT"]
say(f"window {W} x {H} on display {display}")


def aid(lines):
    """Runs a driver script headless at the window's size; its JSON lines."""
    script = "window %d %d\nframes 2\n" % (W, H) + "\n".join(lines) + "\n"
    out = subprocess.run([game, "--headless", "--script", "-"], input=script, capture_output=True, text=True)
    return [json.loads(l) for l in out.stdout.splitlines() if l.startswith("{")]


def to_window(p):  # driver points: origin bottom-left, y up
    return geo["X"] + round(p["X"]), geo["Y"] + round(H - p["Y"])


def click(p):
    x, y = to_window(p)
    xdo("mousemove", x, y)
    time.sleep(0.05)
    xdo("click", 1)


def drag(a, b):
    (x0, y0), (x1, y1) = to_window(a), to_window(b)
    xdo("mousemove", x0, y0)
    time.sleep(0.05)
    xdo("mousedown", 1)
    for f in (0.33, 0.66, 1.0):
        time.sleep(0.04)
        xdo("mousemove", round(x0 + (x1 - x0) * f), round(y0 + (y1 - y0) * f))
    time.sleep(0.05)
    xdo("mouseup", 1)


def shot(name):
    where = os.environ.get("BW_WINDOW_SHOTS")
    if where and shutil.which("import"):
        subprocess.run(["import", "-window", "root", os.path.join(where, name + ".png")], env=env,
                       stderr=subprocess.DEVNULL)


def current_log():
    cur = os.path.join(data, "replays", "current")
    if not os.path.exists(cur):
        return None
    return os.path.join(data, "replays", open(cur).read().strip())


def log_lines(path):
    try:
        return [json.loads(l) for l in open(path) if l.strip()]
    except (OSError, ValueError):
        return []


# The cover: press Start (the splash comes first; clicks on it do nothing) until a day is logged.
start = aid(["where UIStart/Book/BtnStart"])[0]
deadline = time.time() + 30
while current_log() is None:
    if time.time() > deadline:
        say("FAIL: no day began after pressing Start")
        finish(1)
    click(start)
    time.sleep(1)
day_log = current_log()
say("day logged in", os.path.relpath(day_log, data))
time.sleep(4.5)  # the page turns, the animals run in, the first day's guide opens
guide = aid(["press UIStart/Book/BtnStart", "wait 4", "where UIGuide/Panel/BtnOk"])
if guide:
    click(guide[-1])
    time.sleep(1)


def moves(grid):
    """Every accepted move on the board, best first: (gain, from, to)."""
    def kind(r, c):
        u = grid[r][c] if 0 <= r < 7 and 0 <= c < 7 else None
        return u["Type"] if u and u["Type"] != "Prop" else None

    def movable(r, c):
        u = grid[r][c]
        return u is not None and u["Type"] != "Prop" and not u.get("IsFrozen")

    def line_len(g, r, c):
        t = g[r][c]
        n = 0
        for dr, dc in ((0, 1), (1, 0)):
            run = 1
            for s in (1, -1):
                rr, cc = r + dr * s, c + dc * s
                while 0 <= rr < 7 and 0 <= cc < 7 and g[rr][cc] == t:
                    run += 1
                    rr, cc = rr + dr * s, cc + dc * s
            n += run if run >= 3 else 0
        return n

    kinds = [[kind(r, c) for c in range(7)] for r in range(7)]
    out = []
    for r in range(7):
        for c in range(7):
            for dr, dc in ((0, 1), (1, 0), (0, -1), (-1, 0)):
                r2, c2 = r + dr, c + dc
                if not (0 <= r2 < 7 and 0 <= c2 < 7) or not movable(r, c) or not movable(r2, c2):
                    continue
                if kinds[r][c] == kinds[r2][c2]:
                    out.append((grid[r][c]["CurNum"], (r, c), (r2, c2)))
                    continue
                g = [row[:] for row in kinds]
                g[r][c], g[r2][c2] = g[r2][c2], g[r][c]
                gain = line_len(g, r, c) + line_len(g, r2, c2)
                if gain:
                    out.append((gain + 0.5, (r, c), (r2, c2)))
    return sorted(out, key=lambda m: -m[0])


def board_now():
    shutil.copy(day_log, os.path.join(work, "sofar.jsonl"))
    cells = ["cell %d %d" % (r, c) for r in range(7) for c in range(7)]
    out = aid(["replay " + os.path.join(work, "sofar.jsonl"), "wait 6", "dump", *cells])
    return out[0], out[1:]


moved = 0
for attempt in range(80):
    state, points = board_now()
    if state.get("Decided"):
        break
    inputs = len([l for l in log_lines(day_log) if "Step" in l and "End" not in l])
    options = moves(state["GridUnits"])
    if not options:
        say("FAIL: no move found on the board")
        finish(1)
    _, a, b = options[0]
    drag(points[a[0] * 7 + a[1]], points[b[0] * 7 + b[1]])
    time.sleep(2.5)  # the move, its clears and refills settle in the window
    after = len([l for l in log_lines(day_log) if "Step" in l and "End" not in l])
    if after > inputs:
        moved += 1
result = state.get("Decided") or {}
say(f"{moved} moves dragged; the day is {result.get('CurGameResult', 'undecided')}, "
    f"target {state.get('CurTargetNum')}/{state.get('CurTargetTotal')}, chances {state.get('CurChance')}")
if result.get("CurGameResult") != "Win":
    say("FAIL: day 1 was not won by the moves dragged")
    finish(1)

# The day result: its collect button, by mouse, ends the day's log with its closing line.
time.sleep(3)
shot("day-result")
collect = aid(["replay " + os.path.join(work, "sofar.jsonl"), "wait 8",
               "where UILevelResult/ObjSucessed/BtnCollect"])
deadline = time.time() + 20
while not any("End" in l for l in log_lines(day_log)):
    if time.time() > deadline or not collect:
        say("FAIL: the day's result was not collected")
        finish(1)
    click(collect[-1])
    time.sleep(1.5)
player.send_signal(signal.SIGTERM)  # as closing the window does
player.wait(20)
say("window closed, exit", player.returncode)
if os.environ.get("BW_WINDOW_SHOTS"):
    shutil.copy(day_log, os.path.join(os.environ["BW_WINDOW_SHOTS"], "day-01.jsonl"))
end = [l for l in log_lines(day_log) if "End" in l][0]
say("recorded:", json.dumps(end))

kinds = {}
for l in log_lines(day_log)[1:]:
    for k in ("Swipe", "Tap", "Skill", "Press"):
        if k in l:
            kinds[k] = kinds.get(k, 0) + 1
say("inputs logged:", ", ".join("%d %s" % (n, k) for k, n in kinds.items()))
for step in (None, "0.05", "0.1"):
    v = subprocess.run([game, "--replay", day_log, "--verify"] + (["--step", step] if step else []),
                       capture_output=True, text=True)
    line = (v.stdout + v.stderr).strip().replace(data + "/", "")
    say("verify%s exit %d - %s" % (" --step " + step if step else "", v.returncode, line))
    if v.returncode != 0:
        finish(1)

# The window's viewer plays the same log for a few seconds.
vlog = open(os.path.join(work, "viewer.log"), "w")
viewer, _, _ = open_window(["--replay", day_log], vlog)
time.sleep(5)
shot("viewer")
alive = viewer.poll() is None
viewer.send_signal(signal.SIGTERM)
viewer.wait(20)
say("viewer", "ran 5 s and closed, exit %d" % viewer.returncode if alive else "ended early, exit %d" % viewer.returncode)
if not alive:
    finish(1)
say("OK: a day played by mouse in the window replays headless to the same result")
finish(0)
EOF
