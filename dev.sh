#!/usr/bin/env bash
# Builds and starts the program (./dev.sh run) or builds and runs every test
# (./dev.sh test). Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")"

BUILD_PACKAGES=(ccache cmake ninja-build g++ pkg-config zlib1g-dev libsdl2-dev
                libgtest-dev libgmock-dev libbenchmark-dev)
TEST_PACKAGES=(gzip python3 xvfb xauth imagemagick netpbm pigz xdotool clang libclang-rt-14-dev lua5.4)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# Both commands build the release tree with the same options, so that one
# after the other rebuilds nothing.
RELEASE_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUNMARL2_WERROR=ON)

ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Run as root:" >&2
        echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}

# The compiler cache is keyed by the compiler's own inputs with paths taken
# relative to this folder, so a fresh clone elsewhere on the machine reuses
# the objects of the last build; a cold or missing cache only costs time.
export CCACHE_BASEDIR=$PWD
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}

# The time each stage of a command took, printed at its end.
STAGE_TIMES=()
timed() {  # stage name, command...
    local name=$1 start=$SECONDS
    shift
    "$@"
    STAGE_TIMES+=("$(printf '%5d s  %s' $((SECONDS - start)) "$name")")
}
print_stage_times() {
    local line
    echo "== stage times"
    for line in "${STAGE_TIMES[@]}"; do echo "$line"; done
}

configure() {  # folder, cmake options...
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER_LAUNCHER=ccache \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
}

build() {  # folder, targets... (none: everything)
    local dir=$1
    shift
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --build "$dir" -j "$JOBS" "${targets[@]}"
}

run_tests() {  # folder
    ctest --test-dir "$1" -j "$JOBS" --output-on-failure --timeout 300
}

# Each fuzz target runs from a fixed seed, so that a failing run can be
# repeated as it stood, and is bounded by its run count and by a time limit;
# the per-input limit only catches real hangs, far above what a correct input
# takes on a loaded machine. The targets run side by side, one per processor,
# each into its own log, printed when it fails.
# The stage as a whole gets about FUZZ_STAGE_BUDGET seconds of wall time,
# shared among the targets by the processors there are, so that a machine
# with fewer cores fuzzes each target for less time rather than for longer in
# all.
FUZZ_RUNS=${FUZZ_RUNS:-20000}
FUZZ_TIME_LIMIT=${FUZZ_TIME_LIMIT:-180}
FUZZ_STAGE_BUDGET=${FUZZ_STAGE_BUDGET:-600}
FUZZ_MIN_TIME=30
FUZZ_INPUT_TIMEOUT=${FUZZ_INPUT_TIMEOUT:-60}

fuzz_one() {  # target
    local target=$1 name
    name=$(basename "$target")
    local work=build/fuzz/work/$name log=build/fuzz/logs/$name.log start=$SECONDS
    rm -rf "$work"
    mkdir -p "$work"
    # The target's own options (its input length limit), written by the build.
    local options
    options=$(cat "$target.options") || return 1
    # shellcheck disable=SC2086
    if "$target" -seed=1 -runs="$FUZZ_RUNS" -max_total_time="$FUZZ_TIME_LIMIT" \
        -timeout="$FUZZ_INPUT_TIMEOUT" $options "$work" "tests/fuzz/corpus/${name%_fuzz}" \
        >"$log" 2>&1; then
        echo "== $name passed in $((SECONDS - start)) s"
    else
        echo "== $name FAILED after $((SECONDS - start)) s; its log ($log):"
        cat "$log"
        return 1
    fi
}

# The fuzz targets running now, by process id. The suites may run in the
# background of the same shell, so a plain `wait -n` could take a suite's end
# for a target's.
declare -A FUZZ_PIDS=()
wait_fuzz_target() {
    local done_pid="" status=0
    wait -n -p done_pid "${!FUZZ_PIDS[@]}" || status=$?
    [ -n "$done_pid" ] && unset "FUZZ_PIDS[$done_pid]"
    return "$status"
}

run_fuzzers() {
    local target failed=0 tmp=""
    mkdir -p build/fuzz/logs
    # The targets' own files (made once each, rewritten by every input) go to
    # a memory-backed folder where the machine has one: on a disk each
    # input's rewrite waits for the file system's journal.
    if [ -d /dev/shm ] && [ -w /dev/shm ]; then
        tmp=$(mktemp -d /dev/shm/dunmarl2-fuzz.XXXXXX)
        export TMPDIR=$tmp
    fi
    local targets=() share
    for target in build/fuzz/tests/fuzz/*_fuzz; do
        [ -x "$target" ] && targets+=("$target")
    done
    if [ ${#targets[@]} -gt 0 ]; then
        share=$((FUZZ_STAGE_BUDGET * JOBS / ${#targets[@]}))
        [ "$share" -lt "$FUZZ_MIN_TIME" ] && share=$FUZZ_MIN_TIME
        [ "$share" -lt "$FUZZ_TIME_LIMIT" ] && FUZZ_TIME_LIMIT=$share
        echo "== ${#targets[@]} fuzz targets, $JOBS at a time, each up to $FUZZ_RUNS runs or $FUZZ_TIME_LIMIT s"
    fi
    for target in "${targets[@]}"; do
        if [ ${#FUZZ_PIDS[@]} -ge "$JOBS" ]; then
            wait_fuzz_target || failed=1
        fi
        fuzz_one "$target" &
        FUZZ_PIDS[$!]=1
    done
    while [ ${#FUZZ_PIDS[@]} -gt 0 ]; do
        wait_fuzz_target || failed=1
    done
    [ -n "$tmp" ] && rm -rf "$tmp"
    if [ "$failed" -ne 0 ]; then
        echo "A fuzz target failed (its log is above)." >&2
        return 1
    fi
}

# The sanitizer and fuzz trees build only what they run: no benchmarks,
# and in the fuzz tree only the fuzz targets.
asan_tree() {
    configure build/asan "${RELEASE_OPTIONS[@]}" -DDUNMARL2_SANITIZE=ON -DDUNMARL2_BENCH=OFF &&
        build build/asan
}
fuzz_tree() {
    CC=clang CXX=clang++ configure build/fuzz "${RELEASE_OPTIONS[@]}" -DDUNMARL2_FUZZ=ON \
        -DDUNMARL2_BENCH=OFF && build build/fuzz fuzz_targets
}

asan_suite() {
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build/asan
}

# Stages in the background: start_job NAME NICENESS COMMAND... runs it with
# its output in build/logs/NAME.log; finish_job NAME LINES waits for it, adds
# its time to the stage times and prints the last LINES of its log (all of it
# when it failed). A build beside a suite runs at a lower priority, so that
# the suite's tests, which wait on the program's timing, keep the processors
# they ask for.
declare -A JOB_PIDS=()
start_job() {
    local name=$1 niceness=$2 file
    shift 2
    file=${name//[^a-z]/-}
    mkdir -p build/logs
    (
        [ "$niceness" -eq 0 ] || renice -n "$niceness" -p "$BASHPID" >/dev/null 2>&1 || true
        start=$SECONDS
        status=0
        "$@" || status=$?
        echo "$((SECONDS - start))" >"build/logs/$file.time"
        exit "$status"
    ) >"build/logs/$file.log" 2>&1 &
    JOB_PIDS[$name]=$!
}
finish_job() {
    local name=$1 lines=$2 file=${1//[^a-z]/-} status=0
    local pid=${JOB_PIDS[$name]}
    unset "JOB_PIDS[$name]"
    wait "$pid" || status=$?
    STAGE_TIMES+=("$(printf '%5s s  %s' "$(cat "build/logs/$file.time" 2>/dev/null || echo '?')" \
        "$name (in the background)")")
    if [ "$status" -ne 0 ]; then
        cat "build/logs/$file.log"
        echo "$name failed (its log, build/logs/$file.log, is above)." >&2
        return 1
    fi
    echo "== $name"
    tail -n "$lines" "build/logs/$file.log"
}
# When a stage fails, the ones still running end as they would, and say how
# they ended, so that no run is left behind and no failure unseen.
end_jobs() {
    local name
    for name in "${!JOB_PIDS[@]}"; do
        echo "Waiting for $name to end..." >&2
        finish_job "$name" 4 || true
    done
}

case "${1:-}" in
run)
    ensure_packages "${BUILD_PACKAGES[@]}"
    # Only the program and the sample game; `test` builds the rest of the
    # same tree.
    configure build/release "${RELEASE_OPTIONS[@]}"
    build build/release dunmarl2 sample_data
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
        # No display to show a window on: run headless and end by itself.
        export SDL_VIDEODRIVER=dummy
        export DUNMARL2_EXIT_AFTER_MS=${DUNMARL2_EXIT_AFTER_MS:-3000}
        echo "No display: running headless for ${DUNMARL2_EXIT_AFTER_MS} ms." >&2
    fi
    cd build/release/sample 2>/dev/null || cd build/release
    exec "$OLDPWD/build/release/dunmarl2" "${@:2}"
    ;;
test)
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    # The times so far, also when a stage fails.
    trap 'end_jobs; print_stage_times' EXIT
    timed "release: configure" configure build/release "${RELEASE_OPTIONS[@]}"
    timed "release: build" build build/release
    # A suite leaves most processors idle while its tests wait on the
    # program, and lasts as long as its longest test (the play-through): the
    # sanitizer tree builds beside the release suite, the fuzz tree beside
    # the sanitizer suite and, with processors enough, the two suites run
    # side by side, and the fuzz targets run as soon as they are built,
    # beside the suites' last tests.
    start_job "asan: configure and build" 10 asan_tree
    if [ "$JOBS" -ge 6 ]; then
        start_job "release: tests" 0 run_tests build/release
        finish_job "asan: configure and build" 1
        start_job "asan: tests" 0 asan_suite
        start_job "fuzz: configure and build" 10 fuzz_tree
        finish_job "fuzz: configure and build" 1
        timed "fuzz: run" run_fuzzers
        finish_job "release: tests" 4
        finish_job "asan: tests" 4
    else
        timed "release: tests" run_tests build/release
        finish_job "asan: configure and build" 1
        start_job "fuzz: configure and build" 10 fuzz_tree
        timed "asan: tests" asan_suite
        finish_job "fuzz: configure and build" 1
        timed "fuzz: run" run_fuzzers
    fi
    echo "All tests passed."
    ;;
*)
    echo "usage: $0 run [config overrides...] | test" >&2
    exit 2
    ;;
esac
