#!/usr/bin/env bash
# Lists the reskins a CI run builds, split into chunks small enough for one job matrix each
# (GitHub's matrix holds at most 256 jobs). With --since, a change that touched only some
# reskin folders builds only those; a change anywhere outside reskins/ builds them all.
# Prints, in the form of $GITHUB_OUTPUT:
#   count=N               the reskins to build
#   chunks=[["a","b"],…]  their names, sorted, in chunks of at most --chunk-size
#   chunk_indexes=[0,1,…] one index a chunk, for a matrix over the chunks
# and one line on standard error saying what it chose and why.
set -uo pipefail

usage="Usage: scripts/list-reskins.sh [--repo DIR] [--since COMMIT] [--fetch REMOTE] [--chunk-size N]"
help_text="$usage

Lists the reskin folders DIR/reskins/NAME of the repository DIR (default: the current folder).

  --repo DIR       the repository (default .)
  --since COMMIT   build only the reskins whose folders changed from COMMIT to HEAD, or every
                   reskin when anything outside reskins/ changed; an empty COMMIT, one of
                   zeros (a new branch) or one that is not there builds every reskin
  --fetch REMOTE   fetch COMMIT (one commit deep) from REMOTE when the clone lacks it
  --chunk-size N   the most reskins in one chunk, 1 to 256 (default 256)
  -h, --help       show this text

A folder whose name is not letters, digits, '_' and '-' (or starts with '-') is skipped with a
line: the reservation and the job refuse such a name too. Exit status: 0 when listed, 2 for a usage error, 1 for any other failure."

me="list-reskins.sh"

die_usage() {
  echo "$me: $1" >&2
  echo "$usage" >&2
  exit 2
}

die() {
  echo "$me: $1" >&2
  exit 1
}

repo="."
since=""
since_given=0
fetch_from=""
chunk_size=256
while (($# > 0)); do
  case "$1" in
    -h | --help)
      echo "$help_text"
      exit 0
      ;;
    --since)
      (($# >= 2)) || die_usage "--since needs a commit (it may be empty)"
      since=$2
      since_given=1
      shift 2
      ;;
    --repo | --fetch | --chunk-size)
      if (($# < 2)) || [[ -z "$2" ]]; then
        die_usage "$1 needs a value"
      fi
      case "$1" in
        --repo) repo=$2 ;;
        --fetch) fetch_from=$2 ;;
        --chunk-size) chunk_size=$2 ;;
      esac
      shift 2
      ;;
    *) die_usage "unknown argument $1" ;;
  esac
done
if ! [[ "$chunk_size" =~ ^[1-9][0-9]{0,2}$ ]] || ((chunk_size > 256)); then
  die_usage "--chunk-size takes 1 to 256 (a job matrix holds at most 256), not $chunk_size"
fi
[[ -d "$repo" ]] || die_usage "not a folder: $repo"
[[ "$since" != -* && "$fetch_from" != -* ]] || die_usage "not a commit or a remote: $since $fetch_from"

# The one rule of a reskin's name, the same in the reservation and the job: it becomes a folder
# of the numbers' branch and an argument of the scripts, so nothing that could climb out of a
# folder, hide, or read as an option.
is_reskin_name() {
  [[ "$1" =~ ^[A-Za-z0-9_][A-Za-z0-9_-]*$ ]]
}

# Every reskin folder there is, checked names only, one a line.
all_reskins() {
  local folder name
  for folder in "$repo"/reskins/*/; do
    [[ -d "$folder" ]] || continue
    name=$(basename "$folder")
    if ! is_reskin_name "$name"; then
      echo "$me: skipping reskins/$name: a reskin's name is letters, digits, '_' and '-', not starting with '-'" >&2
      continue
    fi
    echo "$name"
  done
}

# The reskins that changed from $since to HEAD, one a line; "*" alone when all are to be built.
changed_reskins() {
  if [[ -z "$since" || "$since" =~ ^0+$ ]]; then
    echo "$me: no earlier commit to compare with: every reskin" >&2
    echo "*"
    return 0
  fi
  if ! git -C "$repo" cat-file -e "$since^{commit}" 2>/dev/null && [[ -n "$fetch_from" ]]; then
    git -C "$repo" fetch -q --no-tags --depth=1 -- "$fetch_from" "$since" 2>/dev/null
  fi
  if ! git -C "$repo" cat-file -e "$since^{commit}" 2>/dev/null; then
    echo "$me: $since is not in the clone (a forced push?): every reskin" >&2
    echo "*"
    return 0
  fi
  local paths
  paths=$(git -C "$repo" diff --name-only --no-renames -z "$since" HEAD -- | tr '\0' '\n') ||
    die "can't compare $since with HEAD in $repo"
  local path rest names=()
  while IFS= read -r path; do
    [[ -n "$path" ]] || continue
    case "$path" in
      reskins/*/*)
        rest=${path#reskins/}
        names+=("${rest%%/*}")
        ;;
      reskins/*) ;; # a file beside the reskin folders builds none of them
      *)
        echo "$me: $path changed, outside reskins/: every reskin" >&2
        echo "*"
        return 0
        ;;
    esac
  done <<<"$paths"
  ((${#names[@]} == 0)) || printf '%s\n' "${names[@]}"
}

mapfile -t every < <(all_reskins | LC_ALL=C sort -u)
if ((since_given)); then
  changed=$(changed_reskins) || exit 1
  if [[ "$changed" == "*" ]]; then
    chosen=("${every[@]}")
  else
    # Only the changed folders that are still there: a removed reskin is not built.
    chosen=()
    declare -A wanted=()
    while IFS= read -r name; do
      [[ -n "$name" ]] && wanted[$name]=1
    done <<<"$changed"
    for name in "${every[@]}"; do
      [[ -n "${wanted[$name]:-}" ]] && chosen+=("$name")
    done
  fi
else
  chosen=("${every[@]}")
fi

count=${#chosen[@]}
chunks=""
indexes=""
for ((start = 0, index = 0; start < count; start += chunk_size, index++)); do
  chunk=""
  for name in "${chosen[@]:start:chunk_size}"; do
    chunk+="${chunk:+,}\"$name\""
  done
  chunks+="${chunks:+,}[$chunk]"
  indexes+="${indexes:+,}$index"
done
if ((count == 0)); then
  if ((${#every[@]} == 0)); then
    echo "$me: no reskins in reskins/: nothing to build" >&2
  else
    echo "$me: no reskin folder changed: nothing to build" >&2
  fi
elif ((count < ${#every[@]})); then
  echo "$me: $count of ${#every[@]} reskins changed, in $index chunks of at most $chunk_size" >&2
else
  echo "$me: $count reskins in $index chunks of at most $chunk_size" >&2
fi
echo "count=$count"
echo "chunks=[$chunks]"
echo "chunk_indexes=[$indexes]"
