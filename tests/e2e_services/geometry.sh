# Geometry saved by one run comes back in the next; a truncated state file is ignored and
# replaced whole by the next save.
source "$(dirname "$0")/lib.sh"
DRIVER="$BIN/e2e_geometry_driver"
export XDG_CONFIG_HOME="$WORK/config"
FILE="$XDG_CONFIG_HOME/dev.orlo.e2e.geometry/.window-state.json"

out=$("$DRIVER" show)
[ "$out" = "GEOMETRY 800x600+0+0" ] || fail "first run without a file: $out"
out=$("$DRIVER" save 1111 777 33 44)
[ "$out" = SAVED ] || fail "save: $out"
[ -f "$FILE" ] || fail "no state file at $FILE"
out=$("$DRIVER" show)
[ "$out" = "GEOMETRY 1111x777+33+44" ] || fail "next run: $out"

head -c 25 "$FILE" >"$FILE.cut" && mv "$FILE.cut" "$FILE"
out=$("$DRIVER" show)
[ "$out" = "GEOMETRY 800x600+0+0" ] || fail "truncated file was not ignored: $out"
out=$("$DRIVER" save 900 500 5 6)
[ "$out" = SAVED ] || fail "save over a truncated file: $out"
out=$("$DRIVER" show)
[ "$out" = "GEOMETRY 900x500+5+6" ] || fail "after replacing the truncated file: $out"
leftovers=$(find "$(dirname "$FILE")" -mindepth 1 ! -name .window-state.json | wc -l)
((leftovers == 0)) || fail "temporary files were left behind"
echo "geometry: ok"
