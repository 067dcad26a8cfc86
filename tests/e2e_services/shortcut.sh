# A global shortcut fires when the X server sees its keys (xdotool), pressed and released, on
# the UI thread, once per press however long the keys are held; a combination another program
# holds cannot be registered. The bounds are generous: each wait ends on its event, and a loaded
# machine (the whole suite at once) can take many seconds to start a GTK program.
source "$(dirname "$0")/lib.sh"
in_session "$@"
DRIVER="$BIN/e2e_shortcut_driver"
# No accessibility bus: starting it on the session bus only slows the drivers' start.
export NO_AT_BRIDGE=1

"$DRIVER" "CmdOrCtrl+Shift+K" >"$WORK/driver.log" 2>&1 &
PID=$!
PIDS+=("$PID")
wait_for_line "$WORK/driver.log" '^READY$' 60
xdotool key ctrl+shift+k
wait_for_line "$WORK/driver.log" '^RELEASED K$' 30
code=0
wait_for_exit "$PID" 30 || code=$?
((code == 0)) || fail "the driver ended with $code"
grep -q '^PRESSED K$' "$WORK/driver.log" || fail "no press event"
grep -q "NOT ON THE UI THREAD" "$WORK/driver.log" && fail "events off the UI thread"

# Keys without the modifiers do not fire.
"$DRIVER" "Alt+F7" --hold >"$WORK/hold.log" 2>&1 &
HOLD=$!
PIDS+=("$HOLD")
wait_for_line "$WORK/hold.log" '^READY$' 60
xdotool key F7
xdotool key alt+F8
xdotool key alt+F7
wait_for_line "$WORK/hold.log" '^RELEASED F7$' 30
n=$(grep -c '^PRESSED' "$WORK/hold.log")
((n == 1)) || fail "$n presses for one shortcut press"

# Held past the keyboard's repeat delay (made short here), the keys repeat their press in the X
# server; the shortcut still reports one press and one release. The sleep is how long the keys
# are held, not a wait for an event.
xset r rate 100 50
xdotool keydown alt+F7
sleep 1
xdotool keyup alt+F7
wait_for_count "$WORK/hold.log" '^RELEASED F7$' 2 30
n=$(grep -c '^PRESSED' "$WORK/hold.log")
((n == 2)) || fail "$((n - 1)) presses for one held shortcut"

# Two presses 50 ms apart while the UI thread is held up 400 ms by each event: the events carry
# when the X server saw the keys, not when the loop got to them.
"$DRIVER" "Ctrl+Shift+J" --busy 400 --hold >"$WORK/busy.log" 2>&1 &
BUSY=$!
PIDS+=("$BUSY")
wait_for_line "$WORK/busy.log" '^READY$' 60
xdotool key --delay 50 ctrl+shift+j ctrl+shift+j
wait_for_count "$WORK/busy.log" '^RELEASED J ' 2 30
read -r at1 handled1 at2 handled2 < <(awk '/^PRESSED J / { printf "%s %s ", $4, $6 } END { print "" }' "$WORK/busy.log")
((handled2 - handled1 >= 400)) || fail "the loop was not held up: $(cat "$WORK/busy.log")"
((at2 - at1 < 300)) || fail "the presses placed $((at2 - at1)) ms apart: $(cat "$WORK/busy.log")"
kill "$BUSY"

# The combination is taken by the holding process: a second registration fails with a text.
code=0
out=$("$DRIVER" "Alt+F7") || code=$?
((code == 2)) || fail "a taken combination registered: $out"
echo "$out" | grep -q '^FAILED: .*holds it' || fail "no error text: $out"

out=$("$DRIVER" "Ctrl+Hyper+K") && fail "an invalid text registered"
echo "$out" | grep -q '^FAILED: invalid shortcut' || fail "parse error text: $out"
echo "shortcut: ok"
