#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, page-script and end-to-end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
# A failed test gets one more run: the desktop and browser suites drive real X servers, web
# processes and Chromium, and a machine busy with the rest of the suite can still upset their
# timing. A fault fails both runs. Tests that passed only on their second run are named at the
# end, so that a flaky test is seen and mended at its root.
log=build/ctest-output.log
status=0
ctest --test-dir build --output-on-failure -j "$(nproc)" --repeat until-pass:2 2>&1 | tee "$log" ||
  status=$?
bash scripts/flaky_tests.sh "$log"
exit "$status"
