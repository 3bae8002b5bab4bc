#!/bin/sh
# Starts rvc-sim on a free port, runs rvc-demo against it for a few seconds,
# then stops the simulator and checks that both saw the same room cleaned.
set -eu
sim=$1
demo=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$sim" --port 0 >"$work/sim.out" 2>&1 &
simulator=$!
tries=0
until grep -q '^rvc-sim listening on ' "$work/sim.out"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 50 ]; then
        kill "$simulator"
        echo "rvc-sim did not start"; cat "$work/sim.out"; exit 1
    fi
    sleep 0.1
done
address=$(sed -n 's/^rvc-sim listening on //p' "$work/sim.out")

# By name, as a person types it.
status=0
"$demo" --sim "localhost:${address##*:}" --seconds 3 >"$work/demo.out" 2>&1 || status=$?
kill -INT "$simulator"
wait "$simulator" || true
cat "$work/demo.out" "$work/sim.out"

[ "$status" -eq 0 ] || { echo "rvc-demo exited with $status"; exit 1; }
demoCoverage=$(grep '^cleaned ' "$work/demo.out")
simCoverage=$(grep '^cleaned ' "$work/sim.out")
[ -n "$demoCoverage" ] && [ "$demoCoverage" = "$simCoverage" ] ||
    { echo "coverage differs: '$demoCoverage' and '$simCoverage'"; exit 1; }
grep -q '^rvc-sim stopped$' "$work/sim.out"
