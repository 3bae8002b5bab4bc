#!/usr/bin/env bash
# A private broker on loopback, three robots of rvc-mqtt on it: they are
# started, their states shown for a few seconds, then stopped, and the
# program ends with SIGTERM. Needs mosquitto and mosquitto-clients.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default >/dev/null
cmake --build --preset default --target rvc-mqtt >/dev/null
program=build/default/tools/rvc-mqtt/rvc-mqtt
broker=$(command -v mosquitto || echo /usr/sbin/mosquitto)

work=$(mktemp -d)
chmod 755 "$work" # a broker started as root reads its file as another user
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A free port: a broker that cannot bind ends at once, and another is tried.
for attempt in 1 2 3 4 5; do
    port=$((30000 + RANDOM % 30000))
    printf 'listener %s 127.0.0.1\nallow_anonymous true\n' "$port" >"$work/mosquitto.conf"
    "$broker" -c "$work/mosquitto.conf" >"$work/broker.log" 2>&1 &
    brokerPid=$!
    for try in $(seq 50); do
        mosquitto_pub -p "$port" -t rvc/try-out -m hello 2>/dev/null && break
        kill -0 "$brokerPid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$brokerPid" 2>/dev/null && break
done
pids+=("$brokerPid")
echo "== broker on 127.0.0.1:$port"

mosquitto_sub -p "$port" -v -t 'rvc/+/state' -t 'rvc/+/availability' >"$work/states" &
pids+=($!)
"$program" --broker "127.0.0.1:$port" --robots 3 --id try &
programPid=$!
pids+=("$programPid")
until grep -q try-3 "$work/states" 2>/dev/null; do sleep 0.1; done

echo "== start, on rvc/try-1/command ... rvc/try-3/command"
for i in 1 2 3; do mosquitto_pub -p "$port" -t "rvc/try-$i/command" -m start; done
timeout 6 tail -n +1 -f "$work/states" || true
echo "== stop"
lines=$(wc -l <"$work/states")
for i in 1 2 3; do mosquitto_pub -p "$port" -t "rvc/try-$i/command" -m stop; done
sleep 1
tail -n +$((lines + 1)) "$work/states"
echo "== SIGTERM to rvc-mqtt"
lines=$(wc -l <"$work/states")
kill -TERM "$programPid"
status=0
wait "$programPid" || status=$?
sleep 0.5
tail -n +$((lines + 1)) "$work/states"
echo "== rvc-mqtt exited with $status"
