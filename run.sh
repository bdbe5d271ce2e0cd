#!/usr/bin/env bash
# Installs what is missing, builds the game alone, and starts it in a window.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
# `./run.sh --web [--port N]`: the game in a browser, served from build-web/site/ on 127.0.0.1.
if [[ "${1:-}" == --web ]]; then
  exec "$root/scripts/web/run.sh" "${@:2}"
fi
# Only a window needs a display: --help and the headless scripted mode run without one. This is
# a quick check before the build; the game itself refuses a window without a display anyway.
opens_window=yes
for arg in "$@"; do
  case "$arg" in
    --help | -h | --headless) opens_window=no ;;
  esac
done
if [[ "$opens_window" == yes && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: run it under a virtual one with 'xvfb-run ./run.sh'," \
    "or without a window with './run.sh --headless --script FILE'." >&2
  exit 1
fi
# Only what the game needs: the test and benchmark tools come with ./test.sh.
"$root/scripts/install-deps.sh" game
"$root/scripts/build.sh" --game
exec "${BUILD_DIR:-$root/build}/apps/memory-game" "$@"
