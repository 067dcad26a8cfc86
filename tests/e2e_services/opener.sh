# Addresses open with the user's default program; a file is shown through the file manager's
# D-Bus service, or its folder is opened when there is none; bad requests fail at once.
source "$(dirname "$0")/lib.sh"
in_session "$@"
DRIVER="$BIN/e2e_opener_driver"

# A stand-in default program for web addresses and folders that records what it was given.
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications"
cat >"$WORK/record.sh" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$1" >>"$WORK/opened.log"
SCRIPT
chmod +x "$WORK/record.sh"
cat >"$XDG_DATA_HOME/applications/orlo-recorder.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Recorder
Exec=$WORK/record.sh %u
MimeType=inode/directory;x-scheme-handler/https;
DESKTOP
cat >"$XDG_CONFIG_HOME/mimeapps.list" <<LIST
[Default Applications]
inode/directory=orlo-recorder.desktop
x-scheme-handler/https=orlo-recorder.desktop
LIST

# run_driver LOG ARGS...: starts the driver; its pid is in DRIVER_PID.
run_driver() {
  local log=$1
  shift
  "$DRIVER" "$@" >"$log" 2>&1 &
  DRIVER_PID=$!
  PIDS+=("$DRIVER_PID")
}

run_driver "$WORK/url.log" url "https://example.test/a?b=c&d"
wait_for_line "$WORK/opened.log" '^https://example.test/a?b=c&d$' 15
kill "$DRIVER_PID"

mkdir "$WORK/some folder"
touch "$WORK/some folder/file one.txt"
run_driver "$WORK/fm.log" --file-manager reveal "$WORK/some folder/file one.txt"
wait_for_line "$WORK/fm.log" "^SHOWITEMS file://$WORK/some%20folder/file%20one.txt\$" 15
kill "$DRIVER_PID"
(($(wc -l <"$WORK/opened.log") == 1)) || fail "the folder was opened although the file manager answered"

run_driver "$WORK/fallback.log" reveal "$WORK/some folder/file one.txt"
# GIO hands a local folder to the program as its path.
wait_for_line "$WORK/opened.log" "^$WORK/some folder\$" 15
kill "$DRIVER_PID"

out=$("$DRIVER" reveal "$WORK/missing.txt") && fail "a missing file was shown"
echo "$out" | grep -q '^FAILED: .*no such file' || fail "missing file: $out"
out=$("$DRIVER" url "no address") && fail "a text without a scheme was opened"
echo "$out" | grep -q '^FAILED: not an address' || fail "bad address: $out"
echo "opener: ok"
