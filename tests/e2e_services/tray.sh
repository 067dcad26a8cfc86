# Trays build and go away with no tray host at all, and with one: the host sees the item with
# its PNG icon and menu, and clicking a menu item reaches the handler with the item's id.
source "$(dirname "$0")/lib.sh"
in_session "$@"
DRIVER="$BIN/e2e_tray_driver"
export XDG_CACHE_HOME="$WORK/cache"

out=$("$DRIVER" --no-host 2>"$WORK/no-host.err") || fail "without a host: $out $(cat "$WORK/no-host.err")"
echo "$out" | grep -q '^BUILT tray-1 orlo-tray$' || fail "tray ids: $out"
echo "$out" | grep -q '^REMOVED$' || fail "removal: $out"

out=$("$DRIVER" --host 2>"$WORK/host.err") || fail "with a host: $out $(cat "$WORK/host.err")"
for line in REGISTERED "STATUS Active" "ICON png" "MENU show_app" REMOVED; do
  echo "$out" | grep -qx "$line" || fail "with a host, no '$line' in: $out"
done
# The icon's file stays in the cache: a later run shows it without writing it again.
icons() { find "$XDG_CACHE_HOME" -path '*/tray/*.png' -printf '%i %f\n' | sort; }
before=$(icons)
[ -n "$before" ] || fail "no icon file in the cache"
out=$("$DRIVER" --host 2>"$WORK/again.err") || fail "again: $out $(cat "$WORK/again.err")"
echo "$out" | grep -qx "ICON png" || fail "again, no icon in: $out"
[ "$(icons)" = "$before" ] || fail "the cached icon was written again: $before / $(icons)"
echo "tray: ok"
