#!/usr/bin/env bash
# The programs under signals, silent or half-working simulators, failing
# output and small terminals: one case a run,
#   ProgramCases.sh CASE RVC_SIM RVC_DEMO FAKE_SIMULATOR [RVC_MQTT]
# Every wait polls a condition against a deadline; every program started is
# ended on the way out. Ports are picked free by the programs themselves.
set -euo pipefail
# The programs must meet a closed pipe as a write error: their tests start
# them with SIGPIPE at its default, whatever the test runner left it at.
if [ -z "${RVC_CASES_SIGPIPE_DEFAULT:-}" ]; then
    export RVC_CASES_SIGPIPE_DEFAULT=1
    exec env --default-signal=PIPE bash "$0" "$@"
fi
case_name=$1
sim=$2
demo=$3
fake=$4
mqtt=${5:-}
work=$(mktemp -d)
# The programs keep robots' maps by default: in this run's own folder.
export XDG_STATE_HOME="$work/state"
started=()
tmux_socket=""
# running PID: PID is a job of this shell that has not ended. Once the shell
# has reaped a job, its number is free and may already be another process's
# (another test's, with the tests run side by side), so nothing is sent to it.
running() {
    local jobs_running
    jobs_running=$'\n'"$(jobs -rp)"$'\n'
    [[ $jobs_running == *$'\n'"$1"$'\n'* ]]
}
cleanup() {
    for pid in "${started[@]}"; do
        if running "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
    done
    [ -z "$tmux_socket" ] || tmux -L "$tmux_socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    [ -z "$tmux_socket" ] || tmux -L "$tmux_socket" capture-pane -p -S - >"$work/screen.out" 2>/dev/null || true
    for f in "$work"/*.out "$work"/*.err; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done; exit 1; }
now_ms() { date +%s%3N; }
signal_number() { kill -l "$1"; }

# wait_until SECONDS DESCRIPTION COMMAND...: polls COMMAND every 50 ms.
wait_until() {
    local seconds=$1 what=$2; shift 2
    local deadline=$(( $(now_ms) + seconds * 1000 ))
    until "$@"; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "no $what within $seconds s"
        sleep 0.05
    done
}

# finish PID SECONDS: waits for PID to end within SECONDS; sets status and
# took (ms since the call).
finish() {
    local pid=$1 seconds=$2 from
    from=$(now_ms)
    wait_until "$seconds" "end of process $pid" eval "! running $pid"
    status=0
    wait "$pid" || status=$?
    took=$(( $(now_ms) - from ))
}

# listen NAME PROGRAM ARGS...: starts a simulator, sets pid and address.
listen() {
    local name=$1; shift
    "$@" >"$work/$name.out" 2>"$work/$name.err" &
    pid=$!
    started+=("$pid")
    wait_until 10 "listening line from $name" grep -q ' listening on ' "$work/$name.out"
    address=$(sed -n 's/^.* listening on //p' "$work/$name.out")
}

demo_in_background() {
    "$demo" "$@" >"$work/demo.out" 2>"$work/demo.err" &
    demo_pid=$!
    started+=("$demo_pid")
}

expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"; }
expect_within() { [ "$took" -le "$1" ] || fail "took $took ms, more than $1 ms"; echo "took $took ms"; }
expect_in() { grep -Eq -- "$2" "$work/$1" || fail "$1 lacks '$2'"; }
lines_of() { wc -l <"$work/$1"; }
# The longest the demo takes from its power-off to its exit when the robot's
# requests go unanswered (2 s each, one at a time): the power-off's two, the
# rest of the 6 s bound, a wind-down under way when it ends (two more), then
# the STOP behind the request under way (two more), and a second of margin.
unanswered_rest_ms=17000
# expect_last_drive FILE LINE: the last drive command in FILE is LINE.
expect_last_drive() {
    local last
    last=$(grep -E '^(MOVE_FORWARD|MOVE_BACKWARD|ROTATE_LEFT|ROTATE_RIGHT|STOP)( |$)' "$work/$1" | tail -n 1)
    [ "$last" = "$2" ] || fail "the last drive command is '$last', not '$2'"
}
log_after() { tail -n +"$(( $2 + 1 ))" "$work/$1"; }

case "$case_name" in
map-fifo-*)
    # map-fifo-PROGRAM-SIGNAL: the map is a FIFO nobody writes to.
    rest=${case_name#map-fifo-}
    program=${rest%-*}
    signal=${rest##*-}
    mkfifo "$work/map"
    binary=$sim
    [ "$program" = rvc-demo ] && binary=$demo
    [ "$program" = rvc-mqtt ] && binary=$mqtt
    "$binary" --map "$work/map" >"$work/program.out" 2>"$work/program.err" &
    pid=$!
    started+=("$pid")
    opened() { ls -l "/proc/$pid/fd" 2>/dev/null | grep -q -- "$work/map"; }
    wait_until 10 "open map" opened
    kill -s "$signal" "$pid"
    finish "$pid" 5
    expect_status $(( 128 + $(signal_number "$signal") ))
    expect_within 2000
    expect_in program.err "^$program: interrupted by SIG$signal while reading the map$"
    ;;
cleaning-*)
    # cleaning-SIGNAL: the demo against rvc-sim, signalled while it cleans;
    # rvc-sim records the commands, then ends on the same signal.
    signal=${case_name#cleaning-}
    listen sim "$sim" --verbose
    sim_pid=$pid
    demo_in_background --sim "$address" --seconds 60
    wait_until 10 "cleaning" grep -q '^MOVE_FORWARD -> OK' "$work/sim.out"
    mark=$(lines_of sim.out)
    kill -s "$signal" "$demo_pid"
    finish "$demo_pid" 5
    expect_status $(( 128 + $(signal_number "$signal") ))
    expect_within 3000
    expect_in demo.err "^rvc-demo: interrupted by SIG$signal; the robot is stopped and powered off$"
    expect_in demo.out "^rvc-demo: interrupted, [0-9]+ s of 60"
    log_after sim.out "$mark" | grep -q '^SWEEPER_OFF -> OK' || fail "no SWEEPER_OFF after the signal"
    log_after sim.out "$mark" | grep -q '^STOP -> OK' || fail "no STOP after the signal"
    last=$(grep '^SWEEPER_O' "$work/sim.out" | tail -n 1)
    [ "$last" = "SWEEPER_OFF -> OK" ] || fail "the sweeper was left on: $last"
    kill -s "$signal" "$sim_pid"
    finish "$sim_pid" 3
    expect_status $(( 128 + $(signal_number "$signal") ))
    expect_in sim.out '^rvc-sim stopped$'
    ;;
wind-down-*)
    # wind-down-SIGNAL: a signal while the robot winds down after its time,
    # against a simulator that answers the robot 200 ms late, so that the
    # wind-down lasts.
    signal=${case_name#wind-down-}
    listen fake "$fake" --delay-ms 200
    demo_in_background --sim "$address" --seconds 1
    wait_until 10 "power-off" grep -q '^SWEEPER_OFF$' "$work/fake.out"
    mark=$(( $(grep -n '^SWEEPER_OFF$' "$work/fake.out" | head -n 1 | cut -d: -f1) - 1 ))
    kill -s "$signal" "$demo_pid"
    finish "$demo_pid" 6
    expect_status $(( 128 + $(signal_number "$signal") ))
    expect_within 3500
    expect_in demo.err "^rvc-demo: interrupted by SIG$signal; the robot is stopped and powered off$"
    log_after fake.out "$mark" | grep -q '^STOP$' || fail "no STOP in the wind-down"
    last=$(grep '^SWEEPER_O' "$work/fake.out" | tail -n 1)
    [ "$last" = "SWEEPER_OFF" ] || fail "the sweeper was left on: $last"
    ;;
partial-protocol-*)
    # partial-protocol-SECONDS: the simulator answers STATUS and ROW only;
    # the run still ends on time, and the loop that cannot come to rest
    # holds the demo no longer than the bounded wait.
    seconds=${case_name#partial-protocol-}
    listen fake "$fake" --answer-only PING,STATUS,ROW
    from=$(now_ms)
    demo_in_background --sim "$address" --seconds "$seconds"
    finish "$demo_pid" $(( seconds + 30 ))
    took=$(( $(now_ms) - from ))
    expect_status 1
    # The power-on waits 2 s for its unanswered SWEEPER_ON before the loop
    # starts; then the run's time, then the power-off and the bounded wait.
    longest=$(( seconds > 2 ? seconds : 2 ))
    expect_within $(( longest * 1000 + unanswered_rest_ms ))
    [ "$took" -ge $(( seconds * 1000 )) ] || fail "ended after $took ms, before its $seconds s"
    expect_in demo.out "^rvc-demo: done, $seconds s of $seconds "
    expect_in demo.err "did not come to rest within 6 s of the power-off \\(the simulator at $address does not answer its commands in time\\)$"
    ;;
killed-simulator|silent-mid-exchange)
    # The simulator dies while the demo cleans: rvc-sim between exchanges, or
    # a fake that answers the robot a second late while a request of the
    # robot is under way. Silence is 3 s without an answer; then the demo
    # tries one STOP (2 s at most), waits for no exchange under way and reads
    # the room no more: it ends within 6 s of the death, with its one line.
    if [ "$case_name" = killed-simulator ]; then
        listen sim "$sim" --verbose
        demo_in_background --sim "$address" --seconds 60
        wait_until 10 "cleaning" grep -q '^MOVE_FORWARD -> OK' "$work/sim.out"
        # The room is read STATUS first, then row by row: a second STATUS
        # means one whole room has been read, the room the end shows.
        room_read() { [ "$(grep -c '^STATUS ->' "$work/sim.out")" -ge 2 ]; }
        wait_until 10 "room read" room_read
    else
        listen fake "$fake" --delay-ms 1000
        demo_in_background --sim "$address" --seconds 60
        wait_until 15 "cleaning" grep -q '^MOVE_FORWARD$' "$work/fake.out"
        robot_requests() { grep -cvE '^(STATUS|ROW)( |$)' "$work/fake.out" || true; }
        before=$(robot_requests)
        another_request() { [ "$(robot_requests)" -gt "$before" ]; }
        wait_until 10 "a request of the robot" another_request
    fi
    kill -KILL "$pid"
    finish "$demo_pid" 30
    expect_status 1
    expect_within 6500
    expect_in demo.err "^rvc-demo: the simulator at $address stopped answering; stopping the robot$"
    [ "$(lines_of demo.err)" -eq 1 ] || fail "not exactly one line on stderr"
    expect_in demo.out "^rvc-demo: stopped, [0-9]+ s of 60 .*; the room as last read$"
    # The STOP went out on a way of its own: it is the drive's last line shown.
    expect_in demo.out '^\[DriveMotor\] +stop$'
    ;;
garbage-replies|huge-replies)
    # From the 3rd second the simulator answers garbage, or the right reply
    # padded to a 60 kB datagram: neither is an answer, so after 3 s of them
    # the robot is in error, the demo says why and ends with status 1,
    # showing the room it read last as such, STOP its last drive command.
    if [ "$case_name" = garbage-replies ]; then listen fake "$fake" --garbage-from 3
    else listen fake "$fake" --huge-from 3; fi
    reason='answers nonsense \(its replies are no answers to the robot.s requests\)'
    from=$(now_ms)
    demo_in_background --sim "$address" --seconds 30
    finish "$demo_pid" 40
    took=$(( $(now_ms) - from ))
    expect_status 1
    # 3 s of answers, 3 s of no answers, then the 6 s end at most.
    expect_within 13000
    expect_in demo.err "^rvc-demo: the simulator at $address $reason; stopping the robot$"
    [ "$(lines_of demo.err)" -eq 1 ] || fail "not exactly one line on stderr"
    expect_in demo.out "^rvc-demo: stopped, [0-9]+ s of 30 .*; the room as last read$"
    ! grep -q 'done' "$work/demo.out" || fail "called done"
    expect_in demo.out '^\[DriveMotor\] +stop$'
    expect_last_drive fake.out STOP
    ;;
half-answering|late-answers)
    # A simulator that answers every other request, or every request of the
    # robot 1.5 s late: the end of the run, the final read of the room
    # included, is bounded (6 s to come to rest and what the answers took,
    # then no request of the read begun after that), not one read's 20 s.
    if [ "$case_name" = half-answering ]; then listen fake "$fake" --lose-every 2
    else listen fake "$fake" --delay-ms 1500; fi
    from=$(now_ms)
    demo_in_background --sim "$address" --seconds 10
    finish "$demo_pid" 60
    took=$(( $(now_ms) - from ))
    [ "$status" -le 1 ] || fail "exit status $status"
    if [ "$case_name" = late-answers ]; then expect_status 0; fi
    expect_within 22000
    expect_last_drive fake.out STOP
    ;;
closed-stdout-demo)
    # Standard output closed: the room cannot be shown, which is a failure.
    status=0
    "$demo" --seconds 1 >&- 2>"$work/program.err" || status=$?
    expect_status 1
    expect_in program.err '^rvc-demo: cannot write to standard output: it is closed$'
    [ "$(lines_of program.err)" -eq 1 ] || fail "not exactly one line on stderr"
    ;;
dev-full-rvc-sim|dev-full-print-map)
    # The listening line, or the map that is all the program writes.
    status=0
    if [ "$case_name" = dev-full-rvc-sim ]; then
        "$sim" >/dev/full 2>"$work/program.err" || status=$?
    else
        "$sim" --print-map >/dev/full 2>"$work/program.err" || status=$?
    fi
    expect_status 1
    expect_in program.err '^rvc-sim: cannot write to standard output: No space left on device$'
    [ "$(lines_of program.err)" -eq 1 ] || fail "not exactly one line on stderr"
    ;;
dev-full-rvc-demo)
    status=0
    "$demo" --seconds 1 >/dev/full 2>"$work/program.err" || status=$?
    expect_status 1
    expect_in program.err '^rvc-demo: cannot write to standard output'
    [ "$(lines_of program.err)" -eq 1 ] || fail "more than one line on stderr"
    ;;
dev-full-svg)
    status=0
    "$demo" --seconds 1 --svg /dev/full >"$work/program.out" 2>"$work/program.err" || status=$?
    expect_status 1
    expect_in program.err "^rvc-demo: cannot write the picture to '/dev/full'$"
    ;;
closed-stdout)
    # Standard output closed: the socket must not take descriptor 1.
    "$sim" >&- 2>"$work/program.err" &
    pid=$!
    started+=("$pid")
    has_socket() { ls -l "/proc/$pid/fd" 2>/dev/null | grep -q 'socket:'; }
    wait_until 10 "socket" has_socket
    [ "$(readlink "/proc/$pid/fd/1")" = /dev/null ] || fail "descriptor 1 is $(readlink "/proc/$pid/fd/1")"
    kill -TERM "$pid"
    finish "$pid" 3
    expect_status 143
    ;;
socket-reason)
    # Fewer descriptors than the demo needs: somewhere between what the
    # loader needs and what the demo needs, the client's socket is refused
    # and the message says why. No failure may come without its reason.
    # A sanitizer's runtime needs descriptors of its own and fails first:
    # then the case cannot be made, and is skipped (status 77).
    found=0
    sanitized=0
    for limit in 4 5 6 7 8 9 10 11 12; do
        (ulimit -n "$limit"; exec "$demo" --sim 127.0.0.1:9) 2>"$work/program.err" || true
        if grep -q 'failed$' "$work/program.err"; then fail "a failure without its reason"; fi
        if grep -q '^rvc-demo: socket() failed: Too many open files$' "$work/program.err"; then
            found=1
            break
        fi
        if grep -Eq 'runtime error|Sanitizer' "$work/program.err"; then sanitized=1; fi
    done
    if [ "$found" -eq 0 ] && [ "$sanitized" -eq 1 ]; then
        echo "skipped: the sanitizer's runtime runs out of descriptors first"
        exit 77
    fi
    [ "$found" -eq 1 ] || fail "no limit made the socket fail"
    ;;
terminal-*)
    # terminal-crop: a room larger than a 40x12 window; terminal-note: the
    # simulator dies during the run and the demo's messages must stay
    # readable; terminal-own-map: the map robot in a room 40 cells wide on
    # an 80x24 terminal, where its own map fits under the room, not beside.
    # The pane's scrollback must stay empty (nothing but frames drawn in
    # place) and the screen must show one frame.
    command -v tmux >/dev/null || { echo "skipped: tmux is not installed (Debian: tmux)"; exit 77; }
    tmux_socket="rvc-test-$$-$RANDOM"
    size=(-x 40 -y 12)
    if [ "$case_name" = terminal-crop ]; then
        { printf '%s\n' '############################################################'
          for row in $(seq 1 18); do
              if [ "$row" -eq 10 ]; then printf '#%s>%s#\n' "$(printf '.%.0s' $(seq 1 29))" "$(printf '.%.0s' $(seq 1 28))"
              else printf '#%s#\n' "$(printf '*%.0s' $(seq 1 58))"; fi
          done
          printf '%s\n' '############################################################'; } >"$work/big.txt"
        command="'$demo' --seconds 3 --map '$work/big.txt'"
    elif [ "$case_name" = terminal-own-map ]; then
        { printf '%s\n' '########################################'
          printf '#%s#\n' "$(printf '.%.0s' $(seq 1 38))" "$(printf '.%.0s' $(seq 1 38))"
          printf '#%s>%s#\n' "$(printf '.%.0s' $(seq 1 10))" "$(printf '.%.0s' $(seq 1 27))"
          printf '%s\n' '########################################'; } >"$work/wide.txt"
        command="'$demo' --strategy map --simulated-time --seconds 3600 --map '$work/wide.txt'"
        size=(-x 80 -y 24)
    else
        listen sim "$sim" --verbose
        command="'$demo' --sim $address --seconds 60"
    fi
    tmux -L "$tmux_socket" -f /dev/null new-session -d "${size[@]}" \
        "$command; printf EXIT=%s \$?; tmux -L $tmux_socket wait-for -S ended; sleep 60"
    tmux -L "$tmux_socket" set-option -g history-limit 1000 >/dev/null
    if [ "$case_name" = terminal-note ]; then
        # The watcher asks for STATUS again only once its first read of the
        # whole room is in: the room is then sure to be on the screen.
        second_read() { [ "$(grep -c '^STATUS ' "$work/sim.out")" -ge 2 ]; }
        wait_until 10 "cleaning" grep -q '^MOVE_FORWARD -> OK' "$work/sim.out"
        wait_until 10 "the watcher's second read" second_read
        kill -KILL "$pid"
    fi
    ended() { tmux -L "$tmux_socket" capture-pane -p | grep -q 'EXIT='; }
    wait_until 40 "end of the demo" ended
    tmux -L "$tmux_socket" capture-pane -p -S - >"$work/screen.out"
    history=$(tmux -L "$tmux_socket" display-message -p '#{history_size}')
    # After the final frame only the demo's last message may scroll it.
    if [ "$case_name" != terminal-note ]; then
        [ "$history" -eq 0 ] || fail "$history lines scrolled off the window"
    fi
    [ "$(grep -c '^cleaned [0-9]* of' "$work/screen.out")" -eq 1 ] ||
        fail "not exactly one coverage line on the screen and in its history"
    [ "$(grep -c '^rvc-demo: [a-z]*, [0-9]* s of' "$work/screen.out")" -eq 1 ] ||
        fail "not exactly one status line on the screen"
    if [ "$case_name" = terminal-crop ]; then
        expect_in screen.out '^EXIT=0'
        expect_in screen.out '^rvc-demo: done, 3 s of 3'
        expect_in screen.out '[<>^v]'
        expect_in screen.out '^cleaned [0-9]+ of 1044 free cells'
    elif [ "$case_name" = terminal-own-map ]; then
        expect_in screen.out '^EXIT=0'
        # The own map whole under the room, its coverage line and legend at
        # the left edge, no line cut at the window's edge.
        expect_in screen.out '^cleaned 114 of 114 free cells \(100%\)$'
        expect_in screen.out '^its own map: cleaned 114 of 114 free cells \(100%\)$'
        expect_in screen.out '^its own map: # wall  \. floor  o cleaned  \? unknown  D dock  \^>v< robot  1 room$'
        expect_in screen.out '^# wall  F furniture  \. floor  \* dust  o cleaned  D dock  \^>v< robot$'
        [ "$(grep -c '^#o*>o*#$' "$work/screen.out")" -eq 2 ] ||
            fail "the robot not in both the room and its own map"
    else
        expect_in screen.out 'EXIT=1'
        tr -d '\n' <"$work/screen.out" >"$work/joined.out"
        expect_in joined.out 'stopped answering; stopping the robot'
        expect_in screen.out '^rvc-demo: stopped, [0-9]+ s of 60'
    fi
    ;;
closed-pipe)
    # Standard output a pipe whose reader has gone: a write error, said in
    # one line with status 1 once the robot has stopped, not SIGPIPE's death.
    listen sim "$sim" --verbose
    { status=0; "$demo" --sim "$address" --seconds 2 2>"$work/demo.err" || status=$?
      echo "$status" >"$work/status"; } | true
    status=$(cat "$work/status")
    expect_status 1
    expect_in demo.err '^rvc-demo: cannot write to standard output: Broken pipe$'
    [ "$(lines_of demo.err)" -eq 1 ] || fail "not exactly one line on stderr"
    expect_last_drive sim.out 'STOP -> OK'
    ;;
no-rest-*)
    # no-rest-SIGNAL: a signal while the loop cannot come to rest (the
    # simulator answers the room's reads, never the robot): the signal's
    # status, once the bounded wait is over, and both things said.
    signal=${case_name#no-rest-}
    listen fake "$fake" --answer-only PING,STATUS,ROW
    demo_in_background --sim "$address" --seconds 60
    wait_until 15 "cleaning" grep -q '^FIND_DUST$' "$work/fake.out"
    kill -s "$signal" "$demo_pid"
    finish "$demo_pid" 30
    expect_status $(( 128 + $(signal_number "$signal") ))
    expect_within "$unanswered_rest_ms"
    expect_in demo.err "^rvc-demo: interrupted by SIG$signal; the cleaning loop did not come to rest within 6 s of the power-off$"
    [ "$(lines_of demo.err)" -eq 1 ] || fail "not exactly one line on stderr"
    expect_in demo.out "^rvc-demo: interrupted, [0-9]+ s of 60"
    ;;
slow-simulator|lossy-simulator)
    # A simulator that answers every request of the robot 1.5 s late (inside
    # its 2 s wait), or one that leaves every tenth datagram unanswered: the
    # demo cleans its time, it does not take either for a silent one, and
    # however it ends, the last drive command is STOP. The slow one answers,
    # so the robot is given the time it takes to come to rest: status 0.
    if [ "$case_name" = slow-simulator ]; then listen fake "$fake" --delay-ms 1500
    else listen fake "$fake" --lose-every 10; fi
    demo_in_background --sim "$address" --seconds 8
    finish "$demo_pid" 30
    if [ "$case_name" = slow-simulator ]; then expect_status 0
    else [ "$status" -le 1 ] || fail "exit status $status"; fi
    expect_in demo.out "^rvc-demo: done, 8 s of 8 "
    ! grep -q 'stopped answering' "$work/demo.err" || fail "taken for a silent simulator"
    expect_last_drive fake.out STOP
    ;;
slow-whole-run)
    # Every reply to the robot 1.2 s late through a whole 20 s run: the end
    # of the run, whatever iteration is under way, leaves the sweeper off,
    # STOP the last drive command, and status 0.
    listen fake "$fake" --delay-ms 1200
    demo_in_background --sim "$address" --seconds 20
    finish "$demo_pid" 50
    expect_status 0
    expect_in demo.out "^rvc-demo: done, 20 s of 20 "
    [ ! -s "$work/demo.err" ] || fail "messages on stderr"
    expect_last_drive fake.out STOP
    last=$(grep '^SWEEPER_O' "$work/fake.out" | tail -n 1)
    [ "$last" = "SWEEPER_OFF" ] || fail "the sweeper was left on: $last"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
