#!/usr/bin/env bash
# Builds the web build's libraries from Debian's own source packages (the versions of
# scripts/web/versions.txt) with Emscripten into static libraries, in a cache outside the tree
# keyed by those versions and the compiler's. Prints the cache's prefix on its last line; a
# second run finds the cache and only prints it. Never uses Emscripten's ports: they download.
#
#   scripts/web/build-libs.sh [--key]
#
# --key prints only the cache's key (the revisions that would be built and the compiler), for a
# CI cache step, and builds nothing.
set -euo pipefail
key_only=no
case "${1:-}" in
  --key) key_only=yes ;;
  "") ;;
  *)
    echo "build-libs.sh: unknown argument '$1' (--key, or nothing)" >&2
    exit 2
    ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
versions="$here/versions.txt"
jobs=${WEB_JOBS:-$(nproc)}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# Read to its end (sed, not head), so that emcc never writes into a closed pipe.
emcc_version=$(emcc --version | sed -n 1p)

# versions.txt pins each library's upstream version; the Debian revision built is the newest
# one of that version that the archive offers now, since a point release replaces the older
# revision's source there.
resolve() {
  local pkg=$1 upstream=$2 best="" candidate
  while read -r candidate; do
    local bare=${candidate#*:}
    [[ "${bare%-*}" == "$upstream" ]] || continue
    if [[ -z "$best" ]] || dpkg --compare-versions "$candidate" gt "$best"; then
      best=$candidate
    fi
  done < <(apt-cache showsrc "$pkg" 2>/dev/null | awk '$1 == "Version:" { print $2 }')
  echo "$best"
}
resolved=""
while read -r pkg upstream; do
  [[ -z "$pkg" || "$pkg" == \#* || "$pkg" == web-libs-recipe ]] && continue
  version=$(resolve "$pkg" "$upstream")
  if [[ -z "$version" ]]; then
    echo "build-libs.sh: Debian offers no source of $pkg $upstream (is the deb-src entry there? run scripts/web/install.sh)" >&2
    exit 1
  fi
  resolved+="$pkg $version"$'\n'
done <"$versions"
# The key: the revisions built, the recipe's number (bumped when this script changes how a
# library is built) and the compiler.
key=$( (printf '%s' "$resolved"; grep '^web-libs-recipe' "$versions"; echo "$emcc_version") |
  sha256sum | cut -c1-16)
if [[ "$key_only" == yes ]]; then
  echo "$key"
  exit 0
fi
cache_root=${MEMORY_WEB_LIBS:-${XDG_CACHE_HOME:-$HOME/.cache}/memory-game/web-libs}
prefix="$cache_root/$key"
if [[ -f "$prefix/.complete" ]]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache_root"
# One build at a time per cache: a second caller waits for the first and then reuses its work.
exec 9>"$cache_root/.lock"
flock 9
if [[ -f "$prefix/.complete" ]]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d "$cache_root/.work-XXXXXX")
trap 'rm -rf "$work"' EXIT
# A library built by an earlier run that stopped halfway is kept (its stamp is in the prefix).
mkdir -p "$prefix/include" "$prefix/lib"
log="$work/build.log"
echo "Building the web libraries into $prefix (log: $log)" >&2

# Fetches and unpacks (with Debian's patches applied) one source package at the pinned version,
# checked against the signed archive index by apt-get itself.
fetch() {
  local pkg=$1 version
  version=$(awk -v p="$pkg" '$1 == p { print $2 }' <<<"$resolved")
  [[ -n "$version" ]] || { echo "No version of $pkg in $versions" >&2; exit 1; }
  (cd "$work" && apt-get source -q "$pkg=$version" >>"$log" 2>&1) || {
    echo "apt-get source $pkg=$version failed (is the deb-src entry there? run scripts/web/install.sh)" >&2
    tail -5 "$log" >&2
    exit 1
  }
  local upstream=${version%-*}
  upstream=${upstream#*:}
  echo "$work/$pkg-$upstream"
}

# True (and a line) when the library still has to be built.
step() {
  if [[ -f "$prefix/.built-$1" ]]; then
    return 1
  fi
  echo "  $1" >&2
}

built() {
  touch "$prefix/.built-$1"
}

# Runs a build step, showing the log's tail when it fails.
run() {
  if ! "$@" >>"$log" 2>&1; then
    echo "Failed: $*" >&2
    tail -30 "$log" >&2
    exit 1
  fi
}

cmake_lib() {
  local src=$1
  shift
  run emcmake cmake -S "$src" -B "$src/web-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
  run cmake --build "$src/web-build" -j"$jobs"
  run cmake --install "$src/web-build"
}

if step SDL2; then
  src=$(fetch libsdl2)
  cmake_lib "$src" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF \
    -DSDL_THREADS=OFF
  built SDL2
fi

if step zlib; then
  # FreeType reads compressed fonts and the studios write their packages (libzip) with zlib: one
  # copy for both. Its configure script serves (its CMake file names a Windows resource that
  # Debian's source drops).
  src=$(fetch zlib)
  (cd "$src" && run emconfigure ./configure --static --prefix="$prefix" &&
    run emmake make -j"$jobs" libz.a && run emmake make install)
  built zlib
fi

if step FreeType; then
  # Without the zlib above FreeType would compile a copy of its own, whose names clash with it.
  src=$(fetch freetype)
  cmake_lib "$src" -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  built FreeType
fi

if step SDL2_image; then
  src=$(fetch libsdl2-image)
  cmake_lib "$src" -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=ON \
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
    -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=ON -DSDL2IMAGE_DEPS_SHARED=OFF
  built SDL2_image
fi

if step SDL2_ttf; then
  src=$(fetch libsdl2-ttf)
  cmake_lib "$src" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF
  built SDL2_ttf
fi

if step SDL2_mixer; then
  src=$(fetch libsdl2-mixer)
  cmake_lib "$src" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_WAVE=ON -DSDL2MIXER_CMD=OFF
  built SDL2_mixer
fi

if step SQLite; then
  # The source package holds SQLite's tree: its own (native) tools write the one-file amalgamation,
  # which Emscripten then compiles.
  src=$(fetch sqlite3)
  mkdir -p "$src/native"
  (cd "$src/native" && run ../configure --disable-tcl --disable-readline && run make sqlite3.c)
  # The browser's file system has no shared memory for a WAL index: the rollback journal serves.
  run emcc -O2 -c "$src/native/sqlite3.c" -o "$work/sqlite3.o" -DSQLITE_OMIT_LOAD_EXTENSION \
    -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_WAL
  run emar rcs "$prefix/lib/libsqlite3.a" "$work/sqlite3.o"
  cp "$src/native/sqlite3.h" "$prefix/include/"
  built SQLite
fi

if step FriBidi; then
  # Its config.sub predates the wasm triple: any cross triple serves, emcc is the compiler.
  src=$(fetch fribidi)
  (cd "$src" && run emconfigure ./configure --prefix="$prefix" --host=i686-pc-linux-gnu \
    --disable-shared --enable-static && run emmake make -C lib -j"$jobs" &&
    run emmake make -C lib install)
  [[ -f "$prefix/lib/libfribidi.a" ]] || { echo "FriBidi left no libfribidi.a" >&2; exit 1; }
  built FriBidi
fi

if step headers; then
  src=$(fetch nlohmann-json3)
  cp -r "$src/single_include/nlohmann" "$prefix/include/"
  src=$(fetch fmtlib)
  cp -r "$src/include/fmt" "$prefix/include/"
  built headers
fi

if step libzip; then
  # CMake cannot read type sizes from a wasm output: they are given. Only deflate is needed.
  src=$(fetch libzip)
  cmake_lib "$src" -DSIZEOF_OFF_T=8 -DHAVE_SIZEOF_OFF_T=TRUE -DSIZEOF_SIZE_T=4 \
    -DHAVE_SIZEOF_SIZE_T=TRUE -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF \
    -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include"
  built libzip
fi

printf '%s' "$resolved" >"$prefix/versions.txt"
touch "$prefix/.complete"
echo "$prefix"
