// SPDX-License-Identifier: MIT
// The simulated bus, for `--simulate N` and `demo`. Only sim_mode.cpp talks to the simulator;
// everything else in the tool is a plain D2XX host.
#pragma once
#include <cstdint>
#include <string>

// Puts `count` devices on the simulated bus, each in loopback (what the host writes comes back)
// and with the serial number SimMode_Serial(1), SimMode_Serial(2), ... False when the bus
// refused one.
bool SimMode_Start(uint32_t count);
// True once SimMode_Start ran.
bool SimMode_Active();
// On the simulated bus: waits until every port cycle and device event is over and returns true.
// False when the tool is not on the simulated bus, or the bus did not settle within seconds.
bool SimMode_Settle();
// Bytes cross the simulated line at the rate and format the host set (on), or as fast as the
// simulator moves them (off, the default).
bool SimMode_SetPacing(const std::string& serial, bool on);
// What a throughput on an unpaced simulated line is followed by.
constexpr const char* kUnpacedNote = " (the simulated line is not paced)";

// "MIREL0001" for 1.
std::string SimMode_Serial(uint32_t number);
// Pulls the device with that serial number out of the bus, or plugs it back in.
bool SimMode_Unplug(const std::string& serial);
bool SimMode_Plug(const std::string& serial);
