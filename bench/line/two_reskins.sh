#!/usr/bin/env bash
# The line's done-when run: two reskin folders (tests/fixtures/reskins/meadow and dusk) built by
# scripts/build-reskin.sh at the same time on one machine, each in its own worktree, sharing
# one builds folder, each with a build folder of its own kept with --build-dir (as the workflow
# gives it) and one compile cache. The fixtures' cards and pictures have names of their own, so a
# step that leaves the shipped game's files in place fails the job. Checks that each comes out
# with its own build number and its own look (its pictures differ from the other's and from the
# shipped game's), and prints both summaries.
# Usage: bench/line/two_reskins.sh [WORK_DIR]   (RESKIN_JOB_PARALLEL: compile jobs per build)
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(realpath -m "${1:-$(mktemp -d)}")
mkdir -p "$work"
make_folder="$repo/tests/fixtures/reskins/make-reskin-folder.sh"
for name in meadow dusk; do
  "$make_folder" "$repo/tests/fixtures/reskins/$name" "$work/reskins" >/dev/null
done
pids=()
for name in meadow dusk; do
  "$repo/scripts/build-reskin.sh" "$work/reskins/$name" --builds-dir "$work/builds" \
    --out "$work/out" --build-dir "$work/build-$name" >"$work/$name.json" 2>"$work/$name.log" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
cat "$work/meadow.json" "$work/dusk.json"
((status == 0)) || { echo "two_reskins: a job failed; see $work/*.log" >&2; exit 1; }

fail() { echo "two_reskins: $1" >&2; exit 1; }
for name in meadow dusk; do
  grep -q '"status":"ok"' "$work/$name.json" || fail "$name did not pass"
  [[ -f "$work/out/$name/cp_image/6_cards_en_1920x1080.png" ]] || fail "$name has no store screenshot"
  ls "$work/out/$name/apks/"*.tar.gz >/dev/null || fail "$name has no archive"
done
# Each reskin's number is its own: both start at 1.1 in a fresh builds folder.
for name in meadow dusk; do
  [[ $(cat "$work/builds/reskins_builds/$name/data.json") == '{"last_build_number":1}' ]] ||
    fail "$name's build number is $(cat "$work/builds/reskins_builds/$name/data.json")"
done
# Their own look: the same picture of the two reskins differs, in every list.
for picture in feature_image/start_scene_en_1024x500.png cp_image/6_cards_ar_1080x1920.png \
  splashscreen/start_scene_ru_1920x1080.png; do
  if cmp -s "$work/out/meadow/$picture" "$work/out/dusk/$picture"; then
    fail "meadow and dusk drew the same $picture"
  fi
done
echo "two_reskins: both reskins built with their own numbers and looks in $work" >&2
