#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages-web.txt that are not installed yet, and adds
# the deb-src entry that `apt-get source` needs (for the suites of the machine's binary entries).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list="$here/../packages-web.txt"
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

# The source entry lives in a file of its own, so the machine's own entries stay as they are.
src_file=/etc/apt/sources.list.d/memory-game-web-src.sources
needs_update=no
if [[ ! -f "$src_file" ]]; then
  entry=$(python3 - <<'PY'
import glob, re
# Copies every binary Debian entry (deb822 or one-line) as a deb-src entry of the same suites.
out = []
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.sources")) \
        + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        text = open(path).read()
    except OSError:
        continue
    if path.endswith(".sources"):
        for stanza in re.split(r"\n\s*\n", text):
            fields = {}
            for line in stanza.splitlines():
                if line.startswith("#") or ":" not in line:
                    continue
                key, value = line.split(":", 1)
                fields[key.strip()] = value.strip()
            if fields.get("Types", "").split().count("deb") and "debian" in fields.get("URIs", ""):
                out.append(fields)
    else:
        for line in text.splitlines():
            parts = line.split()
            if len(parts) >= 4 and parts[0] == "deb" and "debian" in parts[1] and "[" not in parts[1]:
                out.append({"URIs": parts[1], "Suites": parts[2], "Components": " ".join(parts[3:])})
for fields in out:
    print("Types: deb-src")
    for key in ("URIs", "Suites", "Components", "Signed-By"):
        if key in fields:
            print(f"{key}: {fields[key]}")
    print()
PY
)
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
