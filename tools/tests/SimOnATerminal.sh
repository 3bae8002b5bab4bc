#!/usr/bin/env bash
# rvc-sim on a terminal (a tmux pane) ended with Ctrl-C: the room it prints
# starts on a line of its own, not after the "^C" the terminal echoed.
#   SimOnATerminal.sh RVC_SIM
# Skipped (status 77) without tmux.
set -euo pipefail
sim=$1
command -v tmux >/dev/null || { echo "skipped: tmux is not installed (Debian: tmux)"; exit 77; }
socket="rvc-sim-test-$$-$RANDOM"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true' EXIT

# A trap (not an ignored signal, which rvc-sim would inherit) keeps the shell
# alive past the Ctrl-C to report the status.
tmux -L "$socket" -f /dev/null new-session -d -x 60 -y 20 \
    "bash -c 'trap : INT; \"\$0\" --port 0; printf EXIT=%s \$?; sleep 60' '$sim'"
screen() { tmux -L "$socket" capture-pane -p; }
wait_for() {
    local what=$1 deadline=$(($(date +%s) + 20))
    until screen | grep -q "$what"; do
        [ "$(date +%s)" -lt "$deadline" ] || { echo "no '$what' within 20 s:"; screen; exit 1; }
        sleep 0.05
    done
}
wait_for '^rvc-sim listening on '
tmux -L "$socket" send-keys C-c
wait_for 'EXIT='
screen
screen | grep -q '^rvc-sim stopped$' || { echo "no 'rvc-sim stopped' line"; exit 1; }
screen | grep -q 'EXIT=130' || { echo "the exit status is not 130"; exit 1; }
screen | grep -qx '################' || { echo "the room's first row is not a line of its own"; exit 1; }
! screen | grep -q '\^C.' || { echo "the room goes on after the ^C"; exit 1; }
