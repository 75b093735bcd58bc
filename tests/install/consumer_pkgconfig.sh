#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds consumer.c as a user does with pkg-config, against an installed prefix, and runs it
# without LD_LIBRARY_PATH: the program finds its library through the RPATH taken from
# pkg-config --variable=libdir.
# With the emulated devices, the same loopback runs on the library for real devices, on a device
# behind usbfs (mirelsim-usbfs brings umockdev's preload and mirelusb into the link).
#   consumer_pkgconfig.sh PKGCONFIG_DIR CONSUMER_C WORK_DIR CC WITH_LIBUSB(ON|OFF) WITH_USBFS(ON|OFF)
set -eu
pcdir=$1 source=$2 work=$3 cc=$4 with_libusb=$5 with_usbfs=$6
# Only the prefix's own .pc files, none of the system's.
export PKG_CONFIG_LIBDIR="$pcdir"
unset PKG_CONFIG_PATH LD_LIBRARY_PATH || true
rm -rf "$work" && mkdir -p "$work"

# build_and_run MODULE PROGRAM [FLAGS...]
build_and_run() {
  module=$1 program=$2
  shift 2
  # shellcheck disable=SC2046 # pkg-config's output is a list of flags
  "$cc" "$@" $(pkg-config --cflags "$module") -DEXPECTED_VERSION="\"$(pkg-config --modversion "$module")\"" \
    -o "$work/$program" "$source" $(pkg-config --libs "$module") \
    -Wl,-rpath,"$(pkg-config --variable=libdir "$module")"
  "$work/$program"
}

build_and_run mirelusb-sim consumer_sim -DCONSUMER_SIMULATED
if [ "$with_libusb" = ON ]; then
  build_and_run mirelusb consumer
fi
if [ "$with_usbfs" = ON ]; then
  build_and_run mirelsim-usbfs consumer_usbfs -DCONSUMER_SIMULATED
fi
