#!/usr/bin/env bash
# Builds qeltool for the browser and for Node.js, into web/dist/:
#   qeltool.html  one page that holds everything, the WebAssembly inside it,
#                 to open from disk (file://) with no server and no network;
#   qeltool.mjs   an ES module whose default export is the factory of
#                 qeltool's JavaScript interface (api.js);
#   qeltool-VERSION.tgz  the npm package of that module (npm/).
# It needs Debian's emscripten, Node.js and npm (and apt-get for the
# sources). The libraries the readers use are built for WebAssembly from
# Debian's source packages, the versions this machine's own came from
# where it has them: zlib and libpng, giflib, libjpeg-turbo and libwebp,
# so that the page reads what the native qeltool reads, with the same
# code. QOI's reader and the resize use headers only, copied from this
# machine's libqoi-dev and libstb-dev. Everything it fetches or builds
# stays in web/.cache/ (MKQEL_WEB_CACHE), which the next build reuses, each
# library rebuilt only when its version changes; the npm packages come
# from package-lock.json into web/node_modules/. Each build runs 8 jobs at
# once; MKQEL_WEB_JOBS=N runs N.
set -euo pipefail
web=$(cd "$(dirname "$0")" && pwd)
cache=${MKQEL_WEB_CACHE:-$web/.cache}
dist=$web/dist
jobs=${MKQEL_WEB_JOBS:-8}
start=$SECONDS
echo "web/build.sh: building with $jobs jobs at once (MKQEL_WEB_JOBS=N for N)"

say() { echo "web/build.sh: $*"; }
die() {
  echo "web/build.sh: $*" >&2
  exit 1
}
for tool in emcc emcmake emconfigure emmake node npm apt-get dpkg-source cmake make; do
  command -v "$tool" > /dev/null || die "no $tool here (Debian: apt-get install emscripten nodejs npm dpkg-dev cmake make)"
done
# emscripten's JavaScript optimiser needs Debian's acorn, which a Node.js
# that did not come from Debian does not find by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p "$cache/debian"

# The source packages, from the deb-src twins of the Debian archives that
# apt already uses here, through apt-get alone, into the cache: private
# sources lists, lists and archive folders, so nothing of the system's apt
# changes. The version is the one installed here where an archive still
# offers its files; else the newest that one offers.
wanted() {  # a binary package built from the source package (this machine's architecture's)
  dpkg-query -W -f '${source:Version}\n' "$1:$(dpkg --print-architecture)" 2> /dev/null | head -n 1 || true
}
archives() {
  # "500 URI SUITE/main ARCH Packages" lines, each followed by its release
  # line; only Debian's own archives have the source packages.
  apt-cache policy | awk '
    $2 ~ /^https?:/ && $3 ~ /\/main$/ && $NF == "Packages" { uri = $2; suite = $3; sub(/\/main$/, "", suite); next }
    uri != "" && /release/ && /o=Debian/ { print "deb-src " uri " " suite " main" }
    { uri = "" }' | sort -u
}
# apt-get with the private files of archive number $1 (from 1), updated once.
apt_for() {
  local folder=$cache/apt/$1
  local options=(-o "Dir::Etc::SourceList=$folder/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$folder/lists" -o "Dir::Cache=$folder" -o "Dir::Cache::archives=$folder/archives")
  if [ "$(id -u)" -eq 0 ]; then options+=(-o APT::Sandbox::User=root); fi
  shift
  apt-get "${options[@]}" "$@"
}
fetch_source() {  # source package, version ("" for the newest)
  local i
  for ((i = 1; i <= ${#archive_lines[@]}; ++i)); do
    (cd "$cache/debian" && apt_for "$i" source --download-only "$1${2:+=$2}") > "$cache/apt/$i/source-$1.log" 2>&1 &&
      return 0
  done
  return 1
}
# The source packages of the libraries, each SOURCE:BINARY, the binary
# package telling the version wanted.
libraries=(zlib:zlib1g-dev libpng1.6:libpng-dev giflib:libgif-dev libjpeg-turbo:libjpeg62-turbo-dev
  libwebp:libwebp-dev)
# The newest .dsc of a source package in the cache.
dsc_of() { find "$cache/debian" -maxdepth 1 -name "$1_*.dsc" 2> /dev/null | sort -V | tail -n 1; }
fetch_sources() {  # SOURCE:BINARY ... of those the cache lacks
  mapfile -t archive_lines < <(archives)
  ((${#archive_lines[@]} > 0)) || die "apt knows of no Debian archive here: run apt-get update first"
  local i
  for ((i = 1; i <= ${#archive_lines[@]}; ++i)); do
    mkdir -p "$cache/apt/$i/lists/partial" "$cache/apt/$i/archives/partial"
    echo "${archive_lines[i - 1]}" > "$cache/apt/$i/sources.list"
    apt_for "$i" update > "$cache/apt/$i/update.log" 2>&1 || die "apt-get update failed: see $cache/apt/$i/update.log"
  done
  local source binary version
  for source in "$@"; do
    binary=${source#*:}
    source=${source%%:*}
    version=$(wanted "$binary")
    if [ -n "$version" ] && fetch_source "$source" "$version"; then continue; fi
    [ -z "$version" ] || say "no archive offers $source $version, the version installed here: taking the newest"
    fetch_source "$source" "" && [ -n "$(dsc_of "$source")" ] ||
      die "cannot fetch Debian's source package $source from any of: $(printf '%s; ' "${archive_lines[@]}")see $cache/apt/*/source-$source.log"
  done
}

missing=()
for source in "${libraries[@]}"; do
  [ -n "$(dsc_of "${source%%:*}")" ] || missing+=("$source")
done
if ((${#missing[@]} > 0)); then
  say "fetching Debian's sources: ${missing[*]%%:*}"
  fetch_sources "${missing[@]}"
fi
prefix=$cache/prefix
mkdir -p "$prefix/include" "$prefix/lib" "$cache/src" "$cache/build"

# Each library for WebAssembly, unpacked anew with Debian's patches
# applied, and built once for each version: `fresh NAME SOURCE [NEEDS...]`
# says whether NAME (from the source package SOURCE, after the libraries
# NEEDS) is to be built again, and then unpacks it into $cache/src/NAME;
# `built NAME` records it. Each one's output is in $cache/src/NAME.log.
declare -A key
fresh() {
  local name=$1 dsc
  dsc=$(dsc_of "$2")
  shift 2
  key[$name]="$(basename "$dsc" .dsc)"
  local need
  for need in "$@"; do key[$name]+=" ${key[$need]}"; done
  [ "$(cat "$prefix/built-$name" 2> /dev/null)" != "${key[$name]}" ] || return 1
  say "building ${key[$name]} for WebAssembly"
  rm -rf "$cache/src/$name" "$cache/build/$name" "$prefix/built-$name"
  (cd "$cache/src" && dpkg-source -x "$dsc" "$name") > "$cache/src/$name.log" 2>&1 ||
    die "cannot unpack $dsc: see $cache/src/$name.log"
}
built() { echo "${key[$1]}" > "$prefix/built-$1"; }
log() { echo "$cache/src/$1.log"; }

# zlib by its own configure (the CMake file of Debian's tarball names a
# Windows resource file that the tarball leaves out).
if fresh zlib zlib; then
  (cd "$cache/src/zlib" && CFLAGS=-O3 emconfigure ./configure --static --prefix="$prefix" &&
    emmake make -j "$jobs" libz.a && emmake make install) >> "$(log zlib)" 2>&1 ||
    die "zlib did not build: see $(log zlib)"
  built zlib
fi
if fresh libpng libpng1.6 zlib; then
  (emcmake cmake -S "$cache/src/libpng" -B "$cache/build/libpng" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DZLIB_ROOT="$prefix" \
    -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF &&
    cmake --build "$cache/build/libpng" -j "$jobs" && cmake --install "$cache/build/libpng") \
    >> "$(log libpng)" 2>&1 || die "libpng did not build: see $(log libpng)"
  built libpng
fi
# giflib by its Makefile, the library alone (its programs need more than
# the library).
if fresh giflib giflib; then
  (cd "$cache/src/giflib" && emmake make -j "$jobs" libgif.a CFLAGS="-std=gnu99 -O2 -Wall" &&
    cp gif_lib.h "$prefix/include/" && cp libgif.a "$prefix/lib/") >> "$(log giflib)" 2>&1 ||
    die "giflib did not build: see $(log giflib)"
  built giflib
fi
# libjpeg-turbo by its CMake file, the libjpeg interface only: no SIMD (its
# x86 and ARM code is no WebAssembly), static, and no TurboJPEG. CMake's
# test of the sizes of types misreads emscripten's objects (it finds a
# size_t of 9 bytes), so they are given: 4 bytes each in wasm32.
if fresh libjpeg-turbo libjpeg-turbo; then
  (emcmake cmake -S "$cache/src/libjpeg-turbo" -B "$cache/build/libjpeg-turbo" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DWITH_SIMD=OFF -DENABLE_SHARED=OFF \
    -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF \
    -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4 &&
    cmake --build "$cache/build/libjpeg-turbo" -j "$jobs" --target jpeg-static &&
    cp "$cache/build/libjpeg-turbo/libjpeg.a" "$cache/build/libjpeg-turbo/jconfig.h" "$prefix/lib/" &&
    mv "$prefix/lib/jconfig.h" "$prefix/include/" &&
    cp "$cache/src/libjpeg-turbo/"{jpeglib.h,jmorecfg.h,jerror.h} "$prefix/include/") \
    >> "$(log libjpeg-turbo)" 2>&1 || die "libjpeg-turbo did not build: see $(log libjpeg-turbo)"
  built libjpeg-turbo
fi
# libwebp by its CMake file: the decoder and libwebpdemux (the frames of
# an animation), static; no threads, no SIMD (WebAssembly's is left out by
# emscripten's default) and none of its programs.
if fresh libwebp libwebp; then
  (emcmake cmake -S "$cache/src/libwebp" -B "$cache/build/libwebp" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF \
    -DWEBP_USE_THREAD=OFF -DWEBP_ENABLE_SIMD=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF \
    -DWEBP_BUILD_WEBP_JS=OFF &&
    cmake --build "$cache/build/libwebp" -j "$jobs" && cmake --install "$cache/build/libwebp") \
    >> "$(log libwebp)" 2>&1 || die "libwebp did not build: see $(log libwebp)"
  built libwebp
fi
# The headers-only libraries, from this machine's packages: emscripten's
# sysroot does not look in /usr/include, so they are copied into the
# prefix as the package installs them, qoi.h and stb/stb_image_resize.h,
# and their copyright files into the sources, for the licences.
# Without one, what needs it is left out of the module, as out of a
# native build without it.
header_from() {  # package, header (under /usr/include), what needs it
  if [ ! -f "/usr/include/$2" ] || [ ! -f "/usr/share/doc/$1/copyright" ]; then
    say "no /usr/include/$2 here, so the module is built without $3 (Debian: apt-get install $1)"
    rm -f "$prefix/include/$2"
    return
  fi
  mkdir -p "$(dirname "$prefix/include/$2")" "$cache/src/$1"
  # Copied again only when changed, so that what includes it is not rebuilt.
  cmp -s "/usr/include/$2" "$prefix/include/$2" || cp "/usr/include/$2" "$prefix/include/$2"
  cp "/usr/share/doc/$1/copyright" "$cache/src/$1/copyright"
}
header_from libqoi-dev qoi.h "QOI files"
header_from libstb-dev stb/stb_image_resize.h "the resize (--size)"
say "the libraries ready after $((SECONDS - start)) s"

# The library and bindings.cpp, into the WebAssembly and its JavaScript,
# with the warnings of the native build, as errors.
emcmake cmake -S "$web" -B "$cache/module" -DCMAKE_BUILD_TYPE=Release -DMKQEL_WEB_PREFIX="$prefix" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  > "$cache/module.log" 2>&1 || {
  cat "$cache/module.log" >&2
  die "configuring the module failed"
}
# What the module reads, and which formats it leaves out.
sed -n 's|^-- mkqel web: |web/build.sh: the module: |p' "$cache/module.log"
cmake --build "$cache/module" -j "$jobs" || die "the module did not build"
say "the module built after $((SECONDS - start)) s"

# The npm packages of package-lock.json, installed again when it changes.
if ! cmp -s "$web/package-lock.json" "$web/node_modules/.mkqel-lock" 2> /dev/null; then
  say "installing the npm packages of web/package-lock.json"
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error) || die "npm ci failed"
  cp "$web/package-lock.json" "$web/node_modules/.mkqel-lock"
fi

mkdir -p "$dist"
node "$web/bundle.mjs" "$cache/module/qeltool-wasm.js" "$dist" "$cache/src"
# The npm package, from what bundle.mjs put in dist/npm/.
rm -f "$dist"/qeltool-*.tgz
(cd "$dist/npm" && npm pack --pack-destination "$dist" --loglevel=error > /dev/null) || die "npm pack failed"
say "done in $((SECONDS - start)) s: $dist/qeltool.html ($(wc -c < "$dist/qeltool.html") bytes), $dist/qeltool.mjs, $(ls "$dist"/qeltool-*.tgz)"
