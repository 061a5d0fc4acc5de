#!/usr/bin/env bash
# Builds qeltool for the browser and for Node.js, into web/dist/:
#   qeltool.html  one page that holds everything, the WebAssembly inside it,
#                 to open from disk (file://) with no server and no network;
#   qeltool.mjs   an ES module whose default export is the factory of
#                 qeltool's JavaScript interface (api.js).
# It needs Debian's emscripten, Node.js and npm (and apt-get for the
# sources). libpng and zlib are built for WebAssembly from Debian's source
# packages, the versions this machine's own libpng and zlib came from where
# it has them, so that the page reads and writes PNG files as the native
# qeltool does. Everything it fetches or builds stays in web/.cache/
# (MKQEL_WEB_CACHE), which the next build reuses; the npm packages come
# from package-lock.json into web/node_modules/. stb_image_resize.h, for
# --size, is Debian's libstb-dev's.
set -euo pipefail
web=$(cd "$(dirname "$0")" && pwd)
cache=${MKQEL_WEB_CACHE:-$web/.cache}
dist=$web/dist
jobs=${MKQEL_WEB_JOBS:-8}
start=$SECONDS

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
    (cd "$cache/debian" && apt_for "$i" source --download-only "$1${2:+=$2}") > "$cache/apt/$i/source.log" 2>&1 &&
      return 0
  done
  return 1
}
fetch_sources() {
  mapfile -t archive_lines < <(archives)
  ((${#archive_lines[@]} > 0)) || die "apt knows of no Debian archive here: run apt-get update first"
  local i
  for ((i = 1; i <= ${#archive_lines[@]}; ++i)); do
    mkdir -p "$cache/apt/$i/lists/partial" "$cache/apt/$i/archives/partial"
    echo "${archive_lines[i - 1]}" > "$cache/apt/$i/sources.list"
    apt_for "$i" update > "$cache/apt/$i/update.log" 2>&1 || die "apt-get update failed: see $cache/apt/$i/update.log"
  done
  local source binary version
  for source in libpng1.6:libpng-dev zlib:zlib1g-dev; do
    binary=${source#*:}
    source=${source%%:*}
    version=$(wanted "$binary")
    if [ -n "$version" ] && fetch_source "$source" "$version"; then continue; fi
    [ -z "$version" ] || say "no archive offers $source $version, the version installed here: taking the newest"
    fetch_source "$source" "" || die "cannot fetch the source package $source: see $cache/apt/*/source.log"
  done
}
# The newest .dsc of a source package in the cache.
dsc_of() { find "$cache/debian" -maxdepth 1 -name "$1_*.dsc" 2> /dev/null | sort -V | tail -n 1; }

if [ -z "$(dsc_of libpng1.6)" ] || [ -z "$(dsc_of zlib)" ]; then
  say "fetching Debian's libpng and zlib sources"
  fetch_sources
fi
png_dsc=$(dsc_of libpng1.6)
zlib_dsc=$(dsc_of zlib)
deps="$(basename "$png_dsc" .dsc) $(basename "$zlib_dsc" .dsc)"
prefix=$cache/prefix

# libpng and zlib for WebAssembly, unpacked with Debian's patches applied,
# once for each pair of versions. zlib by its own configure (the CMake file
# of Debian's tarball names a Windows resource file that the tarball
# leaves out), libpng by its CMake file.
if [ "$(cat "$prefix/built" 2> /dev/null)" != "$deps" ]; then
  say "building $deps for WebAssembly"
  rm -rf "$cache/src" "$prefix" "$cache/libpng-build"
  mkdir -p "$cache/src"
  (cd "$cache/src" && dpkg-source -x "$zlib_dsc" zlib > /dev/null && dpkg-source -x "$png_dsc" libpng > /dev/null)
  (cd "$cache/src/zlib" && CFLAGS=-O3 emconfigure ./configure --static --prefix="$prefix" > ../zlib.log 2>&1 &&
    emmake make -j "$jobs" libz.a >> ../zlib.log 2>&1 && emmake make install >> ../zlib.log 2>&1) ||
    die "zlib did not build: see $cache/src/zlib.log"
  (emcmake cmake -S "$cache/src/libpng" -B "$cache/libpng-build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DZLIB_ROOT="$prefix" \
    -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF &&
    cmake --build "$cache/libpng-build" -j "$jobs" && cmake --install "$cache/libpng-build") \
    > "$cache/src/libpng.log" 2>&1 || die "libpng did not build: see $cache/src/libpng.log"
  echo "$deps" > "$prefix/built"
fi
say "libpng and zlib ready after $((SECONDS - start)) s"

# stb_image_resize, for --size: a header of Debian's libstb-dev, copied into
# the cache, since emscripten's sysroot takes nothing from /usr/include.
stb_header=$(dpkg -L libstb-dev 2> /dev/null | grep '/stb_image_resize\.h$' | head -n 1 || true)
[ -n "$stb_header" ] && [ -f "$stb_header" ] || die "no stb_image_resize.h here (Debian: apt-get install libstb-dev)"
mkdir -p "$cache/stb"
cmp -s "$stb_header" "$cache/stb/stb_image_resize.h" || cp "$stb_header" "$cache/stb/stb_image_resize.h"

# The library and bindings.cpp, into the WebAssembly and its JavaScript,
# with the warnings of the native build, as errors.
emcmake cmake -S "$web" -B "$cache/module" -DCMAKE_BUILD_TYPE=Release -DMKQEL_WEB_PREFIX="$prefix" \
  -DMKQEL_WEB_STB="$cache/stb" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  > "$cache/module.log" 2>&1 || {
  cat "$cache/module.log" >&2
  die "configuring the module failed"
}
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
say "done in $((SECONDS - start)) s: $dist/qeltool.html ($(wc -c < "$dist/qeltool.html") bytes), $dist/qeltool.mjs"
