#!/usr/bin/env bash
# Idle CPU in a real window under Xvfb: the game's menu and an idle level against a bare SDL
# program that shows the same pictures and sleeps between events (bare_idle_window.cpp).
# Usage: idle_cpu_bench.sh MEMORY_GAME BARE_IDLE_WINDOW [SECONDS] [ROUNDS]
set -euo pipefail
game=$1 bare=$2 seconds=${3:-5} rounds=${4:-3}
command -v Xvfb >/dev/null || { echo "idle_cpu_bench: Xvfb is not installed" >&2; exit 1; }
work=$(mktemp -d)
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")" SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER
ticks_per_second=$(getconf CLK_TCK)

# Prints the CPU share of one core that a program takes over SECONDS once it settled.
cpu_of() {
  "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 2
  local t0 t1
  t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$seconds"
  t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  kill -TERM "$pid"
  wait "$pid" || true
  awk -v d=$((t1 - t0)) -v s="$seconds" -v hz="$ticks_per_second" 'BEGIN {printf "%.2f", 100 * d / hz / s}'
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
menu=() level=() floor=()
for _ in $(seq "$rounds"); do
  menu+=("$(cpu_of "$game" --prefs "$work/prefs.sqlite3")")
  level+=("$(cpu_of "$game" --prefs "$work/prefs.sqlite3" --scene 6_cards)")
  floor+=("$(cpu_of "$bare")")
done
m=$(printf '%s\n' "${menu[@]}" | median)
l=$(printf '%s\n' "${level[@]}" | median)
b=$(printf '%s\n' "${floor[@]}" | median)
echo "figure: idle menu in a window: ${m} % of a core (runs: ${menu[*]}; target <= 5 %)"
echo "figure: idle 6-card level in a window: ${l} % of a core (runs: ${level[*]}; target <= 5 %)"
echo "figure: bare SDL window program redrawing only on events: ${b} % of a core (runs: ${floor[*]})"
