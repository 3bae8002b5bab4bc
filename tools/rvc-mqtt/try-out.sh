#!/usr/bin/env bash
# A private broker on loopback, three robots of rvc-mqtt on it: they are
# started, their states shown for a few seconds, then stopped, and the
# program ends with SIGTERM. Needs mosquitto and mosquitto-clients. Every
# wait has a time limit: the script ends with one line and status 1 when
# something does not come in time.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default >/dev/null
cmake --build --preset default --target rvc-mqtt >/dev/null
program=build/default/tools/rvc-mqtt/rvc-mqtt
broker=$(command -v mosquitto || echo /usr/sbin/mosquitto)

work=$(mktemp -d)
chmod 755 "$work" # a broker started as root reads its file as another user
pids=()
# stop PID SECONDS: SIGTERM, then SIGKILL if PID has not ended in time.
stop() {
    kill -TERM "$1" 2>/dev/null || return 0
    for _ in $(seq $(($2 * 10))); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
}
cleanup() {
    for pid in "${pids[@]}"; do stop "$pid" 3; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "try-out: $*" >&2; exit 1; }
# within SECONDS COMMAND...: polls COMMAND every 0.1 s, true once it holds.
within() {
    local seconds=$1; shift
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
publish() { timeout 5 mosquitto_pub -p "$port" "$@"; }
running() { kill -0 "$1" 2>/dev/null; }

# A free port: a broker that cannot bind ends at once, and another is tried.
brokerPid=""
for attempt in 1 2 3 4 5; do
    port=$((30000 + RANDOM % 30000))
    printf 'listener %s 127.0.0.1\nallow_anonymous true\n' "$port" >"$work/mosquitto.conf"
    "$broker" -c "$work/mosquitto.conf" >"$work/broker.log" 2>&1 &
    brokerPid=$!
    pids+=("$brokerPid")
    if within 5 publish -t rvc/try-out -m hello 2>/dev/null; then
        break
    fi
    stop "$brokerPid" 3
    brokerPid=""
done
[ -n "$brokerPid" ] || fail "no broker would start (see mosquitto's log: $(tail -n 1 "$work/broker.log"))"
echo "== broker on 127.0.0.1:$port"

mosquitto_sub -p "$port" -v -t 'rvc/+/state' -t 'rvc/+/availability' >"$work/states" &
pids+=($!)
"$program" --broker "127.0.0.1:$port" --robots 3 --id try &
programPid=$!
pids+=("$programPid")
seen() { grep -q "$1" "$work/states" 2>/dev/null; }
within 15 seen try-3 || fail "the robots did not come onto the broker within 15 s"

echo "== start, on rvc/try-1/command ... rvc/try-3/command"
for i in 1 2 3; do publish -t "rvc/try-$i/command" -m start; done
timeout 6 tail -n +1 -f "$work/states" || true
echo "== stop"
lines=$(wc -l <"$work/states")
for i in 1 2 3; do publish -t "rvc/try-$i/command" -m stop; done
sleep 1
tail -n +$((lines + 1)) "$work/states"
echo "== SIGTERM to rvc-mqtt"
lines=$(wc -l <"$work/states")
kill -TERM "$programPid"
within 10 eval '! running "$programPid"' || fail "rvc-mqtt did not end within 10 s of SIGTERM"
status=0
wait "$programPid" || status=$?
sleep 0.5
tail -n +$((lines + 1)) "$work/states"
echo "== rvc-mqtt exited with $status"
