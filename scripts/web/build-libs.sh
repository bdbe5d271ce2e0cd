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

# Every library is compiled for size: a phone downloads and compiles all of it before the first
# frame, and none of them is where the frame's time goes (bench/web/web_bench.sh).
cflags="-Oz -DNDEBUG"

cmake_lib() {
  local src=$1
  shift
  run emcmake cmake -S "$src" -B "$src/web-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$cflags" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
  run cmake --build "$src/web-build" -j"$jobs"
  run cmake --install "$src/web-build"
}

if step SDL2; then
  # Only what the page calls: video through WebGL (GLES2), events, audio, timers, the pads, the
  # preference folder and SDL_OpenURL. No haptic, sensor, power, locale, HID or shared-object
  # loading, no dummy or disk drivers; and of the surface code only the converting blits
  # (pictures and text are converted once to RGBA, never blended by SDL): no generated blitters,
  # RLE, YUV or software renderer, which WebGL makes unused.
  src=$(fetch libsdl2)
  cmake_lib "$src" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF \
    -DSDL_THREADS=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF \
    -DSDL_HIDAPI=OFF -DSDL_LOADSO=OFF -DSDL_DUMMYAUDIO=OFF -DSDL_DISKAUDIO=OFF \
    -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF -DSDL_OPENGL=OFF \
    -DCMAKE_C_FLAGS_RELEASE="$cflags -DSDL_HAVE_BLIT_A=0 -DSDL_HAVE_BLIT_AUTO=0 -DSDL_HAVE_RLE=0 -DSDL_HAVE_YUV=0 -DSDL_VIDEO_RENDER_SW=0"
  built SDL2
fi

if step zlib; then
  # FreeType reads compressed fonts and the studios write their packages (libzip) with zlib: one
  # copy for both. Its configure script serves (its CMake file names a Windows resource that
  # Debian's source drops).
  src=$(fetch zlib)
  (cd "$src" && export CFLAGS="$cflags" && run emconfigure ./configure --static --prefix="$prefix" &&
    run emmake make -j"$jobs" libz.a && run emmake make install)
  built zlib
fi

if step FreeType; then
  # Only what the game's fonts need: TrueType outlines (sfnt, truetype), the smooth rasteriser and
  # the auto-hinter (the fonts carry no hinting programs, so FreeType hints them with it and the
  # bytecode interpreter never runs). No compressed, bitmap, colour, variable, Type 1 or CFF
  # fonts, no glyph names; and no zlib (gzip and WOFF fonts only), so no copy of its own either.
  src=$(fetch freetype)
  cat >"$src/include/freetype/config/ftmodule.h" <<'MODULES'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
MODULES
  for option in FT_CONFIG_OPTION_ENVIRONMENT_PROPERTIES FT_CONFIG_OPTION_USE_LZW FT_CONFIG_OPTION_USE_ZLIB \
    FT_CONFIG_OPTION_POSTSCRIPT_NAMES FT_CONFIG_OPTION_ADOBE_GLYPH_LIST FT_CONFIG_OPTION_MAC_FONTS \
    FT_CONFIG_OPTION_GUESSING_EMBEDDED_RFORK FT_CONFIG_OPTION_INCREMENTAL FT_CONFIG_OPTION_SVG \
    TT_CONFIG_OPTION_EMBEDDED_BITMAPS TT_CONFIG_OPTION_COLOR_LAYERS \
    TT_CONFIG_OPTION_POSTSCRIPT_NAMES TT_CONFIG_OPTION_SFNT_NAMES \
    TT_CONFIG_OPTION_BYTECODE_INTERPRETER TT_CONFIG_OPTION_SUBPIXEL_HINTING \
    TT_CONFIG_OPTION_GX_VAR_SUPPORT TT_CONFIG_OPTION_BDF AF_CONFIG_OPTION_CJK \
    AF_CONFIG_OPTION_INDIC; do
    grep -q "^#define $option\b" "$src/include/freetype/config/ftoption.h" ||
      { echo "FreeType's ftoption.h has no $option to turn off" >&2; exit 1; }
    sed -i "s|^#define $option\b.*|/* #undef $option */|" "$src/include/freetype/config/ftoption.h"
  done
  cmake_lib "$src" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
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
  # The browser's file system has no shared memory for a WAL index: the rollback journal serves.
  # The rest leaves out what the store's SQL (engine/platform/preferences.cpp: one table, PRAGMAs,
  # SELECT / upsert / DELETE, BEGIN, the backup API) never uses. Some change the grammar, so the
  # amalgamation is generated with them (OPTS reaches its parser and keyword generators). ATTACH
  # and VACUUM stay: the backup API is built on them.
  sqlite_opts="-DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_WAL \
    -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_DQS=0 -DSQLITE_MAX_EXPR_DEPTH=0 \
    -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_OMIT_DEPRECATED -DSQLITE_OMIT_PROGRESS_CALLBACK \
    -DSQLITE_OMIT_AUTHORIZATION -DSQLITE_OMIT_COMPLETE -DSQLITE_OMIT_DECLTYPE \
    -DSQLITE_OMIT_SHARED_CACHE -DSQLITE_OMIT_UTF16 -DSQLITE_OMIT_TRACE -DSQLITE_OMIT_EXPLAIN \
    -DSQLITE_OMIT_GET_TABLE -DSQLITE_OMIT_TCL_VARIABLE -DSQLITE_OMIT_INTROSPECTION_PRAGMAS \
    -DSQLITE_OMIT_JSON -DSQLITE_OMIT_DATETIME_FUNCS -DSQLITE_OMIT_WINDOWFUNC \
    -DSQLITE_OMIT_ALTERTABLE -DSQLITE_OMIT_ANALYZE -DSQLITE_OMIT_AUTOINCREMENT \
    -DSQLITE_OMIT_AUTOVACUUM -DSQLITE_OMIT_BLOB_LITERAL -DSQLITE_OMIT_CAST -DSQLITE_OMIT_CHECK \
    -DSQLITE_OMIT_COMPOUND_SELECT -DSQLITE_OMIT_CTE -DSQLITE_OMIT_FOREIGN_KEY \
    -DSQLITE_OMIT_GENERATED_COLUMNS -DSQLITE_OMIT_INCRBLOB -DSQLITE_OMIT_LOCALTIME \
    -DSQLITE_OMIT_REINDEX -DSQLITE_OMIT_TRIGGER -DSQLITE_OMIT_VIEW -DSQLITE_OMIT_VIRTUALTABLE \
    -DSQLITE_OMIT_DESERIALIZE -DSQLITE_OMIT_AUTOMATIC_INDEX -DSQLITE_OMIT_XFER_OPT \
    -DSQLITE_OMIT_SCHEMA_PRAGMAS -DSQLITE_OMIT_SCHEMA_VERSION_PRAGMAS -DSQLITE_OMIT_FLAG_PRAGMAS"
  (cd "$src/native" && run ../configure --disable-tcl --disable-readline &&
    run make sqlite3.c OPTS="$sqlite_opts")
  # shellcheck disable=SC2086 # the options are words
  run emcc $cflags -c "$src/native/sqlite3.c" -o "$work/sqlite3.o" $sqlite_opts
  run emar rcs "$prefix/lib/libsqlite3.a" "$work/sqlite3.o"
  cp "$src/native/sqlite3.h" "$prefix/include/"
  built SQLite
fi

if step FriBidi; then
  # Its config.sub predates the wasm triple: any cross triple serves, emcc is the compiler.
  src=$(fetch fribidi)
  (cd "$src" && export CFLAGS="$cflags" && run emconfigure ./configure --prefix="$prefix" --host=i686-pc-linux-gnu \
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
