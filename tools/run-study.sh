#!/usr/bin/env bash
# tools/run-study.sh STUDY OUT-FOLDER: runs one example study (examples/STUDY) as a user would:
#   1. STUDY_part writes the CAD part and its scene file into OUT-FOLDER;
#   2. hostsim runs examples/STUDY/STUDY.hsim from OUT-FOLDER: the add-in is driven only through
#      its commands, panes and dialogs (case, material, constraints, loads, mesh, Analyze,
#      pictures, report). It runs with an empty environment (no PATH, no LD_LIBRARY_PATH): every
#      program and library is found by absolute path from the program folder;
#   3. STUDY_figures prints the figures a user checks beside their closed forms.
# Prints where the pictures, the report and the solver's log are. The programs are taken from
# build/release/bin, or from QX_BIN_DIR when it is set. Exit status 0 when every step passed.
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: tools/run-study.sh STUDY OUT-FOLDER" >&2
    exit 1
fi
study="$1"
repo="$(cd "$(dirname "$0")/.." && pwd)"
bin="${QX_BIN_DIR:-$repo/build/release/bin}"
bin="$(cd "$bin" && pwd)"
script="$repo/examples/$study/$study.hsim"
case "$study" in
    */* | .* | "") echo "run-study: not a study name: $study" >&2; exit 1 ;;
esac
if [ ! -f "$script" ]; then
    echo "run-study: no study '$study' (missing $script)" >&2
    exit 1
fi
for program in "${study}_part" "${study}_figures" hostsim; do
    if [ ! -x "$bin/$program" ]; then
        echo "run-study: $bin/$program is missing: build first (cmake --build --preset release)" >&2
        exit 1
    fi
done
mkdir -p "$2"
out="$(cd "$2" && pwd)"

"$bin/${study}_part" "$out"
echo "Running $script in $out ..."
status=0
(cd "$out" && env -i "$bin/hostsim" "$script" >"$out/hostsim.out" 2>"$out/hostsim.err") || status=$?
if [ "$status" -ne 0 ]; then
    echo "run-study: hostsim ended with status $status; its messages:" >&2
    cat "$out/hostsim.err" >&2
    echo "(transcript: $out/hostsim.out)" >&2
    exit "$status"
fi
"$bin/${study}_figures" "$out"

shopt -s nullglob
echo "Pictures:"
for file in "$out"/*.png "$out"/*.bmp; do echo "  $file"; done
echo "Report:"
for file in "$out"/*.htm "$out"/*.html; do echo "  $file"; done
echo "Solver log:"
for file in "$out"/*.log; do echo "  $file"; done
