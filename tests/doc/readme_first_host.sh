#!/bin/sh
# SPDX-License-Identifier: MIT
# The README's first host program, built with the README's own build line in a folder shaped like
# the source tree (include/, build/platform/) and run: it must list its device and read back what
# it wrote.
#   readme_first_host.sh SOURCE_DIR BINARY_DIR WORK_DIR
set -eu
source_dir=$1 binary_dir=$2 work=$3
rm -rf "$work" && mkdir -p "$work/build" && cd "$work"
awk '/<!-- first-host/ { marked = 1; next }
     marked && /^```c$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside' "$source_dir/README.md" > first_host.c
build_line=$(grep -m1 '^cc first_host.c -Iinclude' "$source_dir/README.md" || true)
if [ ! -s first_host.c ] || [ -z "$build_line" ]; then
  echo "README.md: no first host program after its first-host mark, or no build line for it"
  exit 1
fi
ln -s "$source_dir/include" include
ln -s "$binary_dir/platform" build/platform
echo "$build_line"
eval "$build_line"
output=$(./first_host)
printf '%s\n' "$output"
printf '%s\n' "$output" | grep -qx 'listed FIRST0001'
printf '%s\n' "$output" | grep -qx 'read back 14 bytes: hello, device'
