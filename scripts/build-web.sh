#!/usr/bin/env bash
# Builds the game for the browser (WebAssembly) with Debian 12's emscripten:
#   build-web/brambleway.html, .js, .wasm and .data
# Debian's emscripten has a frozen cache without its "ports", so every C/C++ library the game
# needs is built here from Debian's own source packages, once, into the dependency cache
# (BW_WEB_DEPS, default build-web-deps/). The content comes from the native build's shipped
# folder (BW_BUILD_DIR, default build/), which ./bootstrap.sh builds first.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

deps="${BW_WEB_DEPS:-$root/build-web-deps}"
out="${BW_WEB_BUILD_DIR:-$root/build-web}"
native="${BW_BUILD_DIR:-$root/build}"
jobs="${BW_JOBS:-$(nproc 2>/dev/null || echo 2)}"
case "$deps" in /*) ;; *) deps="$root/$deps" ;; esac
case "$out" in /*) ;; *) out="$root/$out" ;; esac
case "$native" in /*) ;; *) native="$root/$native" ;; esac

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600)

# The toolchain, the browser the page test drives, and what unpacks Debian's sources.
bash scripts/install-deps.sh web

# apt-get source needs deb-src entries: mirror the machine's own deb entries once.
src_list=/etc/apt/sources.list.d/brambleway-deb-src.sources
have_src() {
  grep -Rqs -e '^deb-src ' -e '^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null
}
if ! have_src; then
  tmp="$(mktemp)"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" >>"$tmp"
    echo >>"$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' >"$tmp.list" || true
    [ -s "$tmp.list" ] && "${sudo[@]}" install -m 0644 "$tmp.list" /etc/apt/sources.list.d/brambleway-deb-src.list
    rm -f "$tmp.list"
  fi
  [ -s "$tmp" ] && "${sudo[@]}" install -m 0644 "$tmp" "$src_list"
  rm -f "$tmp"
  "${apt[@]}" update
fi

# Debian's emscripten runs on Debian's python3 and finds acorn among Debian's node modules, even
# when another python3 or node comes first on PATH.
export EM_PYTHON=/usr/bin/python3
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
export PATH="/usr/bin:$PATH"
export EM_CACHE="${EM_CACHE:-/usr/share/emscripten/cache}"

prefix="$deps/prefix"
mkdir -p "$deps/src" "$deps/stamp" "$prefix/include" "$prefix/lib/pkgconfig"
# A cache copied from another folder names that folder in its pkg-config and CMake files (zlib's
# own pkg-config file says which): they are pointed at this one.
relocate() {
  local was
  was="$(sed -n 's/^prefix=//p' "$prefix/lib/pkgconfig/zlib.pc" 2>/dev/null | head -n 1)"
  [ -n "$was" ] && [ "$was" != "$prefix" ] || return 0
  echo "== the dependency cache was built in $was: pointing its files here"
  grep -rIlZ -F "$was" "$prefix/lib" | xargs -0 -r sed -i "s|$was|$prefix|g"
}
relocate
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
export PKG_CONFIG_PATH=""

# Fetches a Debian source package (patched) into src/NAME once; echoes the unpacked folder.
fetch() {
  local pkg="$1"
  local dir="$deps/src/$pkg"
  if [ ! -f "$dir/.fetched" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && apt-get source -q "$pkg" >/dev/null)
    touch "$dir/.fetched"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# Runs a build step once: a stamp file records that it finished.
once() {
  local name="$1"
  shift
  [ -f "$deps/stamp/$name" ] && return 0
  echo "== building $name for wasm"
  "$@"
  touch "$deps/stamp/$name"
}

cflags="-O2"
cm=(/usr/bin/emcmake cmake -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cflags" -DCMAKE_POLICY_DEFAULT_CMP0074=NEW)

cmake_build() {  # SRC BUILD [cmake options...]
  local src="$1" bld="$2"
  shift 2
  rm -rf "$bld"
  "${cm[@]}" -S "$src" -B "$bld" "$@" >"$bld.log" 2>&1 || { tail -40 "$bld.log"; return 1; }
  cmake --build "$bld" -j "$jobs" >>"$bld.log" 2>&1 || { tail -40 "$bld.log"; return 1; }
  cmake --install "$bld" >>"$bld.log" 2>&1 || { tail -40 "$bld.log"; return 1; }
}

build_zlib() {
  local s
  s="$(fetch zlib)"
  (cd "$s" && CHOST=wasm32 /usr/bin/emconfigure ./configure --static --prefix="$prefix" >/dev/null &&
    /usr/bin/emmake make -j "$jobs" libz.a >/dev/null && /usr/bin/emmake make install >/dev/null)
}

build_png() {
  cmake_build "$(fetch libpng1.6)" "$deps/b-png" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
}

build_freetype() {
  cmake_build "$(fetch freetype)" "$deps/b-freetype" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_PNG=OFF -DFT_REQUIRE_PNG=ON -DFT_REQUIRE_ZLIB=ON \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
    -DPNG_LIBRARY="$prefix/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$prefix/include"
}

build_harfbuzz() {
  cmake_build "$(fetch harfbuzz)" "$deps/b-harfbuzz" -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF \
    -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF -DHB_HAVE_GOBJECT=OFF -DHB_BUILD_UTILS=OFF
}

build_sdl2() {
  cmake_build "$(fetch libsdl2)" "$deps/b-sdl2" -DSDL_STATIC=ON -DSDL_SHARED=OFF -DSDL_TEST=OFF \
    -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF
}

# A pkg-config file for a library whose own build writes none (or one for shared linking only).
write_pc() {  # NAME REQUIRES LIBS [CFLAGS]
  printf 'prefix=%s\nName: %s\nDescription: %s for wasm\nVersion: 2\nRequires: %s\nLibs: -L${prefix}/lib %s\nCflags: -I${prefix}/include -I${prefix}/include/SDL2 %s\n' \
    "$prefix" "$1" "$1" "$2" "$3" "${4:-}" >"$prefix/lib/pkgconfig/$1.pc"
}

build_sdl2_image() {
  cmake_build "$(fetch libsdl2-image)" "$deps/b-sdl2-image" -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF \
    -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_AVIF=OFF \
    -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_TESTS=OFF \
    -DSDL2_DIR="$prefix/lib/cmake/SDL2" -DPNG_LIBRARY="$prefix/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$prefix/include" \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
  write_pc SDL2_image "sdl2 libpng zlib" -lSDL2_image
}

build_sdl2_ttf() {
  cmake_build "$(fetch libsdl2-ttf)" "$deps/b-sdl2-ttf" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF \
    -DSDL2TTF_HARFBUZZ=ON -DSDL2_DIR="$prefix/lib/cmake/SDL2" -Dfreetype_DIR="$prefix/lib/cmake/freetype" \
    -Dharfbuzz_DIR="$prefix/lib/cmake/harfbuzz" -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a" \
    -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2"
  write_pc SDL2_ttf "sdl2 freetype2 harfbuzz" -lSDL2_ttf
}

build_sdl2_mixer() {
  # The game's sounds are WAV files; nothing else needs decoding.
  cmake_build "$(fetch libsdl2-mixer)" "$deps/b-sdl2-mixer" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF \
    -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVPACK=OFF -DSDL2MIXER_WAVE=ON -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2_DIR="$prefix/lib/cmake/SDL2"
  write_pc SDL2_mixer sdl2 -lSDL2_mixer
}

build_pugixml() {
  cmake_build "$(fetch pugixml)" "$deps/b-pugixml" -DPUGIXML_BUILD_TESTS=OFF
}

build_sqlite() {
  # The amalgamation from Debian's sqlite3 source, with its own pkg-config file. Connections lock
  # their file exclusively (one game per data folder), so WAL keeps its index in memory instead of
  # in a shared-memory file, which the browser's file system cannot map.
  local s b="$deps/b-sqlite"
  s="$(fetch sqlite3)"
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && "$s/configure" --host=wasm32 >/dev/null 2>&1 || true)
  (cd "$b" && make sqlite3.c >/dev/null 2>&1) || { echo "sqlite3: cannot make the amalgamation" >&2; return 1; }
  (cd "$b" && /usr/bin/emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_DEFAULT_LOCKING_MODE=1 -c sqlite3.c -o sqlite3.o && /usr/bin/emar rcs libsqlite3.a sqlite3.o)
  install -m 0644 "$b/libsqlite3.a" "$prefix/lib/"
  install -m 0644 "$b/sqlite3.h" "$b/sqlite3ext.h" "$prefix/include/" 2>/dev/null ||
    install -m 0644 "$b/sqlite3.h" "$s/src/sqlite3ext.h" "$prefix/include/"
  local v
  v="$(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' "$b/sqlite3.h")"
  printf 'prefix=%s\nName: sqlite3\nDescription: SQLite\nVersion: %s\nLibs: -L${prefix}/lib -lsqlite3\nCflags: -I${prefix}/include\n' \
    "$prefix" "$v" >"$prefix/lib/pkgconfig/sqlite3.pc"
}

build_libzip() {
  # CMake cannot read type sizes out of a wasm test program: they are given (wasm32).
  local sizes=() kv
  for kv in INT16_T_LIBZIP=2 UINT16_T_LIBZIP=2 INT32_T_LIBZIP=4 UINT32_T_LIBZIP=4 INT64_T_LIBZIP=8 \
            UINT64_T_LIBZIP=8 SHORT_LIBZIP=2 INT_LIBZIP=4 LONG_LIBZIP=4 LONG_LONG_LIBZIP=8 SIZEOF_OFF_T=8 SIZEOF_SIZE_T=4; do
    sizes+=("-DHAVE_${kv%%=*}=TRUE" "-D${kv}")
  done
  for kv in __INT16_LIBZIP __INT32_LIBZIP __INT64_LIBZIP; do sizes+=("-DHAVE_${kv}=FALSE" "-D${kv}="); done
  cmake_build "$(fetch libzip)" "$deps/b-libzip" "${sizes[@]}" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DBUILD_OSSFUZZ=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
}

build_sodium() {
  local s
  s="$(fetch libsodium)"
  (cd "$s" && [ -x configure ] || autoreconf -fi >/dev/null 2>&1)
  (cd "$s" && /usr/bin/emconfigure ./configure --prefix="$prefix" --disable-shared --enable-static \
      --disable-asm --disable-ssp --without-pthreads --host=wasm32-unknown-emscripten >/dev/null &&
    /usr/bin/emmake make -j "$jobs" >/dev/null && /usr/bin/emmake make install >/dev/null)
}

build_utf8proc() {
  # The backend's display names are normalised with it.
  cmake_build "$(fetch utf8proc)" "$deps/b-utf8proc" -DUTF8PROC_ENABLE_TESTING=OFF -DUTF8PROC_INSTALL=ON
  [ -f "$prefix/lib/pkgconfig/libutf8proc.pc" ] ||
    printf 'prefix=%s\nName: libutf8proc\nDescription: utf8proc for wasm\nVersion: 2\nLibs: -L${prefix}/lib -lutf8proc\nCflags: -I${prefix}/include -DUTF8PROC_STATIC\n' \
      "$prefix" >"$prefix/lib/pkgconfig/libutf8proc.pc"
}

build_json() {
  # Headers only: Debian's own copy of nlohmann-json.
  mkdir -p "$prefix/include"
  cp -r /usr/include/nlohmann "$prefix/include/"
  sed -e "s|^prefix=.*|prefix=$prefix|" -e "s|^includedir=.*|includedir=$prefix/include|" \
    /usr/share/pkgconfig/nlohmann_json.pc >"$prefix/lib/pkgconfig/nlohmann_json.pc"
}

once zlib build_zlib
once png build_png
once freetype build_freetype
once harfbuzz build_harfbuzz
once sdl2 build_sdl2
once sdl2-image build_sdl2_image
once sdl2-ttf build_sdl2_ttf
once sdl2-mixer build_sdl2_mixer
once pugixml build_pugixml
once sqlite build_sqlite
once libzip build_libzip
once sodium build_sodium
once utf8proc build_utf8proc
once json build_json
# Built and installed into the prefix: the sources and build folders are not needed again.
rm -rf "$deps/src" "$deps"/b-*
[ "${1:-}" = deps ] && exit 0

# The content comes from the native build; the page packs that shipped folder.
if [ ! -f "$native/shipped/Version.xml" ]; then
  echo "build-web: no shipped content in $native/shipped: build natively first (./bootstrap.sh build)" >&2
  exit 1
fi
/usr/bin/emcmake cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release -DBW_BUILD_TESTS=OFF -DBW_BUILD_BENCH=OFF \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBW_WEB_SHIPPED_DIR="$native/shipped" >/dev/null
cmake --build "$out" -j "$jobs" --target brambleway
# Compressed once here, served as they are by brambleway-server --web (and any static server
# that looks for .br and .gz siblings).
for f in brambleway.html brambleway.js brambleway.wasm brambleway.data; do
  brotli -f -q 11 -o "$out/$f.br" "$out/$f"
  gzip -9 -n -c "$out/$f" >"$out/$f.gz.tmp" && mv "$out/$f.gz.tmp" "$out/$f.gz"
done
total=0
for f in brambleway.wasm brambleway.data; do total=$((total + $(stat -c %s "$out/$f.br"))); done
echo "build-web: $out/brambleway.html (wasm + data: $total bytes with brotli)"
