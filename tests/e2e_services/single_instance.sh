# A second start hands its arguments and working folder to the first and ends with 0; ten
# simultaneous starts leave one instance; an instance killed outright is replaced by the next.
source "$(dirname "$0")/lib.sh"
DRIVER="$BIN/e2e_single_instance_driver"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# --- handover ---
SI_EXPECT=1 "$DRIVER" --first >"$WORK/first.log" 2>&1 &
FIRST=$!
PIDS+=("$FIRST")
wait_for_line "$WORK/first.log" '^READY$' 10
mkdir "$WORK/some folder"
code=0
(cd "$WORK/some folder" && "$DRIVER" --extension-settings=abc "two words" >"$WORK/second.log" 2>&1) || code=$?
((code == 0)) || fail "the second start ended with $code: $(cat "$WORK/second.log")"
grep -q READY "$WORK/second.log" && fail "the second start ran as an instance of its own"
wait_for_line "$WORK/first.log" "^SECOND cwd=$WORK/some folder --extension-settings=abc two words\$" 10
grep -q "NOT ON THE UI THREAD" "$WORK/first.log" && fail "the callback ran off the UI thread"
code=0
wait_for_exit "$FIRST" 10 || code=$?
((code == 0)) || fail "the first instance ended with $code"
[ "$(stat -c %a "$XDG_RUNTIME_DIR/dev.orlo.e2e.single")" = 700 ] || fail "the runtime folder is not private"

# --- ten at once ---
pids=()
for i in $(seq 10); do
  SI_EXPECT=9 "$DRIVER" "--start=$i" >"$WORK/many-$i.log" 2>&1 &
  pids+=("$!")
done
PIDS+=("${pids[@]}")
for pid in "${pids[@]}"; do
  code=0
  wait_for_exit "$pid" 30 || code=$?
  ((code == 0)) || fail "a start ended with $code"
done
firsts=$(grep -l '^READY$' "$WORK"/many-*.log | wc -l)
((firsts == 1)) || fail "$firsts instances ran instead of one"
seconds=$(cat "$WORK"/many-*.log | grep -c '^SECOND ' || true)
((seconds == 9)) || fail "the instance saw $seconds later starts instead of 9"

# --- an instance killed outright leaves its socket; the next start takes over ---
SI_EXPECT=1 "$DRIVER" >"$WORK/killed.log" 2>&1 &
KILLED=$!
PIDS+=("$KILLED")
wait_for_line "$WORK/killed.log" '^READY$' 10
kill -9 "$KILLED"
wait "$KILLED" 2>/dev/null || true
[ -S "$XDG_RUNTIME_DIR/dev.orlo.e2e.single/instance.sock" ] || fail "no socket was left behind"
SI_EXPECT=1 "$DRIVER" >"$WORK/next.log" 2>&1 &
NEXT=$!
PIDS+=("$NEXT")
wait_for_line "$WORK/next.log" '^READY$' 10
"$DRIVER" --after-kill >/dev/null 2>&1 || fail "the handover to the new instance failed"
wait_for_line "$WORK/next.log" '^SECOND cwd=.* --after-kill$' 10
echo "single instance: ok"
