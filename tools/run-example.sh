#!/usr/bin/env bash
# Installs what is missing, builds the solver and runs it on the example model; prints where
# the log and result files are and, for the cantilever, the tip deflection it found.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target Quarnex64
model="${1:-examples/cantilever/cantilever.vmd}"
base="${model%.vmd}"
# VESK_V4=1 adds the text result file beside the binary one.
VESK_V4=1 build/release/bin/Quarnex64 "$model" -o autoexit </dev/null
echo "Log file:            ${base}.log"
echo "Binary results:      ${base}.oub"
echo "Text results:        ${base}.out"
if [ "$(basename "$base")" = cantilever ] && [ -f "${base}.out" ]; then
    # Mean dispz of the four tip nodes (21, 42, 63, 84) in the last output of the text file.
    LC_ALL=C awk '
        /^node_result/ { for (i = 2; i <= NF; i++) if ($i == "dispz") col = i }
        /^time\/step/ { n = 0; sum = 0 }
        $1 == 21 || $1 == 42 || $1 == 63 || $1 == 84 { sum += $col; n++ }
        END { if (n == 4) printf "Tip deflection:      %g (beam theory with shear: -0.02016)\n", sum / n }
    ' "${base}.out"
fi
