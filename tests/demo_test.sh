#!/usr/bin/env bash
# The demo ends by itself when the program ends before the demo's time is up: once the program's window
# is there, the demo's stand-in simulator is stopped, the program ends as it does when the simulator
# shuts down, and the demo says so with the program's exit code and the last lines of its log, takes
# no screenshot and exits with 1. Runs the demo of the project's build on the display given (with-xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ -n "${DISPLAY:-}" ] || { echo "usage: with-xvfb bash tests/demo_test.sh" >&2; exit 2; }

output=$(mktemp)
trap 'rm -f "$output"' EXIT
bash "$root/scripts/demo" 600 >"$output" 2>&1 &
demo=$!
# The demo's own stopping of its processes, and its output, when the test fails.
fail() {
    echo "demo test: $1" >&2
    kill "$demo" 2>/dev/null || true
    wait "$demo" 2>/dev/null || true
    cat "$output" >&2
    exit 1
}

"$root/build/tests/frame/frame_probe" VLMR_P3D --timeout 300 >/dev/null || fail "no program window"
simulator=$(pgrep -P "$demo" -x vlmr-sim) || fail "no stand-in simulator of the demo"
kill -INT "$simulator"

for _ in $(seq 600); do
    kill -0 "$demo" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$demo" 2>/dev/null && fail "the demo did not end within 60 seconds of the simulator's stop"
status=0
wait "$demo" || status=$?

[ "$status" = 1 ] || fail "the demo ended with $status, expected 1"
grep -Eq "^The program ended by itself after [0-9]+ of its 600 seconds, with exit code [0-9]+\.$" "$output" ||
    fail "no line that the program ended early"
lastLine=$(tr -d '\r' <"$root/demo/work/Log.txt" | grep -v '^[[:space:]]*$' | tail -n 1)
grep -qF "    $lastLine" "$output" || fail "the log's last line is not shown: $lastLine"
[ ! -e "$root/demo/window.png" ] || fail "a screenshot was taken after the program ended"
echo "demo test: the demo ended by itself after the simulator stopped"
