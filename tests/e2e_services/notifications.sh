# Notifications reach a real daemon (dunst) with their hints; a stopped daemon and a missing one
# give an error while the main loop keeps running.
source "$(dirname "$0")/lib.sh"
in_session "$@"

dunst >"$WORK/dunst.log" 2>&1 &
DUNST=$!
PIDS+=("$DUNST")
name_owned() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications 2>/dev/null | grep -q true
}
for _ in $(seq 200); do name_owned && break; sleep 0.05; done
name_owned || fail "dunst did not start"

dbus-monitor --session "interface='org.freedesktop.Notifications',member='Notify'" >"$WORK/monitor.log" 2>&1 &
PIDS+=("$!")
# The monitor is listening once it sees a probe message.
for _ in $(seq 100); do
  gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
    --method org.freedesktop.Notifications.Notify probe 0 "" probe "" "[]" "{}" 1000 >/dev/null
  grep -q probe "$WORK/monitor.log" && break
  sleep 0.05
done
grep -q probe "$WORK/monitor.log" || fail "dbus-monitor did not start"

# Each Notify call of the monitor log on one line, for matching title and hints together.
calls() { awk '/^method call/ { if (c) print c; c = "" } { c = c " " $0 } END { print c }' "$WORK/monitor.log"; }

out=$("$BIN/e2e_notify_driver" --sound "Orlo title one" "Body one" "dialog-information")
echo "$out" | grep -q '^SHOWN$' || fail "with sound: $out"
out=$("$BIN/e2e_notify_driver" --silent "Orlo title two" "Body two")
echo "$out" | grep -q '^SHOWN$' || fail "silent: $out"
wait_for_line "$WORK/monitor.log" "Orlo title two" 10

one=$(calls | grep "Orlo title one")
echo "$one" | grep -q '"sound-name"' || fail "no sound-name hint: $one"
echo "$one" | grep -q '"message-new-instant"' || fail "not the default sound: $one"
echo "$one" | grep -q '"Body one"' || fail "no body: $one"
echo "$one" | grep -q '"dialog-information"' || fail "no icon: $one"
echo "$one" | grep -q '"Orlo E2E"' || fail "no application name: $one"
two=$(calls | grep "Orlo title two")
echo "$two" | grep -q '"suppress-sound"' || fail "no suppress-sound hint: $two"
echo "$two" | grep -q '"sound-name"' && fail "a silent notification names a sound: $two"

# The daemon really has it.
dunstctl close-all
for _ in $(seq 100); do dunstctl history | grep -q "Orlo title one" && break; sleep 0.05; done
dunstctl history | grep -q "Orlo title one" || fail "dunst has no such notification"

# A stopped daemon: an error after the bounded wait, and the loop turned meanwhile.
kill -STOP "$DUNST"
out=$("$BIN/e2e_notify_driver" --sound "Orlo stuck" "Body") && fail "stopped daemon reported success: $out"
echo "$out" | grep -q '^FAILED: ' || fail "stopped daemon: $out"
ticks=$(echo "$out" | sed -n 's/^TICKS //p')
((ticks > 100)) || fail "the main loop stalled while waiting ($ticks ticks)"
kill -CONT "$DUNST"

# No daemon at all, and none that the bus could start.
cat >"$WORK/bare-session.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
out=$(dbus-run-session --config-file="$WORK/bare-session.conf" -- \
  "$BIN/e2e_notify_driver" --sound "Orlo missing" "Body") && fail "missing daemon reported success: $out"
echo "$out" | grep -q '^FAILED: .*org.freedesktop.Notifications' || fail "missing daemon: $out"

# No session bus at all.
out=$(env -u DBUS_SESSION_BUS_ADDRESS DISPLAY= XDG_RUNTIME_DIR="$WORK" \
  "$BIN/e2e_notify_driver" --silent "Orlo no bus" "Body") && fail "no bus reported success: $out"
echo "$out" | grep -q '^FAILED: ' || fail "no bus: $out"
echo "notifications: ok"
