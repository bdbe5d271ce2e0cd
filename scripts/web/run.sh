#!/usr/bin/env bash
# Installs what is missing, builds the web target and serves build-web/site/ on 127.0.0.1:
# `scripts/web/run.sh [--port N]` (8080 unless given). Open the printed address in a browser.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
port=8080
while [[ $# -gt 0 ]]; do
  case "$1" in
    --port)
      [[ $# -ge 2 && "$2" =~ ^[0-9]+$ ]] || { echo "--port takes a port number" >&2; exit 2; }
      port=$2
      shift 2
      ;;
    --port=*)
      port=${1#--port=}
      [[ "$port" =~ ^[0-9]+$ ]] || { echo "--port takes a port number" >&2; exit 2; }
      shift
      ;;
    *)
      echo "./run.sh --web takes only --port N, not '$1'" >&2
      exit 2
      ;;
  esac
done
"$here/install.sh"
"$here/build.sh"
exec python3 "$root/web/serve.py" --port "$port" --dir "${BUILD_WEB_DIR:-$root/build-web}/site"
