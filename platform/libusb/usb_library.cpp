// SPDX-License-Identifier: MIT
// libmirelusb: the portable core and the D2XX exports over libusb-1.0. Everything it exports
// comes from the static libraries linked into it whole; this file only anchors the target.
