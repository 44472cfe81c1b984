#!/usr/bin/env bash
# Runs the tests that drive the program in a real window (the scripts that
# start a virtual display) N times in a row, while the whole test suite runs
# beside them again and again with -j$(nproc), and counts the runs in which
# every one of them passed. A tool to run by hand on a built tree, not a test.
# Usage: tests/scripts/stress.sh N [build-dir]   (build-dir: build/release)
# DUNMARL2_STRESS_JOBS sets the suite's jobs instead, on a machine shared with
# other work.
# The logs of failed runs are kept in <build-dir>/stress/.
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=${1:-}
build=${2:-build/release}
case "$runs" in
'' | *[!0-9]* | 0)
    echo "usage: $0 N [build-dir]   (N: how many runs, 1 or more)" >&2
    exit 2
    ;;
esac
[ -f "$build/CTestTestfile.cmake" ] || { echo "stress: $build is not a built tree" >&2; exit 2; }

names=()
for script in tests/scripts/*.sh; do
    [ "$script" != tests/scripts/stress.sh ] || continue
    grep -q 'lib/display.bash' "$script" && names+=("script_$(basename "$script" .sh)")
done
[ ${#names[@]} -gt 0 ] || { echo "stress: no real-window tests found" >&2; exit 2; }
selected="^($(
    IFS='|'
    echo "${names[*]}"
))\$"
jobs=${DUNMARL2_STRESS_JOBS:-$(nproc 2>/dev/null || echo 2)}
case "$jobs" in
'' | *[!0-9]* | 0) echo "stress: DUNMARL2_STRESS_JOBS must be 1 or more, not '$jobs'" >&2; exit 2 ;;
esac

logs=$build/stress
rm -rf "$logs"
mkdir -p "$logs"

# The whole suite beside them, over and over until the runs are done.
(
    round=0
    while [ ! -e "$logs/stop" ]; do
        round=$((round + 1))
        if ! ctest --test-dir "$build" -j "$jobs" --timeout 300 >"$logs/suite-$round.log" 2>&1; then
            echo "$round" >>"$logs/suite-failed"
        else
            rm -f "$logs/suite-$round.log"
        fi
    done
) &
suite=$!
trap 'touch "$logs/stop"' EXIT

echo "stress: ${names[*]}, $runs times, beside the whole suite with -j$jobs"
passed=0
for run in $(seq 1 "$runs"); do
    log=$logs/run-$run.log
    if ctest --test-dir "$build" -R "$selected" -j "${#names[@]}" --timeout 300 \
        --output-on-failure >"$log" 2>&1; then
        passed=$((passed + 1))
        rm -f "$log"
        echo "stress: run $run passed ($passed of $run)"
    else
        echo "stress: run $run failed ($passed of $run); see $log"
        grep -E '^ *[0-9]+ - ' "$log" || true
    fi
done

touch "$logs/stop"
echo "stress: waiting for the suite beside them to finish its round"
wait "$suite" || true
suite_failures=0
[ -f "$logs/suite-failed" ] && suite_failures=$(wc -l <"$logs/suite-failed")
echo "stress: the real-window tests passed in $passed of $runs runs" \
    "(the suite beside them failed in $suite_failures of its rounds)"
[ "$passed" = "$runs" ]
