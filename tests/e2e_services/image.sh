# PNG and ICO files decode into RGBA pixels; missing and broken files are errors.
source "$(dirname "$0")/lib.sh"
"$BIN/e2e_image_driver" "$WORK" || fail "image loading"
echo "image: ok"
