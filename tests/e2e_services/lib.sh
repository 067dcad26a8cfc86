# Shared helpers of the service end-to-end scripts. Every wait is bounded and ends as soon as the
# awaited event is seen.
set -euo pipefail

BIN=$(cd "${1:?driver folder}" && pwd)
WORK=$(mktemp -d /tmp/orlo-e2e-XXXXXX)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# wait_for_line FILE PATTERN SECONDS
wait_for_line() {
  local file=$1 pattern=$2 seconds=$3
  local deadline=$((SECONDS + seconds))
  while ((SECONDS < deadline)); do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "--- $file:" >&2
  cat "$file" >&2 || true
  fail "no line matching '$pattern' within ${seconds}s"
}

# wait_for_count FILE PATTERN COUNT SECONDS: waits until COUNT lines match.
wait_for_count() {
  local file=$1 pattern=$2 count=$3 seconds=$4
  local deadline=$((SECONDS + seconds))
  while ((SECONDS < deadline)); do
    (($(grep -c -- "$pattern" "$file" 2>/dev/null || true) >= count)) && return 0
    sleep 0.05
  done
  echo "--- $file:" >&2
  cat "$file" >&2 || true
  fail "fewer than $count lines matching '$pattern' within ${seconds}s"
}

# wait_for_exit PID SECONDS: the process's exit code, or fail when it is still running.
wait_for_exit() {
  local pid=$1 seconds=$2
  local deadline=$((SECONDS + seconds))
  while ((SECONDS < deadline)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      local code=0
      wait "$pid" || code=$?
      return "$code"
    fi
    sleep 0.05
  done
  fail "process $pid still runs after ${seconds}s"
}

# Re-runs the calling script inside a fresh D-Bus session on a fresh X server.
in_session() {
  if [ -z "${ORLO_E2E_INNER:-}" ]; then
    ORLO_E2E_INNER=1 exec xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- bash "$0" "$@"
  fi
}
