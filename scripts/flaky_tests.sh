#!/usr/bin/env bash
# Names the tests of a ctest log that failed and then passed on a later run.
set -euo pipefail
log=$1
flaky=$(awk '
  match($0, /Test +#[0-9]+: [^ ]+ /) {
    name = substr($0, RSTART, RLENGTH); sub(/Test +#[0-9]+: /, "", name); sub(/ $/, "", name)
    if ($0 ~ /\*\*\*(Failed|Timeout|Exception)|\*\*\*Not Run/) failed[name] = 1
    else if ($0 ~ / Passed /) passed[name] = 1
  }
  END { for (n in failed) if (n in passed) print n }' "$log" | sort)
if [ -n "$flaky" ]; then
  echo
  echo "These tests passed only on their second run (flaky; find the cause):"
  echo "$flaky" | sed 's/^/  /'
fi
