#!/usr/bin/env bash
set -euo pipefail
build="${1:-build}"
"$build/examples/host/azimuth_host" "$build/examples/demo.sqlite"
