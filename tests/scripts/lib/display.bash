# Shared by the scripts that run the program in a real window: a virtual X
# display of their own, screenshots, waiting for what the screen shows, and
# what a failed check leaves for a look afterwards.
#
# A script sets name (its test's name), binary_dir and work (a folder of its
# own), sources this file, starts the display with display_start and the
# program in the background with its process id in pid. Checks wait for a
# condition, not for a time: each polls fresh screenshots until the picture
# it expects appears or the deadline passes, and only then fails, keeping the
# last screenshot and the program's log beside the test's log.

# Seconds a check waits for its picture.
deadline=${DUNMARL2_SCRIPT_DEADLINE:-120}
pid=""
xvfb_pid=""
watcher=""
keep_dir=$binary_dir/Testing/Temporary

# Ends the program, if it still runs, before its display: one left without
# its display might not end by itself.
display_stop() {
    [ -z "$watcher" ] || kill "$watcher" 2>/dev/null || true
    watcher=""
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        local tries
        for tries in $(seq 1 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    pid=""
    xvfb_pid=""
}

# The display: a 1280 x 1024 screen (or display_size, set before) on the
# first free display number. The
# server picks the number itself and says which (-displayfd). It is reached
# through its loopback port only, never through the shared socket folder of
# the host: a server started elsewhere for the same number (xvfb-run -a picks
# numbers by looking) replaces the socket there and takes it away again when
# it gives up, leaving the clients of the first server nowhere to connect.
# The port is taken atomically, so servers started side by side never share
# one. The cookie is good for the number the server took. The server never
# resets: by default it starts over whenever its last client leaves (a probe,
# a screenshot), and a client connecting while it does is refused or left
# hanging.
display_start() {
    local cookie server=$work/x.server number=$work/x.display
    cookie=$(mcookie)
    xauth -q -f "$server" add :0 . "$cookie" 2>/dev/null
    rm -f "$number"
    Xvfb -displayfd 3 -auth "$server" -listen tcp -nolisten unix -nolisten local -noreset \
        -screen 0 "${display_size:-1280x1024}x24" 3>"$number" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local end=$((SECONDS + deadline))
    until [ -s "$number" ] && grep -q '^[0-9][0-9]*$' "$number"; do
        if ! kill -0 "$xvfb_pid" 2>/dev/null || [ "$SECONDS" -ge "$end" ]; then
            cat "$work/xvfb.log" >&2
            echo "$name: the virtual display did not start" >&2
            exit 1
        fi
        sleep 0.1
    done
    export DISPLAY=127.0.0.1:$(cat "$number")
    export XAUTHORITY=$work/x.client
    xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie" 2>/dev/null
    # The program gives up at once when its first connection is refused, so
    # the display counts as started only once a client of ours got through.
    local refused=0
    until "$python" -S "$source_dir/tests/scripts/lib/look.py" --probe; do
        refused=$((refused + 1))
        if ! kill -0 "$xvfb_pid" 2>/dev/null || [ "$SECONDS" -ge "$end" ]; then
            cat "$work/xvfb.log" >&2
            echo "$name: the virtual display $DISPLAY took no client" >&2
            exit 1
        fi
        sleep 0.1
    done
    [ "$refused" = 0 ] || echo "display_start: $DISPLAY refused $refused clients first" >>"$work/xvfb.log"
}

# The interpreter itself, not a launcher in front of it: it runs at every poll.
python=$(python3 -c 'import sys; print(sys.executable)')

# A screenshot of the whole display (shot.ppm), and what look.py reads from
# it (cursor, box, typed, prompt), for look.
shot() {
    "$python" -S "$source_dir/tests/scripts/lib/look.py" --take "$work/shot.ppm" >"$work/looks.txt"
}
look() { sed -n "s/^$1 //p" "$work/looks.txt"; }

program_alive() { [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }

# Ends the script with the message, keeping the last screenshot and the
# program's log (program.log in the working folder, when there is one).
fail() {
    echo "$name: $*" >&2
    mkdir -p "$keep_dir"
    if [ -f "$work/shot.ppm" ] && convert "$work/shot.ppm" "$keep_dir/$name-last.png"; then
        echo "$name: the last screenshot is $keep_dir/$name-last.png" >&2
    fi
    echo "$name: the display was $DISPLAY" >&2
    cp "$work/xvfb.log" "$keep_dir/$name-display.log" 2>/dev/null || true
    ss -tanp >"$keep_dir/$name-sockets.log" 2>&1 || true
    if [ -f program.log ]; then
        cp program.log "$keep_dir/$name-program.log"
        cat program.log >&2
    fi
    exit 1
}

# Takes screenshots until the command succeeds on one (it may set variables
# for the caller), at most for the deadline; fails with the description and
# what the command said about the last screenshot.
wait_for() {
    local what=$1
    shift
    local end=$((SECONDS + deadline))
    while :; do
        program_alive || fail "the program ended early, waiting until $what"
        if shot && "$@" >"$work/said.txt"; then return 0; fi
        if [ "$SECONDS" -ge "$end" ]; then
            cat "$work/said.txt" >&2 2>/dev/null || true
            fail "$what did not happen within $deadline s"
        fi
        sleep 0.1
    done
}

# Watches for pictures of the kinds (look.py --watch), each after the one
# before, while the command acts: the watch starts first and holds the
# display for each look, so that what plays by the clock (a fade, a
# transition, a movie) is seen as it plays; fails with the description when
# one does not show within the deadline of the one before.
# watch_during WHAT "KIND..." COMMAND...
watch_during() {
    local what=$1 kinds=$2 status=0 end
    shift 2
    # shellcheck disable=SC2086  # the kinds are words
    "$python" -S "$source_dir/tests/scripts/lib/look.py" --watch "$deadline" "$work/watch.ppm" $kinds \
        >"$work/watch.txt" &
    watcher=$!
    end=$((SECONDS + deadline))
    until grep -q "^watching$" "$work/watch.txt"; do
        kill -0 "$watcher" 2>/dev/null || { cat "$work/watch.txt" >&2; fail "the watch ended early, waiting until $what"; }
        [ "$SECONDS" -lt "$end" ] || fail "the watch did not start within $deadline s, waiting until $what"
        sleep 0.1
    done
    "$@"
    wait "$watcher" || status=$?
    watcher=""
    if [ "$status" != 0 ]; then
        cat "$work/watch.txt" >&2
        cp "$work/watch.ppm" "$work/shot.ppm" 2>/dev/null || true
        fail "$what did not happen"
    fi
}

# Where look.py found the cursor ("X Y", or none), and moving it there.
cursor=none
cursor_found() { cursor=$(look cursor); echo "the cursor is at $cursor"; [ "$cursor" != none ]; }
# The cursor is found and stands elsewhere than at $1, or inside the
# rectangle ($2, $3)-($4, $5).
cursor_moved() {
    cursor=$(look cursor)
    echo "the cursor is at $cursor"
    [ "$cursor" != none ] || return 1
    [ "$cursor" != "$1" ] || cursor_in "$2" "$3" "$4" "$5"
}
cursor_in() {
    local x y
    read -r x y <<<"$cursor"
    [ "$x" -ge "$1" ] && [ "$x" -le "$3" ] && [ "$y" -ge "$2" ] && [ "$y" -le "$4" ]
}
# Moves the cursor into the rectangle (left, top, right, bottom) step by step,
# whatever the scale of the motion.
move_into() {
    local x y attempt
    for attempt in $(seq 1 8); do
        cursor_in "$@" && return 0
        read -r x y <<<"$cursor"
        xdotool mousemove_relative -- $(((($1 + $3) / 2 - x) * 2)) $(((($2 + $4) / 2 - y) * 2))
        wait_for "the cursor moved on from $cursor towards ($1, $2)-($3, $4)" \
            cursor_moved "$cursor" "$@"
    done
    cursor_in "$@" || fail "the cursor did not reach ($1, $2)-($3, $4) (it is at $cursor)"
}

# Waits until the program's window is mapped and gives its id in window.
# Only a window of the program's own process counts: a loaded X server may
# still list the window of a run that has just ended, under the same name,
# and keys sent to it would fail once the server removes it.
window=""
wait_for_window() {
    local end=$((SECONDS + deadline))
    while :; do
        program_alive || fail "the program ended before its window appeared"
        window=$(xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -1 || true)
        [ -n "$window" ] && return 0
        [ "$SECONDS" -lt "$end" ] || fail "no window appeared within $deadline s"
        sleep 0.1
    done
}

# Gives the program's window (looked up by its name) the focus, there being
# no window manager to do it; its id in window. The window is looked up again
# at each try: one found a moment ago may have been replaced since.
focus_window() {
    local end=$((SECONDS + deadline))
    while :; do
        wait_for_window "$1"
        timeout 5 xdotool windowfocus --sync "$window" 2>>"$work/focus.log" && return 0
        [ "$SECONDS" -lt "$end" ] || { cat "$work/focus.log" >&2; fail "the window did not take the focus"; }
        sleep 0.1
    done
}

# Waits until the program has ended; its exit status in status.
status=""
wait_for_end() {
    local end=$((SECONDS + deadline))
    while program_alive; do
        [ "$SECONDS" -lt "$end" ] || fail "$1 did not end the program within $deadline s"
        sleep 0.1
    done
    status=0
    wait "$pid" || status=$?
    pid=""
}

# Under the leak checker: the desktop bus library that SDL opens on X keeps a
# block it never frees; that one is not ours to report.
printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp"
export SDL_VIDEODRIVER=x11
unset DUNMARL2_FULLSCREEN

# A new game's first map plays the status device's movie before the map
# shows (the temple's map script, once a game). Give this the command that
# starts the new game (the key 't' or the Done button of the character
# selection): the watch has its first look before the command runs, as a
# busy machine may start the watcher later than the program plays a short
# movie through, and looks again once it ran; it waits until the movie has
# shown and then until it has gone, so that the keys a script sends next reach the map and not the
# movie, which any key would cut short. Then wait for the map as before.
pass_new_game_movie() {
    : >"$work/said.txt"
    rm -f "$work/movie.go"
    "$python" -S "$source_dir/tests/scripts/lib/look.py" --watch-device-movie "$deadline" "$work/movie.ppm" \
        "$work/movie.go" >"$work/said.txt" &
    local watcher=$!
    until grep -q '^watching' "$work/said.txt"; do
        kill -0 "$watcher" 2>/dev/null || break
        sleep 0.05
    done
    "$@"
    : >"$work/movie.go"
    wait "$watcher" || { cat "$work/said.txt" >&2; fail "the new game's movie did not show"; }
    program_alive || fail "the program ended during the new game's movie"
    wait_for "the new game's movie ended" device_movie_gone
}
device_movie_gone() { local m; m=$(look movie); echo "movie $m"; [ "$m" != device ]; }
