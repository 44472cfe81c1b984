# Shared by the scripts that run the program: a copy of the program and of
# the build's sample game in a folder of the run's own. The program finds its
# data in its working folder and writes its configuration beside itself, so
# no run reads what another wrote.
#
# copy_game FOLDER: copies both into FOLDER and sets program to the copy.
copy_game() {
    local folder=$1
    [ -x "$binary_dir/dunmarl2" ] || { echo "$name: $binary_dir/dunmarl2 is not built" >&2; exit 1; }
    [ -f "$binary_dir/sample/master.dat" ] || { echo "$name: no sample game in $binary_dir/sample" >&2; exit 1; }
    mkdir -p "$folder"
    cp -R "$binary_dir/sample/." "$folder/"
    rm -f "$folder/dunmarl2.cfg"
    cp "$binary_dir/dunmarl2" "$folder/dunmarl2"
    program=$folder/dunmarl2
}

# Under the leak checker: what the program's runs leave in libraries not
# ours (lsan.supp), whatever display the environment names.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$source_dir/tests/scripts/lib/lsan.supp"

# How long a run of the program may take before it counts as hung, in
# seconds (and in milliseconds for DUNMARL2_EXIT_AFTER_MS). A guard against
# a hang only, never a check: it lies far above what a run takes on a loaded
# machine, and below the test's own time limit, so that a hung run still
# reports itself.
hang_limit=${DUNMARL2_HANG_LIMIT:-900}
hang_limit_ms=$((hang_limit * 1000))

# The main menu plays a demo after two idle minutes, which a script that
# waits on a loaded machine can reach; the scripts' runs keep it off for
# longer than a run may take.
export DUNMARL2_MENU_IDLE_MINUTES=$((hang_limit / 60 + 1))

# A playback runs on the recording's clock, so a second playback of the same
# recording from the same start shows the same screen at every poll. The
# scripts that play a recording play it twice and compare:
#
# keep_for_again FOLDER: keeps FOLDER, as a playback is about to start in it,
# as FOLDER.again.
# play_again FOLDER VCR LOG [VAR=VALUE...]: plays VCR once more in
# FOLDER.again, with the program copied there and the settings given (the
# first playback's, with its own files), and compares its screen log with
# LOG, the first playback's, at every poll.
keep_for_again() {
    rm -rf "$1.again"
    cp -R "$1" "$1.again"
}
play_again() {
    local folder=$1.again vcr=$2 log=$3 status=0
    shift 3
    (cd "$folder" && env XDG_RUNTIME_DIR="$folder" DUNMARL2_VCR_PLAY="$vcr" DUNMARL2_SCREEN_LOG="$log.again" "$@" \
        timeout "$hang_limit" "$folder/dunmarl2" >"$log.again.out" 2>&1) || status=$?
    if [ "$status" != 0 ]; then
        cat "$log.again.out" >&2
        echo "$name: the second playback of $(basename "$vcr") ended with status $status" >&2
        return 1
    fi
    python3 "$source_dir/tests/scripts/lib/compare_screens.py" /dev/null "$log" "$log.again" >&2 ||
        { echo "$name: the two playbacks of $(basename "$vcr") differ" >&2; return 1; }
}
