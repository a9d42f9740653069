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
    # Mean dispz of the nine tip nodes (x = 10) in the last output of the text file, beside
    # beam theory with shear: P L^3 / (3 E I) + P L / (k G A) = 0.020156.
    LC_ALL=C awk '
        BEGIN { split("21 42 63 84 105 126 147 168 189", ids, " "); for (k in ids) tip[ids[k]] = 1 }
        /^node_result/ { for (i = 2; i <= NF; i++) if ($i == "dispz") col = i }
        /^time\/step/ { n = 0; sum = 0 }
        ($1 in tip) { sum += $col; n++ }
        END {
            if (n == 9) {
                exact = -0.020156; found = sum / n
                printf "Tip deflection:      %g (beam theory with shear: %g, %.1f%% apart)\n", found, exact, 100 * (found > exact ? found - exact : exact - found) / -exact
            }
        }
    ' "${base}.out"
fi
