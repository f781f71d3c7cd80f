#!/bin/sh
# Builds the presentation as a web page: the C libraries it needs (zlib, libpng,
# libjpeg-turbo, mpg123, kissfft) from Debian's own source packages, then the score
# and its libraries with Debian's emscripten, into a static folder (index.html, the
# .js, the .wasm and the data). Needs the packages emscripten and dpkg-dev, the
# network for Debian's archive only, and a normal build's staged data (build/bin).
#
#   scripts/build-web.sh [OUT]    (default: build-web/; the page is OUT/site)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$here/build-web}" && cd "${1:-$here/build-web}" && pwd)
data="${CANOPY_WEB_DATA:-$here/build/bin}"
jobs="${CANOPY_WEB_JOBS:-$(nproc)}"
[ -f "$data/data/.generated" ] || { echo "build-web: no staged data in $data (run a normal build first)" >&2; exit 1; }
command -v emcc >/dev/null || { echo "build-web: emcc is missing (apt-get install emscripten)" >&2; exit 1; }

# Debian's emscripten keeps its cache under /usr/share, which is not ours to
# write: a copy of its frozen cache beside the build (its ports cannot be fetched).
export EM_CACHE="$out/em-cache"
[ -d "$EM_CACHE" ] || cp -r /usr/share/emscripten/cache "$EM_CACHE"
# Its optimiser needs acorn from Debian's node modules.
export NODE_PATH=/usr/share/nodejs
prefix="$out/prefix"
sources="$out/sources"
mkdir -p "$prefix" "$sources"

# [SECTION] The source packages, through a private apt configuration: deb-src lines
# of Debian 12 and apt's lists and cache in our folder, the machine's left alone.
fetch_sources() {
    apt="$sources/apt"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts"
    cat >"$apt/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
EOF
    set -- -o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts" \
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User=root \
        -o DPkg::Lock::Timeout=900
    apt-get "$@" -qq update
    for package in zlib libpng1.6 libjpeg-turbo mpg123 kissfft; do
        # A missing detached signature of an upstream tarball fails the download
        # though every file the package is made of arrived; the checksums are
        # checked below.
        (cd "$sources" && apt-get "$@" -qq --download-only source "$package" >/dev/null 2>&1) || true
    done
}

# unpack PACKAGE: the upstream tarball, Debian's folder and Debian's patches in order.
unpack() {
    dsc=$(ls "$sources/$1"_*.dsc | head -n 1)
    dir="$sources/$1"
    rm -rf "$dir" && mkdir -p "$dir"
    # The files the description lists must match its checksums.
    sed -n '/^Checksums-Sha256:/,/^[^ ]/p' "$dsc" | awk 'NF == 3 { print $1 "  " $3 }' |
        grep -v '\.asc$' | (cd "$sources" && sha256sum -c --quiet -)
    orig=$(ls "$sources/$1"_*.orig.tar.* | grep -v '\.asc$' | head -n 1)
    tar -xf "$orig" -C "$dir" --strip-components=1
    tar -xf "$(ls "$sources/$1"_*.debian.tar.*)" -C "$dir"
    if [ -f "$dir/debian/patches/series" ]; then
        grep -v '^#' "$dir/debian/patches/series" | while read -r patch _; do
            [ -n "$patch" ] && patch -s -d "$dir" -p1 <"$dir/debian/patches/$patch"
        done
    fi
}

# [SECTION] The C libraries, static, at -Os, into $prefix.
build_libraries() {
    cflags="-Os"
    unpack zlib
    (cd "$sources/zlib" && CFLAGS="$cflags" emconfigure ./configure --static --prefix="$prefix" >/dev/null &&
        emmake make -s -j"$jobs" libz.a >/dev/null)
    mkdir -p "$prefix/lib" "$prefix/include"
    cp "$sources/zlib/libz.a" "$prefix/lib/"
    cp "$sources/zlib/zlib.h" "$sources/zlib/zconf.h" "$prefix/include/"

    unpack libpng1.6
    emcmake cmake -S "$sources/libpng1.6" -B "$sources/libpng1.6/build" -DCMAKE_BUILD_TYPE=MinSizeRel \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DPNG_SHARED=OFF \
        -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
        -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" -Dld-version-script=OFF >/dev/null
    cmake --build "$sources/libpng1.6/build" -j"$jobs" >/dev/null
    cmake --install "$sources/libpng1.6/build" >/dev/null

    unpack libjpeg-turbo
    emcmake cmake -S "$sources/libjpeg-turbo" -B "$sources/libjpeg-turbo/build" \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF \
        -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_ARITH_ENC=OFF >/dev/null
    # Its size check answers wrongly under emscripten (9); wasm32's size_t is 4 bytes.
    sed -i 's/^#define SIZEOF_SIZE_T .*/#define SIZEOF_SIZE_T  4/' "$sources/libjpeg-turbo/build/jconfigint.h"
    cmake --build "$sources/libjpeg-turbo/build" -j"$jobs" --target jpeg-static >/dev/null
    mkdir -p "$prefix/lib"
    cp "$sources/libjpeg-turbo/build/libjpeg.a" "$prefix/lib/"
    cp "$sources/libjpeg-turbo/jpeglib.h" "$sources/libjpeg-turbo/jmorecfg.h" \
        "$sources/libjpeg-turbo/jerror.h" "$sources/libjpeg-turbo/build/jconfig.h" "$prefix/include/"

    unpack mpg123
    (cd "$sources/mpg123" && CFLAGS="$cflags" emconfigure ./configure --host=wasm32-unknown-linux \
        --prefix="$prefix" --disable-shared --enable-static --with-cpu=generic_fpu \
        --disable-components --enable-libmpg123 --disable-modules >/dev/null &&
        emmake make -s -j"$jobs" >/dev/null && emmake make -s install >/dev/null)

    unpack kissfft
    emcmake cmake -S "$sources/kissfft" -B "$sources/kissfft/build" -DCMAKE_BUILD_TYPE=MinSizeRel \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF -DKISSFFT_TOOLS=OFF \
        -DKISSFFT_PKGCONFIG=OFF -DKISSFFT_DATATYPE=float >/dev/null
    cmake --build "$sources/kissfft/build" -j"$jobs" >/dev/null
    cmake --install "$sources/kissfft/build" >/dev/null
    touch "$prefix/.built"
}

if [ ! -f "$prefix/.built" ]; then
    fetch_sources
    build_libraries
fi

# [SECTION] The page: the project's web front end over the score, and its data.
emcmake cmake -S "$here" -B "$out/canopy" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    "-DCANOPY_DATA_FROM=$data" "-DCANOPY_WEB_SITE=$out/site" >/dev/null
cmake --build "$out/canopy" -j"$jobs"
echo "build-web: the page is in $out/site (serve it: cd $out/site && python3 -m http.server)"
