#!/usr/bin/env bash
# Runs a CI job's steps, as written out by the clean-root test, in a clean Debian 12 minbase root
# made anew by debootstrap: what a fresh `container: debian:12` job starts from. The caches a CI
# runner restores (actions/cache) are bind-mounted where the workflow restores them.
#
#   run-steps.sh STEPS_DIR WORK_DIR
#
# STEPS_DIR holds, in the order of their names, NN.run (a step's script), NN.env (its
# variables, NAME=value a line) and NN.checkout (actions/checkout: a clone of STEPS_DIR/origin.git
# into the workspace, and the caches mounted); STEPS_DIR/mounts holds "HOST_DIR ROOT_PATH" lines
# (ROOT_PATH may start with $GITHUB_WORKSPACE). The root is made in WORK_DIR/root and removed
# at the end, every mount undone first, also on failure or a signal.
# CLEAN_ROOT_MIRROR is the Debian mirror (default http://deb.debian.org/debian);
# CLEAN_ROOT_APT_ARCHIVES a folder of downloaded packages kept between runs (apt checks each
# against the signed index it fetches anew, so they are the mirror's own bytes).
set -euo pipefail
steps=$(cd "$1" && pwd)
work=$(cd "$2" && pwd)
root="$work/root"
mirror=${CLEAN_ROOT_MIRROR:-http://deb.debian.org/debian}
workspace=/workspace

mounted=()
undo_mounts() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  mounted=()
  # Nothing of the root may stay mounted: removing it would then remove a cache's files.
  if grep -qF " $root" /proc/self/mountinfo; then
    echo "run-steps.sh: mounts under $root are left; the root is kept" >&2
    return 1
  fi
  rm -rf --one-file-system "$root"
}
# The running command, in a process group of its own: a signal ends the whole group before
# the mounts are undone.
child=""
run() {
  setsid "$@" &
  child=$!
  local result=0
  wait "$child" || result=$?
  child=""
  return "$result"
}
on_signal() {
  if [[ -n "$child" ]]; then
    kill -TERM -- "-$child" 2>/dev/null
    sleep 1
    kill -KILL -- "-$child" 2>/dev/null
  fi
  exit "$1"
}
trap 'undo_mounts' EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM

# mount_at SOURCE ROOT_PATH OPTIONS...
mount_at() {
  local source=$1 path="$root$2"
  mkdir -p "$path"
  shift 2
  mount "$@" "$source" "$path"
  mounted+=("$path")
}

started=$EPOCHREALTIME
seconds() { awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }'; }

rm -rf --one-file-system "$root"
echo "== debootstrap --variant=minbase bookworm ($mirror)" >&2
run debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 || {
  tail -20 "$work/debootstrap.log" >&2
  exit 1
}
echo "   $(seconds) s" >&2
# A debian:12 image reads the point releases and the security archive too (debootstrap's list
# names the release alone): its deb822 list, with this machine's mirror.
rm -f "$root/etc/apt/sources.list"
cat >"$root/etc/apt/sources.list.d/debian.sources" <<SOURCES
Types: deb
URIs: $mirror
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: ${mirror%/debian}/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount_at proc /proc -t proc
mount_at tmpfs /dev/shm -t tmpfs
mount_at devpts /dev/pts -t devpts -o newinstance,ptmxmode=0666
if [[ -n "${CLEAN_ROOT_APT_ARCHIVES:-}" ]]; then
  mkdir -p "$CLEAN_ROOT_APT_ARCHIVES/partial"
  mount_at "$CLEAN_ROOT_APT_ARCHIVES" /var/cache/apt/archives --bind
  # The kept packages stay for the next run.
  echo 'APT::Keep-Downloaded-Packages "true";' >"$root/etc/apt/apt.conf.d/99keep-downloads"
  rm -f "$root/etc/apt/apt.conf.d/docker-clean"
fi
mkdir -p "$root/github"
: >"$root/github/env"
# A step's outputs are read by expressions, which this runner does not evaluate: the file is
# there for the step to write, as the runner's is.
: >"$root/github/output"
cp -a "$steps/origin.git" "$root/origin.git"

environment=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  LANG=C.UTF-8 GITHUB_WORKSPACE="$workspace" GITHUB_ENV=/github/env GITHUB_OUTPUT=/github/output
  CI=true)
shopt -s nullglob
mapfile -t all_steps < <(printf '%s\n' "$steps"/*.run "$steps"/*.checkout | sort)
for step in "${all_steps[@]}"; do
  label=$(basename "$step")
  if [[ "$step" == *.checkout ]]; then
    echo "== checkout" >&2
    run chroot "$root" git clone -q /origin.git "$workspace"
    while read -r host path; do
      [[ -n "$host" ]] || continue
      mkdir -p "$host"
      mount_at "$host" "${path/\$GITHUB_WORKSPACE/$workspace}" --bind
    done <"$steps/mounts"
    continue
  fi
  echo "== $label: $(head -c 200 "${step%.run}.name" 2>/dev/null || true) ($(seconds) s)" >&2
  variables=("${environment[@]}")
  while IFS= read -r line; do
    [[ "$line" == *=* ]] && variables+=("$line")
  done <"$root/github/env"
  while IFS= read -r line; do
    [[ "$line" == *=* ]] && variables+=("$line")
  done <"${step%.run}.env"
  cp "$step" "$root/github/step.sh"
  # GitHub runs a step's script with bash -e in the workspace.
  run chroot "$root" /usr/bin/env -i "${variables[@]}" bash -e -c \
    'mkdir -p "$GITHUB_WORKSPACE" && cd "$GITHUB_WORKSPACE" && exec bash -e /github/step.sh' ||
    {
      echo "run-steps.sh: step $label failed ($(seconds) s)" >&2
      exit 1
    }
done
echo "== the steps took $(seconds) s in all" >&2
