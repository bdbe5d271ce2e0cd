#!/usr/bin/env bash
# Reserves the next build number of one reskin in a branch of a git repository that holds
# NAME/data.json for every reskin ({"last_build_number":N}), so the numbers outlive every cache
# and every workspace. The branch is advanced by a compare-and-swap: fetch it, bump the
# reskin's record in a new commit on top, push without force; a push the remote turns down
# because the branch moved in between means another job won the race, so it fetches again and
# retries. Then it writes N-1 into the builds folder, so that the job's own update-version
# advances it to exactly N. A job that fails after this leaves a gap, never a repeat.
set -uo pipefail
# git's messages are read below (a ref it could not find or lock): in its own language.
export LC_ALL=C

usage="Usage: scripts/reserve-build-number.sh NAME --remote URL_OR_PATH --builds-dir DIR [--branch BRANCH] [--repo DIR] [--tries N]
       scripts/reserve-build-number.sh --chunk FILE --remote URL_OR_PATH [--branch BRANCH] [--repo DIR] [--tries N]
       scripts/reserve-build-number.sh NAME --number N --builds-dir DIR
       scripts/reserve-build-number.sh NAME --numbers JSON --builds-dir DIR [--remote ... as above]
       scripts/reserve-build-number.sh NAME --succeeded COMMIT --remote URL_OR_PATH [--branch BRANCH] [--repo DIR] [--tries N]"
help_text="$usage

Reserves the next build number of the reskin NAME in BRANCH (default reskin-builds) of the
git repository --remote, creating the branch when it does not exist yet, prints the number on
standard output and writes one less into DIR/reskins_builds/NAME/data.json.

  --remote URL_OR_PATH  the repository that keeps the numbers: a URL, a path, or a remote's
                        name in --repo
  --builds-dir DIR      the builds folder that the job's update-version reads
  --branch BRANCH       the branch holding NAME/data.json (default reskin-builds)
  --repo DIR            a git repository whose configuration (remotes and credentials) the
                        fetch and the push use; it is read, never changed (the work is done
                        in a temporary repository), and runs given one DIR take turns
  --tries N             pushes to try before giving up on a busy branch (default 100)
  --chunk FILE          reserve the next number of every reskin FILE names (one a line, or a
                        JSON array of names; - for standard input) in one commit and one
                        push, and print them as one JSON object {\"NAME\":N,...}: a CI's
                        listing job reserves a whole chunk so, and hands each job its number
  --number N            only write N-1 into DIR/reskins_builds/NAME/data.json and print N:
                        a job handed the number that its chunk reserved for it
  --numbers JSON        what --chunk printed: NAME's number there is handed over as with
                        --number; when JSON is empty or lacks NAME (the chunk's reservation
                        failed, or a run by hand), NAME's own number is reserved at --remote
  --succeeded COMMIT    record in NAME's record that a build of COMMIT (a commit id, or a
                        revision of --repo such as HEAD) passed, keeping its number: the
                        listing builds a reskin again until a build of it passes
                        ({\"last_build_number\":N,\"last_success\":\"COMMIT\"})
  -h, --help            show this text

With GITHUB_TOKEN set (a CI step's token), an https remote is given it as git's HTTP header
through the environment alone: it is never written into a repository's configuration.

Exit status: 0 with the number reserved, 2 for a usage error, 1 for any other failure."

me="reserve-build-number.sh"

die_usage() {
  echo "$me: $1" >&2
  echo "$usage" >&2
  exit 2
}

die() {
  echo "$me: $1" >&2
  exit 1
}

[[ $# -gt 0 ]] || die_usage "no NAME given"
# Help only alone: with more arguments, a first '-h' is a reskin's name, and refused below, so a
# reskin so named can never pass for a reservation that took no number.
if (($# == 1)); then
  case "$1" in
    -h | --help)
      echo "$help_text"
      exit 0
      ;;
  esac
fi
# The name is always the first argument, unless a chunk's list takes its place.
chunk_file=""
if [[ "$1" == --chunk ]]; then
  (($# >= 2)) && [[ -n "$2" ]] || die_usage "--chunk needs a file of names"
  chunk_file=$2
  name=""
  shift 2
else
  name=$1
  shift
fi
given_number=""
succeeded=""
chunk_numbers=""
remote=""
builds_dir=""
branch="reskin-builds"
work_repo=""
tries=100
while (($# > 0)); do
  case "$1" in
    --remote | --builds-dir | --branch | --repo | --tries | --number | --succeeded)
      if (($# < 2)) || [[ -z "$2" ]]; then
        die_usage "$1 needs a value"
      fi
      case "$1" in
        --remote) remote=$2 ;;
        --builds-dir) builds_dir=$2 ;;
        --branch) branch=$2 ;;
        --repo) work_repo=$2 ;;
        --tries) tries=$2 ;;
        --number) given_number=$2 ;;
        --succeeded) succeeded=$2 ;;
      esac
      shift 2
      ;;
    --numbers)
      # May be empty: a chunk that reserved nothing.
      (($# >= 2)) || die_usage "$1 needs a value"
      chunk_numbers=$2
      shift 2
      ;;
    *) die_usage "unknown argument $1" ;;
  esac
done

# The name becomes a folder of the branch and of the builds folder: nothing that could climb
# out of them, hide, or read as an option (the rule of list-reskins.sh and build-reskin.sh).
name_rule='^[A-Za-z0-9_][A-Za-z0-9_-]*$'
check_name() {
  [[ "$1" =~ $name_rule ]] ||
    die_usage "a reskin's name is letters, digits, '_' and '-', not starting with '-'; not '$1'"
}
names=()
if [[ -n "$chunk_file" ]]; then
  [[ -z "$builds_dir" && -z "$given_number" ]] ||
    die_usage "--chunk prints the numbers; it takes no --builds-dir and no --number"
  [[ "$chunk_file" == - || -f "$chunk_file" ]] || die_usage "not a file: $chunk_file"
  listed=$(cat -- "$chunk_file" 2>/dev/null | head -c 1048576) || die_usage "can't read $chunk_file"
  # A JSON array of names (as a workflow's matrix holds them) or one name a line; what is not
  # a name by the rule is refused whole, so no parsing trick can slip a name through.
  if [[ "$listed" =~ ^[[:space:]]*\[ ]]; then
    listed=$(printf '%s' "$listed" | tr -d '[]"[:space:]' | tr ',' '\n')
  fi
  declare -A listed_once=()
  while IFS= read -r entry; do
    [[ -n "$entry" ]] || continue
    check_name "$entry"
    [[ -z "${listed_once[$entry]:-}" ]] || continue
    listed_once[$entry]=1
    names+=("$entry")
  done <<<"$listed"
elif [[ -n "$succeeded" ]]; then
  check_name "$name"
  names=("$name")
  [[ -z "$builds_dir" && -z "$given_number" && -z "$chunk_numbers" ]] ||
    die_usage "--succeeded records a build that passed; it takes no --builds-dir, --number or --numbers"
else
  check_name "$name"
  names=("$name")
  [[ -n "$builds_dir" ]] || die_usage "no --builds-dir given"
fi
# A chunk's numbers hand this reskin's over; a chunk without it leaves the job to reserve its own.
if [[ -n "$chunk_numbers" && -z "$chunk_file" ]]; then
  [[ -z "$given_number" ]] || die_usage "--number or --numbers, not both"
  number_pattern="[{,][[:space:]]*\"$name\"[[:space:]]*:[[:space:]]*([0-9]+)[[:space:]]*[,}]"
  if [[ "$chunk_numbers" =~ $number_pattern ]]; then
    given_number=${BASH_REMATCH[1]}
  else
    echo "$me: the chunk's numbers hold none for $name; reserving its own" >&2
  fi
fi
if [[ -n "$given_number" ]]; then
  [[ "$given_number" =~ ^[1-9][0-9]{0,9}$ ]] && ((given_number < 2147483647)) ||
    die_usage "--number takes a build number from 1 up, not $given_number"
else
  [[ -n "$remote" ]] || die_usage "no --remote given"
  [[ "$remote" != -* ]] || die_usage "not a repository: $remote"
fi
[[ "$tries" =~ ^[1-9][0-9]{0,3}$ ]] || die_usage "--tries takes a count from 1 to 9999, not $tries"
if [[ "$branch" == -* ]] || ! git check-ref-format --branch "$branch" >/dev/null 2>&1; then
  die_usage "not a branch name: $branch"
fi
[[ -d "$remote" ]] && remote=$(realpath "$remote")
# The commit a passed build was made of: an id as it is, else a revision of the given repository.
if [[ -n "$succeeded" ]]; then
  if [[ ! "$succeeded" =~ ^[0-9a-f]{40}$ ]]; then
    [[ "$succeeded" != -* ]] || die_usage "not a commit: $succeeded"
    resolved=$(git -C "${work_repo:-.}" rev-parse --verify -q "$succeeded^{commit}" 2>/dev/null) ||
      die_usage "not a commit of ${work_repo:-.}: $succeeded"
    succeeded=$resolved
  fi
fi
[[ -z "$builds_dir" ]] || builds_dir=$(realpath -m "$builds_dir")

# The job's update-version advances the builds folder's record by one: leave it one short.
hand_over() {
  local record_dir="$builds_dir/reskins_builds/$name"
  mkdir -p "$record_dir" || die "can't make $record_dir"
  if ! printf '{"last_build_number":%d}' "$(($1 - 1))" >"$record_dir/data.json.new" ||
    ! mv -f "$record_dir/data.json.new" "$record_dir/data.json"; then
    die "build $1 of $name is reserved but can't write $record_dir/data.json"
  fi
}

if [[ -n "$given_number" ]]; then
  hand_over "$given_number"
  echo "$me: build $given_number of $name, reserved with its chunk, handed to the builds folder" >&2
  echo "$given_number"
  exit 0
fi
if ((${#names[@]} == 0)); then
  echo "{}"
  exit 0
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/reserve-build-number.XXXXXX") || die "can't make a temporary folder"
scratch=$(realpath "$scratch")
trap 'rm -rf "$scratch"' EXIT
# The work (a shallow fetch, the new commit) is done in a repository of this run's own: a
# fetch into the given one would make a full clone shallow and make runs sharing it fail on
# its shallow.lock. The given repository lends its configuration alone, by an include.
given_config=""
if [[ -n "$work_repo" ]]; then
  [[ -d "$work_repo" ]] || die_usage "not a folder: $work_repo"
  given_git_dir=$(git -C "$work_repo" rev-parse --path-format=absolute --git-common-dir 2>/dev/null) ||
    die_usage "not a git repository: $work_repo"
  given_config="$given_git_dir/config"
  # Runs given one repository take turns on a lock of their own: the folder itself, opened
  # for reading, so that nothing is written into it.
  exec 4<"$given_git_dir" && flock 4 || die "can't take the lock on $given_git_dir"
fi
work_repo="$scratch/repo"
git init -q --bare "$work_repo" || die "can't make a scratch repository in $work_repo"
if [[ -n "$given_config" ]]; then
  git -C "$work_repo" config include.path "$given_config" ||
    die "can't read the configuration of $given_config"
fi

# A CI hands the write token to this step alone, in GITHUB_TOKEN (its checkout keeps no
# credentials): it goes to git as the HTTP header the remote's host takes, through git's
# environment, so it is never written into a repository's configuration nor shown in a
# command line. Only over https: a token never travels in clear text.
if [[ -n "${GITHUB_TOKEN:-}" ]]; then
  remote_url=$remote
  if [[ "$remote" != *://* && "$remote" != /* ]]; then
    remote_url=$(git -C "$work_repo" config --get "remote.$remote.url" 2>/dev/null) || remote_url=""
  fi
  if [[ "$remote_url" =~ ^(https://[^/@]+)/ ]]; then
    config_index=${GIT_CONFIG_COUNT:-0}
    export "GIT_CONFIG_KEY_$config_index=http.${BASH_REMATCH[1]}/.extraheader"
    export "GIT_CONFIG_VALUE_$config_index=AUTHORIZATION: basic $(printf 'x-access-token:%s' "$GITHUB_TOKEN" | base64 -w 0)"
    export GIT_CONFIG_COUNT=$((config_index + 1))
  else
    echo "$me: GITHUB_TOKEN is given, but $remote is no https remote: the token is not used" >&2
  fi
fi

fetched="refs/reserve-build-number/fetched"
export GIT_INDEX_FILE="$scratch/index"
export GIT_AUTHOR_NAME="${GIT_AUTHOR_NAME:-reskin build numbers}"
export GIT_AUTHOR_EMAIL="${GIT_AUTHOR_EMAIL:-reskin-builds@localhost}"
export GIT_COMMITTER_NAME="${GIT_COMMITTER_NAME:-$GIT_AUTHOR_NAME}"
export GIT_COMMITTER_EMAIL="${GIT_COMMITTER_EMAIL:-$GIT_AUTHOR_EMAIL}"
g() { git -C "$work_repo" "$@"; }
trap 'g update-ref -d "$fetched" >/dev/null 2>&1; rm -rf "$scratch"' EXIT

# The commit the remote's branch points at now, or nothing when the branch does not exist.
remote_tip() {
  local listing
  listing=$(g ls-remote --heads -- "$remote" "refs/heads/$branch" 2>"$scratch/ls-remote.err") || {
    die "can't read $remote: $(sed -n "s/^fatal: //p" "$scratch/ls-remote.err" | head -n 1)"
  }
  echo "${listing%%[[:space:]]*}"
}

# The number stored in the record text and the commit of its last passed build (or "-"), or a
# failure when the text is not a record.
stored_number() {
  local text=$1 pattern='^[[:space:]]*\{[[:space:]]*"last_build_number"[[:space:]]*:[[:space:]]*([0-9]{1,10})[[:space:]]*(,[[:space:]]*"last_success"[[:space:]]*:[[:space:]]*"([0-9a-f]{40})"[[:space:]]*)?\}[[:space:]]*$'
  [[ "$text" =~ $pattern ]] || return 1
  local n=$((10#${BASH_REMATCH[1]}))
  ((n < 2147483647)) || return 1
  echo "$n ${BASH_REMATCH[3]:--}"
}

# The record of number $1 and last passed build $2 ("-" for none), in the builds folder's format.
record_text() {
  if [[ "$2" == - ]]; then
    printf '{"last_build_number":%d}' "$1"
  else
    printf '{"last_build_number":%d,"last_success":"%s"}' "$1" "$2"
  fi
}

# What the commit holds at NAME, in `shape`: "none", "record" (a file NAME/data.json), else
# the words naming what is there instead, so that every shape of a broken record is one line.
record_shape() {
  local entry mode type name=$2
  entry=$(g ls-tree "$1" -- "$name") || return 1
  if [[ -z "$entry" ]]; then
    shape=none
    return 0
  fi
  read -r mode type _ <<<"$entry"
  if [[ "$type" != tree ]]; then
    shape="missing: $name is a $(describe_entry "$mode" "$type"), not a folder"
    return 0
  fi
  entry=$(g ls-tree "$1" -- "$name/data.json") || return 1
  read -r mode type _ <<<"$entry"
  if [[ -z "$entry" ]]; then
    shape="missing: the folder $name holds no data.json"
  elif [[ "$type" != blob || "$mode" == 120000 ]]; then
    shape="a $(describe_entry "$mode" "$type"), not a build record ({\"last_build_number\":N})"
  else
    shape=record
  fi
}

describe_entry() {
  case "$1:$2" in
    120000:*) echo "link" ;;
    *:tree) echo "folder" ;;
    *:commit) echo "submodule" ;;
    *) echo "file" ;;
  esac
}

# One try: reads the branch (a branch not there yet makes an orphan first commit), makes the
# commit that advances every name and pushes it in place of what was read. Fills `number`
# (name to number); a chunk leaves out, with one line each, the names whose record is broken.
# Returns 0 when pushed, 3 when another job moved the branch in between, 1 on anything else.
declare -A number=()
try_reserve() {
  local base="" record parent=() blob tree commit now n last success stored
  number=()
  g read-tree --empty || return 1
  if g fetch -q --no-tags --no-write-fetch-head --depth=1 -- "$remote" \
    "+refs/heads/$branch:$fetched" 2>"$scratch/fetch.err"; then
    base=$(g rev-parse --verify -q "$fetched^{commit}") || return 1
    g read-tree "$base" || return 1
    parent=(-p "$base")
  else
    now=$(remote_tip) || return 1
    if [[ -n "$now" ]]; then
      # The branch is there now: made in between, or the fetch itself failed.
      grep -qi "couldn't find remote ref" "$scratch/fetch.err" && return 3
      echo "$me: can't fetch $branch from $remote: $(sed -n "s/^fatal: //p" "$scratch/fetch.err" | head -n 1)" >&2
      return 1
    fi
  fi
  local cacheinfo=() broken=0
  for n in "${names[@]}"; do
    last=0
    success=-
    shape=none
    if [[ -n "$base" ]]; then
      record_shape "$base" "$n" || return 1
    fi
    if [[ "$shape" == record ]]; then
      record=$(g cat-file blob "$base:$n/data.json") || return 1
      stored=$(stored_number "$record") || shape="not a build record ({\"last_build_number\":N})"
      read -r last success <<<"${stored:-0 -}"
    fi
    if [[ "$shape" != record && "$shape" != none ]]; then
      echo "$me: $n/data.json of $branch in $remote is $shape; left as it is" >&2
      broken=$((broken + 1))
      continue
    fi
    if [[ -n "$succeeded" ]]; then
      # A passed build keeps its number, and the record names its commit.
      number[$n]=$last
      success=$succeeded
    else
      number[$n]=$((last + 1))
    fi
    blob=$(record_text "${number[$n]}" "$success" | g hash-object -w --stdin) || return 1
    cacheinfo+=(--cacheinfo "100644,$blob,$n/data.json")
  done
  if [[ -z "$chunk_file" ]] && ((broken)); then
    return 1
  fi
  ((${#number[@]} > 0)) || return 4
  local subject="builds of ${#number[@]} reskins reserved"
  [[ -n "$chunk_file" ]] || subject="$name: build ${number[$name]}"
  [[ -z "$succeeded" ]] || subject="$name: build ${number[$name]} of $succeeded passed"
  g update-index --add "${cacheinfo[@]}" &&
    tree=$(g write-tree) &&
    commit=$(g commit-tree "${parent[@]}" -m "$subject" -m "$stamp" "$tree") ||
    return 1
  pushes=$((pushes + 1))
  g push -q --porcelain -- "$remote" "$commit:refs/heads/$branch" \
    >"$scratch/push.out" 2>"$scratch/push.err" && return 0
  # Turned down: a race when the branch moved since it was read (the remote's ref lock also
  # turns down the loser of two pushes landing at once); anything else is a real refusal.
  now=$(remote_tip) || return 1
  # A push whose answer was lost on the way back may have landed all the same.
  [[ "$now" != "$commit" ]] || return 0
  if [[ "$now" != "$base" ]] ||
    grep -qiE "cannot lock ref|failed to lock|unable to create .*\.lock" \
      "$scratch/push.out" "$scratch/push.err"; then
    return 3
  fi
  echo "$me: $remote refused the push to $branch: $(refusal_reason)" >&2
  return 1
}

# Why the remote turned the push down, in its own words: what its hooks printed ("remote: "
# lines), then the reason of the rejected ref in git's porcelain ("! SRC:DST [remote rejected]
# (REASON)"), else git's own error line; never the porcelain's closing "Done".
refusal_reason() {
  local said reason
  said=$(sed -n 's/^remote: *//p' "$scratch/push.err" | sed 's/[[:space:]]*$//' | grep . |
    grep -v '^error: hook declined' | paste -sd ';' | sed 's/;/; /g')
  reason=$(sed -n 's/^!.*\[[^]]*\] *(\(.*\))$/\1/p; s/^!.*\(\[[^]]*\]\)$/\1/p' "$scratch/push.out" |
    head -n 1)
  if [[ -z "$reason" ]]; then
    reason=$(sed -n 's/^\(error\|fatal\): *//p' "$scratch/push.err" | head -n 1)
  fi
  if [[ -n "$said" && -n "$reason" ]]; then
    echo "$said ($reason)"
  else
    echo "${said:-${reason:-no reason given}}"
  fi
}

# Two jobs making the same advance in the same second would make the very same commit, and
# the second push would "succeed" as already there: each run's commit carries its own stamp.
stamp="reserved by $(uname -n) pid $$ at $(date -u +%Y-%m-%dT%H:%M:%S.%NZ), $RANDOM$RANDOM"
pushes=0
what="$name's number"
[[ -z "$succeeded" ]] || what="$name's passed build"
[[ -z "$chunk_file" ]] || what="the numbers of ${#names[@]} reskins"
for ((attempt = 1; attempt <= tries; attempt++)); do
  try_reserve
  case $? in
    0) break ;;
    4)
      # Every record of the chunk is broken: nothing to push, nothing reserved.
      echo "{}"
      exit 1
      ;;
    3)
      echo "$me: $branch moved while reserving $what; trying again" >&2
      # A random pause growing with the tries (up to a second), so that many jobs racing for
      # the branch do not stay in step.
      pause=$((RANDOM % (100 * (attempt < 10 ? attempt : 10))))
      sleep "$((pause / 1000)).$(printf '%03d' $((pause % 1000)))"
      ;;
    *) exit 1 ;;
  esac
done
if ((attempt > tries)); then
  [[ -z "$chunk_file" ]] || die "$branch of $remote stayed busy for $tries tries; no number reserved for the chunk"
  die "$branch of $remote stayed busy for $tries tries; no number reserved for $name"
fi

if [[ -n "$chunk_file" ]]; then
  json=""
  for n in "${names[@]}"; do
    [[ -n "${number[$n]:-}" ]] && json+="${json:+,}\"$n\":${number[$n]}"
  done
  echo "$me: reserved the builds of ${#number[@]} reskins in $branch: $pushes push(es), $attempt tries" >&2
  echo "{$json}"
  # A chunk with a broken record leaves that reskin out: its job fails alone, with the line.
  ((${#number[@]} == ${#names[@]}))
  exit
fi
if [[ -n "$succeeded" ]]; then
  echo "$me: recorded in $branch that build ${number[$name]} of $name, from $succeeded, passed" >&2
  exit 0
fi
hand_over "${number[$name]}"
echo "$me: reserved build ${number[$name]} of $name in $branch" >&2
echo "${number[$name]}"
