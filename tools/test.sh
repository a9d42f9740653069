#!/usr/bin/env bash
# The project's test command: install what is missing, configure, build, run every test.
# TEST_PRESET=asan tools/test.sh runs the unit tests under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
preset="${TEST_PRESET:-release}"
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
