#!/usr/bin/env bash
# `make demo`: the bundled demo deposit through every lodestat command; the outputs
# go to <build>/demo-out and the summary to the terminal.
#   scripts/run-demo.sh [build folder]
set -euo pipefail
build="${1:-build}"
root="$(cd "$(dirname "$0")/.." && pwd)"
"$build/tools/lodestat/lodestat" demo --data "$root/examples/demo" --out "$build/demo-out"
