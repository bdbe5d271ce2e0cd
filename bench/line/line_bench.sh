#!/usr/bin/env bash
# One whole job of the line (scripts/build-reskin.sh) with a warm build folder, split by step.
# A first job warms the build folder and is not counted; then ROUNDS jobs of the same reskin
# run one after another, each from a fresh worktree, and the median seconds of each step are
# printed with its share of the job. Between two jobs the reskin's generated header is the
# same, so the build step is the floor a kept checkout would pay for an unchanged tree (the
# configure run and ninja's look at every file) plus what the fresh worktree costs; with
# another reskin's colours the units that include the header are rebuilt as well.
# Usage: bench/line/line_bench.sh RESKIN_DIR [ROUNDS] (default: tests/fixtures/reskins/meadow, 3)
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
reskin=${1:-}
if [[ -z "$reskin" ]]; then
  reskin=$("$repo/tests/fixtures/reskins/make-reskin-folder.sh" \
    "$repo/tests/fixtures/reskins/meadow" "$work/reskins")
fi
job() {
  "$repo/scripts/build-reskin.sh" "$reskin" --builds-dir "$work/builds" --out "$work/out" \
    --build-dir "$work/build" 2>>"$work/log.txt"
}
echo "warming the build folder..." >&2
job >/dev/null
for ((r = 1; r <= rounds; r++)); do
  echo "round $r of $rounds..." >&2
  job | sed -n 's/.*"seconds":{\(.*\)}}$/\1/p' | tr ',' '\n' | tr -d '"' >>"$work/steps.txt"
done
# step:seconds lines -> the median of each step, in job order, and its share of the job.
awk -F: '
  { if (!($1 in n)) order[++steps] = $1; v[$1, ++n[$1]] = $2 }
  END {
    total = 0
    for (i = 1; i <= steps; i++) {
      s = order[i]; m = n[s]
      for (a = 1; a <= m; a++) for (b = a + 1; b <= m; b++)
        if (v[s, b] < v[s, a]) { t = v[s, a]; v[s, a] = v[s, b]; v[s, b] = t }
      med[s] = (m % 2) ? v[s, (m + 1) / 2] : (v[s, m / 2] + v[s, m / 2 + 1]) / 2
      lo[s] = v[s, 1]; hi[s] = v[s, m]; total += med[s]
    }
    printf "%-16s %9s %9s %9s %7s\n", "step", "median s", "min s", "max s", "share"
    for (i = 1; i <= steps; i++) {
      s = order[i]
      printf "%-16s %9.3f %9.3f %9.3f %6.1f%%\n", s, med[s], lo[s], hi[s], 100 * med[s] / total
    }
    printf "%-16s %9.3f\n", "job", total
  }' "$work/steps.txt"
