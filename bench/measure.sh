#!/usr/bin/env bash
# Runs the figures of the README's "Load and reliability" section: every inbox run locked and
# unlocked for P = 2, 8, 32, with the owner draining without pause (T = 0) and once a second as
# the program does (T = 1000), then the sign-in race. Prints the two Markdown tables.
# Usage: bench/measure.sh [path to xuma-stress] [data folder, default a fresh temporary one]
set -uo pipefail
stress=${1:-build-bench/bench/xuma-stress}
dir=()
[[ $# -ge 2 ]] && dir=(--dir "$2")

# K per P so that each run lasts several seconds: draining without pause slows the senders most.
runs_for_drain_0=("2 10000" "8 5000" "32 2500")
runs_for_drain_1000=("2 40000" "8 10000" "32 3000")

header=--header
for drain in 0 1000; do
  runs="runs_for_drain_${drain}[@]"
  for run in "${!runs}"; do
    read -r senders records <<<"$run"
    for lock in "" --unlocked; do
      "$stress" inbox --senders "$senders" --records "$records" --drain-every "$drain" \
        $lock $header "${dir[@]}" 2>/dev/null
      header=
    done
  done
done
echo
header=--header
for procs in 8 32; do
  for lock in "" --unlocked; do
    "$stress" directory --procs "$procs" --rounds 100 $lock $header "${dir[@]}" 2>/dev/null
    header=
  done
done
exit 0
