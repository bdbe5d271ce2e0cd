#!/usr/bin/env bash
# One reskin through the whole production line, as one CI job: a fresh git worktree of the
# project's HEAD (so that jobs on one machine never share assets/), then check, update-version,
# load, fetch-graphics, fetch-files, a build of memory-game and reskin-tool alone, a scripted
# smoke run, the image steps, the icon sets and a desktop archive. Prints one JSON summary on standard output;
# progress and the tools' own lines go to standard error. Stops at the first failing step with
# its status.
set -uo pipefail

usage="Usage: scripts/build-reskin.sh RESKIN_DIR [--builds-dir DIR] [--out DIR] [--build-dir DIR] [--web]
       scripts/build-reskin.sh --preflight [--web]
       scripts/build-reskin.sh --keystore-secret NAME"
help_text="$usage

Builds the reskin folder RESKIN_DIR in a fresh git worktree of the project's HEAD, made in a
private temporary folder and removed at the end (also on failure and on SIGINT or SIGTERM).

  --builds-dir DIR  where the build numbers are kept (reskins_builds/NAME/data.json); default
                    \$RESKIN_BUILDS_DIR, else the project's Vorn/Reskin
  --out DIR         where the reskin's output folder NAME/ is copied (images, apks);
                    default the project's output/
  --build-dir DIR   a build folder kept between runs (default: a fresh one, removed at the
                    end); either way every compile goes through ccache when it is installed
                    (\$CCACHE_DIR, else ccache's own folder; RESKIN_CCACHE=0 turns it off)
  --web             also build the reskin's web bundle (apks/NAME-VERSION-web.zip: the page,
                    the .js, the .wasm and the data package) and load it in headless Chromium
                    (the menu shown, the easy level dealt, a clean console)
  --preflight       only check that every program the job's steps run is present (with --web,
                    the web step's too) and exit: a CI job runs this before it reserves a
                    build number; a job checks the same first of all
  --keystore-secret NAME
                    only print the name of the CI secret that holds the key store data of
                    the reskin NAME: KEYSTORE_ and the name, upper case, '-' as '_'
  -h, --help        show this text

When RESKIN_DIR/key_stroe_data.js holds no password (or is missing) and RESKIN_KEYSTORE_DATA
is set, that variable's text (the same JSON record: keystore_pass, keyalias_pass, alias_name)
stands in for the file, in a private copy of the reskin folder that the job removes; the
passwords are never printed.

A missing program is one line naming it and the package list that installs it
(scripts/packages-LIST.txt, installed by scripts/install-deps.sh LIST, or scripts/web/install.sh
for the web list).

Exit status: 0 when every step passed, 2 for a usage error, 127 when a program is missing (the
job does not start: no summary), else the failing step's status."

die_usage() {
  echo "build-reskin.sh: $1" >&2
  echo "$usage" >&2
  exit 2
}

# The CI secret of a reskin's key store data: secret names are upper case letters, digits and
# '_', so the name rule's '-' becomes '_' (two reskins apart only so share the secret).
keystore_secret() {
  local upper
  upper=$(printf '%s' "$1" | tr 'a-z-' 'A-Z_')
  printf 'KEYSTORE_%s\n' "$upper"
}

reskin=""
builds_dir="${RESKIN_BUILDS_DIR:-}"
out_dir=""
build_dir=""
web=no
preflight_only=no
while (($# > 0)); do
  case "$1" in
    -h | --help)
      echo "$help_text"
      exit 0
      ;;
    --web)
      web=yes
      shift
      ;;
    --preflight)
      preflight_only=yes
      shift
      ;;
    --keystore-secret)
      (($# == 2)) || die_usage "--keystore-secret takes one reskin NAME and nothing else"
      [[ "$2" =~ ^[A-Za-z0-9_][A-Za-z0-9_-]*$ ]] ||
        die_usage "a reskin's name is letters, digits, '_' and '-', not starting with '-'; not '$2'"
      keystore_secret "$2"
      exit 0
      ;;
    --builds-dir | --out | --build-dir)
      (($# >= 2)) && [[ -n "$2" ]] || die_usage "$1 needs a folder"
      case "$1" in
        --builds-dir) builds_dir=$2 ;;
        --out) out_dir=$2 ;;
        --build-dir) build_dir=$2 ;;
      esac
      shift 2
      ;;
    --*) die_usage "unknown option $1" ;;
    *)
      [[ -z "$reskin" ]] || die_usage "one RESKIN_DIR only, not also $1"
      reskin=$1
      shift
      ;;
  esac
done

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel 2>/dev/null) || repo=""

# Every program a step runs that a Debian base system lacks, with the step and the package
# list that installs it: checked before the job takes its folder or a build number, so that a
# machine set up with the wrong lists fails in one line a program, not halfway through the line.
preflight() {
  local needed=(
    "git:worktree:line" "cmake:build-tool:game" "ninja:build-tool:game" "c++:build-tool:game"
    "cc:build-tool:game" "pkg-config:build-tool:game" "cpack:package:game"
  )
  if [[ "$web" == yes ]]; then
    needed+=(
      "zip:web:line" "ccache:web:web" "emcc:web:web" "emcmake:web:web" "python3:web:web"
      "make:web:web" "dpkg-source:web:web" "node:web:web" "chromium:web:web"
      "brotli:web:web" "zopflipng:web:web" "wasm-opt:web:web"
    )
    # The browser tests' client comes from the checkout's copy, else through npm.
    [[ -n "$repo" && -d "$repo/web/tests/node_modules/puppeteer-core" ]] ||
      needed+=("npm:web:web")
  fi
  local entry program step_name list missing=0
  for entry in "${needed[@]}"; do
    IFS=: read -r program step_name list <<<"$entry"
    command -v "$program" >/dev/null 2>&1 && continue
    local how="scripts/install-deps.sh $list"
    [[ "$list" != web ]] || how="scripts/web/install.sh"
    echo "build-reskin.sh: $program is missing (the $step_name step runs it): $how installs it, from scripts/packages-$list.txt" >&2
    missing=1
  done
  return $((missing ? 127 : 0))
}

if [[ "$preflight_only" == yes ]]; then
  [[ -z "$reskin" ]] || die_usage "--preflight takes no RESKIN_DIR"
  preflight
  exit
fi
[[ -n "$reskin" ]] || die_usage "no RESKIN_DIR given"
[[ -d "$reskin" ]] || die_usage "not a reskin folder: $reskin"
preflight || exit

[[ -n "$repo" ]] || die_usage "$(dirname "$0")/.. is not a git checkout of the project"
reskin=$(cd "$reskin" && pwd)
name=$(basename "$reskin")
# The one rule of a reskin's name, as list-reskins.sh and the reservation check it: the name
# becomes folders and arguments of the steps.
[[ "$name" =~ ^[A-Za-z0-9_][A-Za-z0-9_-]*$ ]] ||
  die_usage "a reskin's name is letters, digits, '_' and '-', not starting with '-'; not '$name'"
builds_dir=$(realpath -m "${builds_dir:-$repo/Vorn/Reskin}")
out_dir=$(realpath -m "${out_dir:-$repo/output}")
[[ -z "$build_dir" ]] || build_dir=$(realpath -m "$build_dir")

# git's worktree commands are not safe to run at once on one repository (two adds of folders
# named alike take one administrative folder; a prune removes what an add is making), so every
# job's adds, removes and prunes take turns on a lock in the repository's common git folder.
worktrees_lock="$(git -C "$repo" rev-parse --path-format=absolute --git-common-dir)/reskin-worktrees.lock"
worktrees() {
  flock "$worktrees_lock" git -C "$repo" worktree "$@"
}

# A job's private folder (its worktree, a cold build) is marked alive by a lock the job holds
# for as long as it runs: a folder whose lock is free belongs to a job that died (SIGKILL, a
# lost machine), and the next job removes it and the worktree registered for it. The marker
# is locked under another name and only then renamed to .alive, so a sweep never sees a live
# job's marker unlocked. A folder without the marker is a job's first instant, or what a job
# killed while it removed its folder left: it is removed once it is older than a grace period.
sweep_grace_minutes=10
sweep_dead_jobs() {
  local folder
  for folder in "${TMPDIR:-/tmp}"/reskin-job.*; do
    [[ -d "$folder" && ! -L "$folder" && -O "$folder" && "$folder" != "$job" ]] || continue
    if [[ -f "$folder/.alive" ]]; then
      # A second descriptor on the marker: the lock is free only when no live job holds it.
      # Opened for reading only, never created, and still the folder's marker once locked: a
      # job that removes its own folder and ends frees the lock of a marker already gone.
      (exec 3<"$folder/.alive" && flock -n 3 && [[ "$folder/.alive" -ef /dev/fd/3 ]]) \
        2>/dev/null || continue
      echo "build-reskin.sh: removing $folder, left by a job that is no longer running" >&2
    else
      [[ -n $(find "$folder" -maxdepth 0 -mmin "+$sweep_grace_minutes" 2>/dev/null) ]] || continue
      echo "build-reskin.sh: removing $folder, left without its lock over $sweep_grace_minutes minutes ago" >&2
    fi
    local worktree
    for worktree in "$folder/source" "$folder/tree"; do
      [[ ! -d "$worktree" ]] || worktrees remove --force "$worktree" >/dev/null 2>&1 || true
    done
    rm -rf "$folder"
  done
  worktrees prune >/dev/null 2>&1 || true
}

job=$(mktemp -d "${TMPDIR:-/tmp}/reskin-job.XXXXXX") || exit 1
chmod 700 "$job"
exec 8>"$job/.alive.taking"
flock 8
mv -f "$job/.alive.taking" "$job/.alive" || exit 1
# The worktree is "source" in the build base (the job's folder, or the kept build folder,
# which one job holds at a time), beside the build's own "cmake" folder: see the compile cache.
tree="${build_dir:-$job}/source"
owns_tree=no
# Every step's temporary files stay inside the job's folder: what a step leaves there goes
# with the job, and a write beside it is a write outside the step's folders (see fetch_files).
step_tmp="$job/tmp"
mkdir -m 700 "$step_tmp" || exit 1
sweep_dead_jobs

# A key store data file that holds no password: the CI hands the record in
# RESKIN_KEYSTORE_DATA (from the reskin's secret), and the steps read it from a private copy
# of the reskin folder inside the job's folder, which the load step empties of it again.
holds_password() {
  [[ -f "$1" ]] && grep -Eq '"(keystore_pass|keyalias_pass)"[[:space:]]*:[[:space:]]*"[^"]' "$1"
}
keystore_from_environment=no
if ! holds_password "$reskin/key_stroe_data.js" && [[ -n "${RESKIN_KEYSTORE_DATA:-}" ]]; then
  mkdir -m 700 "$job/reskin" && cp -R "$reskin" "$job/reskin/$name" || exit 1
  rm -f "$job/reskin/$name/key_stroe_data.js"
  (umask 077 && printf '%s\n' "$RESKIN_KEYSTORE_DATA" >"$job/reskin/$name/key_stroe_data.js") || exit 1
  reskin="$job/reskin/$name"
  keystore_from_environment=yes
  echo "build-reskin.sh: $name's key_stroe_data.js holds no password: the key store data comes from RESKIN_KEYSTORE_DATA (the secret $(keystore_secret "$name"))" >&2
elif ! holds_password "$reskin/key_stroe_data.js"; then
  echo "build-reskin.sh: $name's key_stroe_data.js holds no password, and RESKIN_KEYSTORE_DATA (the secret $(keystore_secret "$name")) is not set" >&2
fi

# --- the summary --------------------------------------------------------------------------

json_string() {
  local s
  s=$(printf '%s' "$1" | tr -d '\000-\010\013\014\016-\037')
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//$'\n'/\\n}
  s=${s//$'\t'/\\t}
  s=${s//$'\r'/\\r}
  printf '"%s"' "$s"
}

version=""
build_id=""
failed_step=""
status=0
steps_json=""
files=()
delivered=no
# The output staging folders this job made: a failed or interrupted job removes its own.
staged=()
summary_printed=0

print_summary() {
  ((summary_printed)) && return
  summary_printed=1
  # Always on the job's own standard output, even from a trap that runs inside a step whose
  # output goes elsewhere.
  exec >&7
  # A failed job delivers nothing (the output folder is replaced only when the whole line
  # passed), so it lists no file; a passed one lists what is there.
  local files_json="" f
  if ((status == 0)) && [[ "$delivered" == yes ]]; then
    while IFS= read -r f; do
      files_json+="${files_json:+,}$(json_string "$f")"
    done <"$job/delivered.txt"
  fi
  printf '{"reskin":%s,"version":%s,"build_id":%s,"status":%s,"failed_step":%s,' \
    "$(json_string "$name")" "$( [[ -n "$version" ]] && json_string "$version" || echo null)" \
    "${build_id:-null}" "$( ((status == 0)) && echo '"ok"' || echo '"failed"')" \
    "$( [[ -n "$failed_step" ]] && json_string "$failed_step" || echo null)"
  printf '"exit_status":%d,"files":[%s],"seconds":{%s}}\n' "$status" "$files_json" "$steps_json"
}

cleanup() {
  trap - EXIT INT TERM
  # Only a worktree this job made: in a kept build folder another job's may stand there.
  if [[ "$owns_tree" == yes && -d "$tree" ]]; then
    worktrees remove --force "$tree" >/dev/null 2>&1 || true
    rm -rf "$tree"
  fi
  worktrees prune >/dev/null 2>&1 || true
  ((${#staged[@]} == 0)) || rm -rf "${staged[@]}"
  rm -rf "$job"
}

on_exit() {
  [[ "$BASHPID" == "$$" ]] || return 0
  print_summary
  cleanup
}

# The running step's command, in a process group of its own: the job waits on it in a way
# that a signal interrupts at once, and a signal ends the whole group. The trap itself only
# notes the signal and signals the step's group; the job stops at the next safe point (the
# step's wait returning, the start of a command, the end of a step), so a signal that comes
# while a command is being started (bash runs the trap after the fork, before `child=$!`) is
# acted on once its process is recorded and can never leave a step running unseen.
child=""
spawning=0
held_signal=""
run() {
  [[ -z "$held_signal" ]] || interrupted
  spawning=1
  TMPDIR="$step_tmp" setsid "$@" &
  child=$!
  spawning=0
  [[ -z "$held_signal" ]] || interrupted
  wait "$child"
  local result=$?
  [[ -z "$held_signal" ]] || interrupted
  child=""
  return "$result"
}

# Signals the step's group, or the step's process alone while it has not made its group yet
# (between the fork and setsid).
signal_child() {
  kill "-$1" -- "-$child" 2>/dev/null || kill "-$1" "$child" 2>/dev/null
}

child_alive() {
  kill -0 -- "-$child" 2>/dev/null || kill -0 "$child" 2>/dev/null
}

stop_child() {
  [[ -n "$child" ]] || return 0
  signal_child TERM || return 0
  local waited=0
  while child_alive && ((waited < 10)); do
    sleep 0.1
    waited=$((waited + 1))
  done
  signal_child KILL || true
  wait "$child" 2>/dev/null || true
}

on_signal() {
  # A step's process between its fork and its exec still carries the job's traps: signalled
  # then, it only ends, and leaves the summary and the folders to the job.
  if [[ "$BASHPID" != "$$" ]]; then
    trap - EXIT INT TERM
    exit "$1"
  fi
  held_signal=$1
  if ((!spawning)) && [[ -n "$child" ]]; then
    signal_child TERM || true
  fi
}

# Ends the job for the signal noted: the step's group, the summary, the folders.
interrupted() {
  status=$held_signal
  [[ -n "$failed_step" ]] || failed_step="${current_step:-start} (interrupted)"
  stop_child
  on_exit
  exit "$status"
}

exec 7>&1
trap on_exit EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM

# Runs one step: its name, then the command. Its time goes into the summary; a failure ends the
# job with the step's status.
current_step=""
step() {
  local label=$1
  shift
  current_step=$label
  echo "== $label" >&2
  local started=$EPOCHREALTIME
  "$@"
  local result=$?
  [[ -z "$held_signal" ]] || interrupted
  local seconds
  seconds=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
  steps_json+="${steps_json:+,}$(json_string "$label"):$seconds"
  if ((result != 0)); then
    echo "build-reskin.sh: step $label failed with status $result" >&2
    failed_step=$label
    status=$result
    exit "$result"
  fi
}

# --- the steps ----------------------------------------------------------------------------

data="$tree/assets"
build_base="${build_dir:-$job}"
cmake_dir="$build_base/cmake"
source_dir="$tree"
tool="$cmake_dir/apps/reskin-tool"
game="$cmake_dir/apps/memory-game"

# Every job compiles through one content-keyed cache (ccache, in $CCACHE_DIR or its default),
# shared by all reskins: paths under the build base are hashed relative to the compile's
# folder, and the worktree is a real folder "source" beside "cmake" in either mode (ccache
# resolves links first, so a link to a worktree elsewhere was hashed by its own path), so a
# job with --build-dir and one without hit each other's compiles. RESKIN_CCACHE=0 turns it off.
launcher=()
if [[ "${RESKIN_CCACHE:-1}" != 0 ]] && command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$build_base" CCACHE_NOHASHDIR=1
fi

# Compile jobs at once: RESKIN_JOB_PARALLEL, else one a core.
jobs="${RESKIN_JOB_PARALLEL:-$(nproc)}"

run_tool() {
  run "$tool" --data-path "$data" --builds-dir "$builds_dir" "$@"
}

make_worktree() {
  owns_tree=yes
  # A kept build folder may hold the worktree of a job killed before its clean-up (or the
  # link an older job made there).
  if [[ -e "$tree" || -L "$tree" ]]; then
    worktrees remove --force "$tree" >/dev/null 2>&1
    rm -rf "$tree" && worktrees prune >/dev/null 2>&1
  fi
  run flock "$worktrees_lock" git -C "$repo" worktree add --quiet --detach "$tree" HEAD >&2
}

configure() {
  run cmake -S "$source_dir" -B "$cmake_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMEMORY_TESTS=OFF -DMEMORY_BENCH=OFF "${launcher[@]}" "$@" >&2
}

build_tool() {
  configure && run cmake --build "$cmake_dir" --parallel "$jobs" --target reskin-tool >&2
}

check() {
  run "$tool" check "$reskin" >&2
}

# The version this job's own update-version reserved: the job carries it to load, the archive
# and the summary, because the stored number may be another job's by the time load runs.
update_version() {
  run_tool update-version "$reskin" >"$job/version.txt" || return
  local printed
  printed=$(head -n 1 "$job/version.txt")
  [[ "$printed" =~ ^1\.([1-9][0-9]{0,9})$ ]] || {
    echo "update-version: printed '$printed', not a version 1.N" >&2
    return 1
  }
  version=$printed
  build_id=${BASH_REMATCH[1]}
  echo "update-version: $name is at version $version" >&2
}

field_of() {
  sed -n "s/^ *\"$1\": *\"\{0,1\}\([^\"]*\)\"\{0,1\},\{0,1\}$/\1/p" "$job/build-config.json" | head -n 1
}

load() {
  # The passwords stay out of the job: nothing of the desktop line signs, and what it prints
  # shows them as "***". A signing step writes them with load --secrets-file for itself alone.
  run_tool load "$reskin" --build-number "$build_id" >"$job/build-config.json" || return
  # Read: the passwords handed in by the environment go from the disk at once.
  [[ "$keystore_from_environment" != yes ]] || rm -f "$reskin/key_stroe_data.js"
  app_name=$(field_of app_name)
  local loaded_version loaded_id
  loaded_version=$(field_of version)
  loaded_id=$(field_of build_id)
  [[ "$loaded_version" == "$version" && "$loaded_id" == "$build_id" ]] || {
    echo "load: the build configuration names version '$loaded_version' (build '$loaded_id'), not this job's $version" >&2
    return 1
  }
  run_tool config set-reskin "$reskin" >/dev/null && run_tool dirs >"$job/dirs.txt"
}

fetch_graphics() {
  run_tool fetch-graphics "$reskin" >&2
}

fetch_files() {
  if [[ ! -f "$reskin/fetch.json" ]]; then
    echo "fetch-files: skipped, $name has no fetch.json" >&2
    return 0
  fi
  # The fetch list is the reskin's, outside input: besides the tool's own refusal of paths
  # that leave the data path, the job fails when anything in its folder outside the data path
  # and the step's temporary folder was created or changed while the step ran.
  local started="$job/.fetch-files.started"
  : >"$started" && sleep 0.02
  run_tool fetch-files "$reskin/fetch.json" "$reskin" >&2 || return
  local outside
  local scanned=("$job")
  [[ "$tree" == "$job"/* ]] || scanned+=("$tree")
  outside=$(find "${scanned[@]}" \( -path "$data" -o -path "$step_tmp" \) -prune -o \
    -cnewer "$started" -print | head -n 10)
  rm -f "$started"
  if [[ -n "$outside" ]]; then
    echo "fetch-files: $name's fetch list wrote outside the data path $data:" >&2
    printf '  %s\n' "$outside" >&2
    return 1
  fi
}

build_game() {
  # The archive is named after the app; its name keeps to file-name characters. The desktop
  # entry shows the app's name (on one line) and installs the icon set the icons step draws.
  app_file=$(printf '%s' "${app_name:-$name}" | tr -c 'A-Za-z0-9._-' '_')
  app_title=$(printf '%s' "${app_name:-$name}" | tr '\000-\037' ' ')
  icon_dir=$(sed -n 's/^IconOutputDir\t//p' "$job/dirs.txt")
  configure -DMEMORY_APP_NAME="$app_file" -DMEMORY_APP_VERSION="$version" \
    -DMEMORY_APP_TITLE="$app_title" -DMEMORY_ICON_SET="$icon_dir/hicolor" &&
    run cmake --build "$cmake_dir" --parallel "$jobs" --target memory-game reskin-tool >&2
}

# A colour of the reskin's generated defaults as #RRGGBB (a web manifest's form), or nothing.
reskin_colour() {
  sed -n "s/.* $1 = \"\(#[0-9A-Fa-f]\{6\}\)[0-9A-Fa-f]\{0,2\}\";/\1/p" "$data/generated_reskinData.hpp" |
    head -n 1
}

# The menu and each level, dealt: every dump must name its scene and hold its cards.
smoke() {
  local script="$job/smoke.txt"
  cat >"$script" <<'EOF'
wait 1
dump
click main_canvas/easy
wait 2
dump
key back
wait 1
click main_canvas/normal
wait 2
dump
key back
wait 1
click main_canvas/hard
wait 2
dump
quit
EOF
  run "$game" --headless --data-path "$data" --prefs "$job/smoke.sqlite3" \
    --probe-url http://127.0.0.1:9/ --seed 1 --script "$script" >"$job/smoke.out" \
    2>"$job/smoke.err"
  local result=$?
  if ((result != 0)) || [[ -s "$job/smoke.err" ]]; then
    echo "smoke: the game ended with status $result and wrote:" >&2
    cat "$job/smoke.err" >&2
    return $((result != 0 ? result : 1))
  fi
  local expected=("start_scene 0" "6_cards 6" "12_cards 12" "20_cards 20") i=0 line
  while IFS= read -r line; do
    local scene cards
    scene=$(printf '%s' "$line" | sed -n 's/^{"scene":"\([^"]*\)".*/\1/p')
    cards=$(printf '%s' "$line" | grep -o '"card":{' | wc -l)
    if [[ "$scene $cards" != "${expected[i]:-}" ]]; then
      echo "smoke: dump $((i + 1)) shows '$scene' with $cards cards, not '${expected[i]:-nothing}'" >&2
      return 1
    fi
    i=$((i + 1))
  done <"$job/smoke.out"
  ((i == ${#expected[@]})) || {
    echo "smoke: $i dumps, not ${#expected[@]}" >&2
    return 1
  }
}

# Adds the files a tool printed (one path a line, under the reskin's output folder) to the
# summary, as they will stand in --out.
list_outputs() {
  local f
  while IFS= read -r f; do
    files+=("$out_dir/$name/${f#*/output/"$name"/}")
  done <"$1"
}

# The store screenshots are framed with their captions when the reskin has a captions file.
images() {
  local frame=()
  [[ ! -f "$reskin/captions.json" ]] || frame=(--frame)
  run_tool images --game "$game" "${frame[@]}" >"$job/images.txt" || return
  list_outputs "$job/images.txt"
}

# The store and launcher icons, drawn by the game from the reskin's icon package.
icons() {
  run_tool icons --game "$game" >"$job/icons.txt" || return
  list_outputs "$job/icons.txt"
}

# The web bundle, from the same worktree (its pictures, cards and colours), into ApkDir beside the
# desktop archive; then the bundle is loaded as a player would load it.
web_bundle() {
  local site="$build_base/web/site" apk_dir
  apk_dir=$(sed -n 's/^ApkDir\t//p' "$job/dirs.txt")
  [[ -n "$apk_dir" ]] || {
    echo "web: no ApkDir" >&2
    return 1
  }
  # The page installs as the reskin's own app: its names, title colour and card colour, and the
  # icon set the icons step drew. Through the build base's link, so that the compile cache sees
  # this job's paths as any other's.
  run env BUILD_WEB_DIR="$build_base/web" MEMORY_WEB_NAME="$app_title" \
    MEMORY_WEB_SHORT_NAME="$app_title" MEMORY_WEB_THEME_COLOR="$(reskin_colour MemmoryGameColor)" \
    MEMORY_WEB_BACKGROUND_COLOR="$(reskin_colour CardBackgroundColor)" \
    MEMORY_WEB_ICON_SET="$icon_dir" "$source_dir/scripts/web/build.sh" >&2 || return
  local bundle="$apk_dir/$app_file-$version-web.zip"
  rm -f "$bundle"
  (cd "$site" && run zip -q -r -X "$bundle" .) || return
  files+=("$out_dir/$name/apks/$(basename "$bundle")")
  # The browser tests' client, from the checkout's copy when it has one, else from its lock file.
  local tests="$tree/web/tests"
  if [[ -d "$repo/web/tests/node_modules/puppeteer-core" ]]; then
    ln -sfn "$repo/web/tests/node_modules" "$tests/node_modules"
  else
    (cd "$tests" && run npm ci --no-audit --no-fund --prefer-offline >&2) || return
  fi
  run node "$tests/smoke.mjs" "$site" "$job/web-smoke.png" >&2
}

package() {
  local apk_dir
  apk_dir=$(sed -n 's/^ApkDir\t//p' "$job/dirs.txt")
  [[ -n "$apk_dir" ]] || {
    echo "package: no ApkDir" >&2
    return 1
  }
  (cd "$cmake_dir" && run cpack -G TGZ -B "$job/package" >&2) || return
  local archive
  for archive in "$job"/package/*.tar.gz; do
    [[ -f "$archive" ]] || {
      echo "package: cpack wrote no archive" >&2
      return 1
    }
    cp "$archive" "$apk_dir/" || return
    files+=("$out_dir/$name/apks/$(basename "$archive")")
  done
  # The reskin's output replaces what an earlier job left for it, once it is copied whole: a
  # copy that fails (a full disk) leaves the earlier output as it was. The copy is staged under
  # a name of this job's own, and two jobs of one reskin swap theirs in by turns, so the folder
  # is always one job's output whole.
  mkdir -p "$out_dir" || return
  local fresh stale
  fresh=$(mktemp -d "$out_dir/.$name.new.XXXXXX") || return
  stale="$out_dir/.$name.old.${fresh##*.new.}"
  staged+=("$fresh" "$stale")
  # mktemp's folder is private; the output folder has the modes any other folder gets.
  chmod "$(umask -S)" "$fresh" && cp -R "$tree/output/$name/." "$fresh" || return
  (
    flock 6 || exit
    if [[ -e "$out_dir/$name" ]]; then
      mv -T "$out_dir/$name" "$stale" || exit
    fi
    # A swap that fails halfway puts the earlier output back.
    mv -T "$fresh" "$out_dir/$name" || {
      [[ ! -e "$stale" ]] || mv -T "$stale" "$out_dir/$name"
      exit 1
    }
    # What the summary lists is what stood in the folder when this job's output went in.
    for f in "${files[@]}"; do
      [[ -e "$f" ]] && printf '%s\n' "$f"
    done >"$job/delivered.txt"
  ) 6<"$out_dir" || return
  rm -rf "$stale"
  delivered=yes
}

# Two jobs on one kept build folder take turns.
if [[ -n "$build_dir" ]]; then
  mkdir -p "$build_dir" || exit 1
  exec 9>"$build_dir/.lock"
  flock 9
fi

step worktree make_worktree
step build-tool build_tool
step check check
step update-version update_version
step load load
step fetch-graphics fetch_graphics
step fetch-files fetch_files
step build build_game
step smoke smoke
step images images
step icons icons
[[ "$web" == yes ]] && step web web_bundle
step package package
current_step=""
[[ -z "$held_signal" ]] || interrupted
