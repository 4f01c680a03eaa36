#!/usr/bin/env bash
# Installs the build into a scratch prefix and builds a small host against it twice:
# through the CMake package and through pkg-config.
#   check_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
here="$2/tests/install"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" > "$scratch/install.log"
export LD_LIBRARY_PATH="$scratch/prefix/lib"

cmake -S "$here/consumer" -B "$scratch/cmake" -DCMAKE_PREFIX_PATH="$scratch/prefix" > "$scratch/configure.log"
cmake --build "$scratch/cmake" > "$scratch/build.log"
[ "$("$scratch/cmake/consumer")" = 5 ]

pc="$(find "$scratch/prefix" -name lodestat.pc)"
flags="$(PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --cflags --libs lodestat)"
# shellcheck disable=SC2086
cc "$here/consumer/main.c" $flags -o "$scratch/pkgconfig-consumer"
[ "$("$scratch/pkgconfig-consumer")" = 5 ]
echo "installed tree works through find_package and pkg-config"
