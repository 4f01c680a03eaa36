#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time each.
#   tests/fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET] [TARGET...]
# New inputs go to BUILD_DIR/fuzz/corpus/<target> (the seeds in tests/fuzz/corpus
# are read, never written); a crashing input goes to BUILD_DIR/fuzz/artifacts/.
# Prints the executions of each target; fails when a target found something.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?usage: run.sh BUILD_DIR [SECONDS] [TARGET...]}"
seconds="${2:-60}"
shift $(( $# >= 2 ? 2 : 1 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_exports fuzz_store fuzz_import_csv fuzz_gridkern_geojson)

# The build's shared libraries share one sanitizer runtime (clang -shared-libsan);
# it must come before every other library, so it is preloaded.
runtime="$(${CC:-clang} -print-file-name=libclang_rt.asan-$(uname -m).so)"
preload=""
[ -f "$runtime" ] && preload="$runtime"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for target in "${targets[@]}"; do
    binary="$build/tests/fuzz/$target"
    if [ ! -x "$binary" ]; then
        echo "fuzz: $target was not built" >&2
        status=1
        continue
    fi
    work="$build/fuzz/corpus/$target"
    artifacts="$build/fuzz/artifacts/$target/"
    log="$build/fuzz/$target.log"
    mkdir -p "$work" "$artifacts"
    dict=()
    [ -f "$here/$target.dict" ] && dict=(-dict="$here/$target.dict")
    LD_PRELOAD="$preload" "$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
        "${dict[@]}" -artifact_prefix="$artifacts" "$work" "$here/corpus/$target" >"$log" 2>&1
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [ $rc -eq 0 ]; then
        echo "fuzz: $target: ${runs:-?} executions in ${seconds}s, nothing found"
    else
        echo "fuzz: $target FAILED after ${runs:-?} executions (log $log):" >&2
        grep -E "ERROR|runtime error|SUMMARY|Test unit written" "$log" | head -5 >&2
        status=1
    fi
done
exit $status
