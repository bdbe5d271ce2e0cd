#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages-web.txt that are not installed yet, and adds
# the deb-src entry that `apt-get source` needs (for the suites of the machine's binary entries).
# Needs nothing beyond Debian's base system and apt.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list="$here/../packages-web.txt"
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

# Copies every binary Debian entry of the given apt source files (deb822 .sources or one-line
# .list) as a deb-src entry of the same suites, in deb822 form.
deb_src_entries() {
  awk '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    function entry(uris, suites, components, signed) {
      print "Types: deb-src"
      print "URIs: " uris
      if (suites != "") print "Suites: " suites
      if (components != "") print "Components: " components
      if (signed != "") print "Signed-By: " signed
      print ""
    }
    # The stanza read so far of a deb822 file, written when it is a binary Debian one.
    function flush() {
      if (f["Types"] ~ /(^|[ \t])deb([ \t]|$)/ && f["URIs"] ~ /debian/)
        entry(f["URIs"], f["Suites"], f["Components"], f["Signed-By"])
      split("", f)
    }
    FNR == 1 { flush() }
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^[ \t]*$/) { flush(); next }
      if ($0 ~ /^#/ || index($0, ":") == 0) next
      at = index($0, ":")
      f[trim(substr($0, 1, at - 1))] = trim(substr($0, at + 1))
      next
    }
    # A one-line entry without options: deb URI SUITE COMPONENT...
    $1 == "deb" && NF >= 4 && $2 ~ /debian/ && $2 !~ /\[/ {
      components = $4
      for (i = 5; i <= NF; i++) components = components " " $i
      entry($2, $3, components, "")
    }
    END { flush() }
  ' "$@"
}

# What this script runs before it installs anything: every one comes with Debian's base system,
# so a missing one means a machine this script can't serve; one line says which.
for program in apt-get dpkg-query awk; do
  command -v "$program" >/dev/null 2>&1 || {
    echo "install.sh: $program is missing: this script needs a Debian system with apt" >&2
    exit 1
  }
done
if ((${#sudo_cmd[@]} > 0)) && ! command -v sudo >/dev/null 2>&1; then
  echo "install.sh: sudo is missing: run this script as root, or install sudo" >&2
  exit 1
fi

# The source entry lives in a file of its own, so the machine's own entries stay as they are.
# It is derived with awk (in every Debian base system): python3 is among what this installs.
src_file=/etc/apt/sources.list.d/memory-game-web-src.sources
needs_update=no
if [[ ! -f "$src_file" ]]; then
  lists=()
  for path in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources \
    /etc/apt/sources.list.d/*.list; do
    [[ -f "$path" && -r "$path" ]] && lists+=("$path")
  done
  entry=""
  ((${#lists[@]} == 0)) || entry=$(deb_src_entries "${lists[@]}")
  if [[ -z "$entry" ]]; then
    echo "No Debian binary entry found in /etc/apt to copy as a deb-src entry" >&2
    exit 1
  fi
  printf '%s\n' "$entry" | "${sudo_cmd[@]}" tee "$src_file" >/dev/null
  needs_update=yes
fi

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done <"$list"
# Debian's nodejs comes without npm; a Node.js from elsewhere brings its own (and Debian's npm
# would conflict with it): only a machine without the command gets the package.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi
# A plain update: one told to read a single list drops the package lists of the others.
if [[ "$needs_update" == yes || ${#missing[@]} -gt 0 ]]; then
  "${sudo_cmd[@]}" apt-get update -q
fi
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
