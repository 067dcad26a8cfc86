#!/usr/bin/env bash
# Sets up, builds and packs the program into a Debian package in build/
# (<mainBinaryName>_<version>_<architecture>.deb, named by the shell configuration).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target orlo-halvek orlo-halvek_icons
cd build
cpack -G DEB
