# Trays build and go away with no tray host at all, and with one: the host sees the item with
# its PNG icon and menu, and clicking a menu item reaches the handler with the item's id.
source "$(dirname "$0")/lib.sh"
in_session "$@"
DRIVER="$BIN/e2e_tray_driver"

out=$("$DRIVER" --no-host 2>"$WORK/no-host.err") || fail "without a host: $out $(cat "$WORK/no-host.err")"
echo "$out" | grep -q '^BUILT tray-1 orlo-tray$' || fail "tray ids: $out"
echo "$out" | grep -q '^REMOVED$' || fail "removal: $out"

out=$("$DRIVER" --host 2>"$WORK/host.err") || fail "with a host: $out $(cat "$WORK/host.err")"
for line in REGISTERED "STATUS Active" "ICON png" "MENU show_app" REMOVED; do
  echo "$out" | grep -qx "$line" || fail "with a host, no '$line' in: $out"
done
echo "tray: ok"
