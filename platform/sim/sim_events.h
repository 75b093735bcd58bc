// SPDX-License-Identifier: MIT
// The simulated bus's own seam, private to the simulator: how the bus hands its plug events to
// whatever delivers them as the device watcher's events. Not part of platform/seam: the core
// never sees it.
//
// Callers: sim_bus.cpp posts every arrival and removal, sim_listing.cpp starts the keeping at the
// first listing, sim_api.cpp asks for idleness and activity (MirelSim_WaitSettled). Each program
// links exactly one implementation:
//   platform/sim/sim_watcher.cpp     libmirelusb-sim.so: a queue that Sys_WatcherRun empties
//   platform/win32/sim/sim_watcher.cpp   MirelUsb-sim.dll: messages posted to the notification
//                                        window
//   host_events.cpp of the emulated driver's device host (the Windows tests): children of the
//   emulated driver's bus, which the system announces
//
// The bus calls them while holding its own lock, so that events keep the order of the changes
// they report. They therefore never call the receiver nor take the bus lock.
#pragma once
#include <cstdint>
#include <string>

namespace mirelsim {

enum class BusEvent { Arrival, Removal };

// Keeps the event for delivery on the thread that runs the event loop. Before SimEvents_Start
// the event is dropped: the devices present then are found by the listing.
void SimEvents_Post(BusEvent event, const std::u16string& path);
// From now on events are kept, also those that happen before anyone subscribes.
void SimEvents_Start();
// True when no event waits for delivery and none is being delivered.
bool SimEvents_Idle();
// Grows with every event posted and every delivery finished.
uint64_t SimEvents_Activity();

}  // namespace mirelsim
