#!/usr/bin/env bash
# Installs what is missing, builds, and analyses the bundled recording end to end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tessaryn-cli
./build/bin/tessaryn-cli analyse data/mitdb100-3min.tsr "$@"
