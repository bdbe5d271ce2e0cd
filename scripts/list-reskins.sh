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

usage="Usage: scripts/list-reskins.sh [--repo DIR] [--since COMMIT] [--fetch REMOTE] [--builds-branch BRANCH] [--chunk-size N]"
help_text="$usage

Lists the reskin folders DIR/reskins/NAME of the repository DIR (default: the current folder).

  --repo DIR       the repository (default .)
  --since COMMIT   build only the reskins whose folders changed from COMMIT to HEAD, or every
                   reskin when anything outside reskins/ changed; an empty COMMIT, one of
                   zeros (a new branch) or one that is not there builds every reskin
  --fetch REMOTE   fetch COMMIT (one commit deep) from REMOTE when the clone lacks it, and
                   the records of --builds-branch
  --builds-branch BRANCH
                   also build every reskin whose last build did not pass: the branch of the
                   build numbers (reskin-builds; REMOTE's with --fetch, else the clone's own)
                   holds NAME/data.json with the commit of NAME's last passed build
                   (\"last_success\"), and a reskin without one, or whose folder (or anything
                   outside reskins/) changed since that commit, is built
  --chunk-size N   the most reskins in one chunk, 1 to 256 (default 256)
  -h, --help       show this text

A folder whose name is not letters, digits, '_' and '-' (or starts with '-') is skipped with a
line: the reservation and the job refuse such a name too; hidden folders are no exception. A
reskin that is a link to a folder changed when the link or what it points at changed; one that
links out of the repository, where no commit shows a change, is always built. Exit status: 0 when listed, 2 for a usage error, 1 for any other failure."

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
builds_branch=""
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
    --repo | --fetch | --chunk-size | --builds-branch)
      if (($# < 2)) || [[ -z "$2" ]]; then
        die_usage "$1 needs a value"
      fi
      case "$1" in
        --repo) repo=$2 ;;
        --fetch) fetch_from=$2 ;;
        --chunk-size) chunk_size=$2 ;;
        --builds-branch) builds_branch=$2 ;;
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
if [[ -n "$builds_branch" ]] &&
  { [[ "$builds_branch" == -* ]] || ! git check-ref-format --branch "$builds_branch" >/dev/null 2>&1; }; then
  die_usage "not a branch name: $builds_branch"
fi

# A CI step's token (GITHUB_TOKEN; the checkout keeps no credentials) goes to the fetches as
# git's HTTP header through the environment alone, never into the repository's configuration,
# and only to an https remote.
if [[ -n "${GITHUB_TOKEN:-}" && -n "$fetch_from" ]]; then
  remote_url=$fetch_from
  [[ "$fetch_from" == *://* ]] ||
    remote_url=$(git -C "$repo" config --get "remote.$fetch_from.url" 2>/dev/null) || remote_url=""
  if [[ "$remote_url" =~ ^(https://[^/@]+)/ ]]; then
    config_index=${GIT_CONFIG_COUNT:-0}
    export "GIT_CONFIG_KEY_$config_index=http.${BASH_REMATCH[1]}/.extraheader"
    export "GIT_CONFIG_VALUE_$config_index=AUTHORIZATION: basic $(printf 'x-access-token:%s' "$GITHUB_TOKEN" | base64 -w 0)"
    export GIT_CONFIG_COUNT=$((config_index + 1))
  fi
fi

# The one rule of a reskin's name, the same in the reservation and the job: it becomes a folder
# of the numbers' branch and an argument of the scripts, so nothing that could climb out of a
# folder, hide, or read as an option.
is_reskin_name() {
  [[ "$1" =~ ^[A-Za-z0-9_][A-Za-z0-9_-]*$ ]]
}

# A name as one line of a message: control characters (a line break) shown escaped, so that a
# name never splits the line.
shown_name() {
  if [[ "$1" == *[[:cntrl:]]* ]]; then
    printf '%s' "${1@Q}"
  else
    printf '%s' "$1"
  fi
}

# Every reskin folder there is (a link to a folder too), checked names only, one a line. Hidden
# folders are looked at as well: a name starting with '.' breaks the rule, and is said so.
all_reskins() {
  local folder name
  shopt -s dotglob nullglob
  for folder in "$repo"/reskins/*/; do
    [[ -d "$folder" ]] || continue
    # Not basename in $(...): that would drop a name's closing line breaks.
    name=${folder%/}
    name=${name##*/}
    if ! is_reskin_name "$name"; then
      echo "$me: skipping reskins/$(shown_name "$name"): a reskin's name is letters, digits, '_' and '-', not starting with '-'" >&2
      continue
    fi
    echo "$name"
  done
  shopt -u dotglob nullglob
}

# The reskins that are links to a folder: a change of what the link points at is a change of
# the reskin. Fills link_names (a target's path in the repository, to the names linking to it)
# and outside_links (links to a folder outside the repository, whose changes no commit shows).
declare -A link_names=()
outside_links=()
find_links() {
  local top name target
  top=$(git -C "$repo" rev-parse --show-toplevel 2>/dev/null) || return 0
  top=$(realpath -- "$top") || return 0
  for name in "$@"; do
    [[ -L "$repo/reskins/$name" ]] || continue
    target=$(realpath -- "$repo/reskins/$name") || continue
    if [[ "$target" == "$top"/* ]]; then
      target=${target#"$top"/}
      link_names[$target]+="${link_names[$target]:+ }$name"
    else
      outside_links+=("$name")
    fi
  done
}

# The reskins whose folders changed from the commit $1 to HEAD, one a line; "*" alone when all
# are to be built. Paths are read as git gives them, NUL-ended: a path holding a line break is
# one path.
changed_from() {
  local base=$1 paths=() path rest target linked=()
  mapfile -d '' -t paths < <(git -C "$repo" diff --name-only --no-renames -z "$base" HEAD --)
  wait "$!" || die "can't compare $base with HEAD in $repo"
  local names=()
  for path in "${paths[@]}"; do
    [[ -n "$path" ]] || continue
    case "$path" in
      reskins/*)
        # A path inside a reskin's folder, or the entry reskins/NAME itself (a link moved to
        # another target); a file beside the folders is no reskin and is filtered out below.
        rest=${path#reskins/}
        rest=${rest%%/*}
        # A name against the rule is no reskin's (its folder is skipped with its line).
        ! is_reskin_name "$rest" || names+=("$rest")
        ;;
      *)
        echo "$me: $(shown_name "$path") changed, outside reskins/: every reskin" >&2
        echo "*"
        return 0
        ;;
    esac
    # What a link points at changed: the reskins linking to it changed with it.
    for target in "${!link_names[@]}"; do
      if [[ "$path" == "$target" || "$path" == "$target"/* ]]; then
        read -r -a linked <<<"${link_names[$target]}"
        names+=("${linked[@]}")
      fi
    done
  done
  ((${#names[@]} == 0)) || printf '%s\n' "${names[@]}"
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
  changed_from "$since"
  # No commit shows what changed behind a link out of the repository: such a reskin is built.
  local name
  for name in "${outside_links[@]}"; do
    echo "$me: reskins/$name links out of the repository, where no commit shows a change: built" >&2
    echo "$name"
  done
}

mapfile -t every < <(all_reskins | LC_ALL=C sort -u)
find_links "${every[@]}"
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

# The reskins whose last build did not pass: no record of a passed build, or a change since it.
if [[ -n "$builds_branch" ]] && ((${#chosen[@]} < ${#every[@]})); then
  records=""
  if [[ -n "$fetch_from" ]]; then
    git -C "$repo" fetch -q --no-tags --depth=1 -- "$fetch_from" \
      "+refs/heads/$builds_branch:refs/list-reskins/records" 2>/dev/null &&
      records=refs/list-reskins/records
  elif git -C "$repo" rev-parse -q --verify "refs/heads/$builds_branch^{commit}" >/dev/null; then
    records="refs/heads/$builds_branch"
  fi
  declare -A passed_at=()
  if [[ -n "$records" ]]; then
    # One line a record that names its passed build: REF:NAME/data.json:{...}.
    record_pattern='^[^:]+:([A-Za-z0-9_][A-Za-z0-9_-]*)/data\.json:.*"last_success"[[:space:]]*:[[:space:]]*"([0-9a-f]{40})"'
    while IFS= read -r line; do
      [[ "$line" =~ $record_pattern ]] && passed_at[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
    done < <(git -C "$repo" grep -I -e '"last_success"' "$records" -- '*/data.json' 2>/dev/null)
  else
    echo "$me: no build records in $builds_branch: every reskin counts as never built" >&2
  fi
  declare -A is_chosen=() by_base=()
  for name in "${chosen[@]}"; do is_chosen[$name]=1; done
  failed=()
  for name in "${every[@]}"; do
    [[ -z "${is_chosen[$name]:-}" ]] || continue
    if [[ -z "${passed_at[$name]:-}" ]]; then
      failed+=("$name")
    else
      by_base[${passed_at[$name]}]+=" $name"
    fi
  done
  # Each commit of a passed build compared once with HEAD, for all the reskins it holds.
  for base in "${!by_base[@]}"; do
    read -r -a at_base <<<"${by_base[$base]}"
    if ! git -C "$repo" cat-file -e "$base^{commit}" 2>/dev/null && [[ -n "$fetch_from" ]]; then
      git -C "$repo" fetch -q --no-tags --depth=1 -- "$fetch_from" "$base" 2>/dev/null
    fi
    if ! since_pass=$(changed_from "$base" 2>/dev/null); then
      failed+=("${at_base[@]}")
      continue
    fi
    if [[ "$since_pass" == "*" ]]; then
      failed+=("${at_base[@]}")
      continue
    fi
    declare -A moved=()
    while IFS= read -r changed_name; do
      [[ -n "$changed_name" ]] && moved[$changed_name]=1
    done <<<"$since_pass"
    for name in "${at_base[@]}"; do
      [[ -z "${moved[$name]:-}" ]] || failed+=("$name")
    done
    unset moved
  done
  if ((${#failed[@]} > 0)); then
    mapfile -t failed < <(printf '%s\n' "${failed[@]}" | LC_ALL=C sort -u)
    shown=$(printf '%s, ' "${failed[@]:0:10}")
    ((${#failed[@]} <= 10)) || shown+="… "
    echo "$me: ${#failed[@]} more whose last build did not pass or that changed since: ${shown%, }" >&2
    mapfile -t chosen < <(printf '%s\n' "${chosen[@]}" "${failed[@]}" | grep . | LC_ALL=C sort -u)
  fi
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
