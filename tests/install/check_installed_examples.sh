#!/bin/sh
# SPDX-License-Identifier: MIT
# The examples as the development package installs them, built from a copy of their folder with
# their own build files, as the comments in those files say: CMake with the prefix's CMake
# package, and make with the prefix's pkg-config files. Each build's programs run without
# LD_LIBRARY_PATH and loop bytes back on the simulated bus.
#   check_installed_examples.sh PREFIX LIBDIR WORK_DIR CMAKE GENERATOR
set -eu
prefix=$1 libdir=$2 work=$3 cmake=$4 generator=$5
examples=$prefix/share/doc/MirelUsb/examples
unset LD_LIBRARY_PATH PKG_CONFIG_PATH || true
rm -rf "$work" && mkdir -p "$work"

# expect PROGRAM TEXT: runs the program and finds the text in what it printed.
expect() {
  output=$("$1")
  printf '%s\n' "$output"
  printf '%s\n' "$output" | grep -q "$2" || { echo "$1 did not print: $2"; exit 1; }
}

cp -r "$examples" "$work/with-cmake"
"$cmake" -S "$work/with-cmake" -B "$work/with-cmake/build" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix"
"$cmake" --build "$work/with-cmake/build"
expect "$work/with-cmake/build/send_receive" "read back 13: Hello, Mirel!"
expect "$work/with-cmake/build/typical_host" "typical host finished"

cp -r "$examples" "$work/with-make"
PKG_CONFIG_LIBDIR="$prefix/$libdir/pkgconfig" make -C "$work/with-make"
expect "$work/with-make/send_receive" "read back 13: Hello, Mirel!"
expect "$work/with-make/typical_host" "typical host finished"
