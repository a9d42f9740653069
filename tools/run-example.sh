#!/usr/bin/env bash
# Installs what is missing, builds the solver and runs it on the example model.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target Quarnex64
model="${1:-examples/cantilever/cantilever.vmd}"
build/release/bin/Quarnex64 "$model" -o autoexit
