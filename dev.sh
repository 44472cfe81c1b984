#!/usr/bin/env bash
# Builds and starts the program (./dev.sh run) or builds and runs every test
# (./dev.sh test). Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")"

BUILD_PACKAGES=(ccache cmake ninja-build g++ pkg-config zlib1g-dev libsdl2-dev
                libgtest-dev libgmock-dev libbenchmark-dev)
TEST_PACKAGES=(gzip python3 xvfb xauth imagemagick xdotool clang libclang-rt-14-dev lua5.4)
JOBS=$(nproc 2>/dev/null || echo 2)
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

configure_and_build() {  # folder, cmake options...
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER_LAUNCHER=ccache \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
    cmake --build "$dir" -j "$JOBS"
}

run_tests() {  # folder
    ctest --test-dir "$1" -j "$JOBS" --output-on-failure --timeout 300
}

run_fuzzers() {
    CC=clang CXX=clang++ configure_and_build build/fuzz -DDUNMARL2_FUZZ=ON -DDUNMARL2_WERROR=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
    local target name corpus
    for target in build/fuzz/tests/fuzz/*_fuzz; do
        [ -x "$target" ] || continue
        name=$(basename "$target")
        corpus=tests/fuzz/corpus/${name%_fuzz}
        mkdir -p "build/fuzz/work/$name"
        echo "== fuzzing $name"
        # A fixed seed, so that a failing run can be repeated as it stood.
        "$target" -seed=1 -runs=20000 -max_len=4096 -timeout=10 "build/fuzz/work/$name" "$corpus"
    done
}

case "${1:-}" in
run)
    ensure_packages "${BUILD_PACKAGES[@]}"
    configure_and_build build/release "${RELEASE_OPTIONS[@]}"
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
    configure_and_build build/release "${RELEASE_OPTIONS[@]}"
    run_tests build/release
    configure_and_build build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUNMARL2_WERROR=ON \
        -DDUNMARL2_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build/asan
    run_fuzzers
    echo "All tests passed."
    ;;
*)
    echo "usage: $0 run [config overrides...] | test" >&2
    exit 2
    ;;
esac
