#!/usr/bin/env bash
# Installs a build to a temporary prefix and builds and runs a consumer of it twice, as the
# README says: through CMake's find_package and through pkg-config. Nothing points into the
# build tree, so a missing run path or a file the install leaves out shows up here.
#   scripts/install-consumer.sh <build-dir>
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null

echo "--- find_package(veldrina)"
cmake -S "$src/tests/install" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
env -u LD_LIBRARY_PATH "$work/cmake/consumer"

echo "--- pkg-config"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
libdir=$(pkg-config --variable=libdir veldrina)
# shellcheck disable=SC2046
cc -o "$work/pc-consumer" "$src/examples/translate_example.c" \
    $(pkg-config --cflags --libs veldrina) -Wl,-rpath,"$libdir"
env -u LD_LIBRARY_PATH "$work/pc-consumer"

if [ -x "$prefix/bin/veldrina" ]; then
    echo "--- the installed veldrina command"
    env -u LD_LIBRARY_PATH "$prefix/bin/veldrina" inspect --help >/dev/null
    echo "runs"
fi
