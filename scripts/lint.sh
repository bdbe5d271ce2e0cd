#!/usr/bin/env bash
# Checks the C++ sources as the repository's .clang-format and .clang-tidy say: clang-format
# must change nothing, and clang-tidy must find nothing (every finding is an error). Uses the
# compile commands of build/ (configured first when missing), runs one clang-tidy a core.
#   scripts/lint.sh [FILE...]   (default: every tracked .cpp of the desktop build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build="${BUILD_DIR:-$root/build}"
for tool in clang-format clang-tidy; do
  command -v "$tool" >/dev/null || {
    echo "lint.sh: $tool is not installed (apt-get install clang-format clang-tidy)" >&2
    exit 2
  }
done
if [[ ! -f "$build/compile_commands.json" ]]; then
  cmake --preset dev -B "$build" >/dev/null
fi
if (($# > 0)); then
  sources=("$@")
else
  # The web's back-ends and pages build with emscripten alone (its build has warnings as errors);
  # these compile commands are the desktop's.
  mapfile -t sources < <(git ls-files '*.cpp' | grep -v -e '^tests/fuzz/libfuzzer/' -e '_web[.]cpp$' \
    -e '^bench/web/')
fi
# The generated colour header is written by the tooling, not by hand.
mapfile -t formatted < <(git ls-files '*.cpp' '*.hpp' ':!assets/')
status=0
if ! clang-format --dry-run --Werror "${formatted[@]}" 2>"$build/lint-format.txt"; then
  echo "lint.sh: clang-format would change these files (run clang-format -i on them):" >&2
  grep -o '^[^:]*' "$build/lint-format.txt" | sort -u >&2
  status=1
fi
if ! printf '%s\0' "${sources[@]}" |
  xargs -0 -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --warnings-as-errors='*' \
    >"$build/lint-tidy.txt" 2>/dev/null; then
  echo "lint.sh: clang-tidy found these:" >&2
  grep -E '(warning|error):' "$build/lint-tidy.txt" | sort -u >&2
  status=1
fi
((status == 0)) && echo "lint.sh: ${#formatted[@]} files formatted, ${#sources[@]} sources clean" >&2
exit "$status"
