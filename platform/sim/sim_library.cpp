// SPDX-License-Identifier: MIT
// libmirelusb-sim: the portable core and the D2XX exports over the simulated bus. Everything it
// exports comes from the static libraries linked into it whole; this file only anchors the target.
