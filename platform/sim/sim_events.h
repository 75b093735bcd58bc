// How the simulated bus hands its plug events to the event delivery of the device watcher.
// sim_watcher.cpp delivers them through Sys_WatcherRun; a build that delivers them another way
// replaces that file and implements these functions.
//
// The bus calls them while holding its own lock, so that events keep the order of the changes
// they report. They therefore never call the receiver nor take the bus lock.
#pragma once
#include <cstdint>
#include <string>

namespace mirelsim {

enum class BusEvent { Arrival, Removal };

// Keeps the event for delivery on the thread that runs the event loop. Before Events_Start the
// event is dropped: the devices present then are found by the listing.
void Events_Post(BusEvent event, const std::u16string& path);
// From now on events are kept, also those that happen before anyone subscribes.
void Events_Start();
// True when no event waits for delivery and none is being delivered.
bool Events_Idle();
// Grows with every event posted and every delivery finished.
uint64_t Events_Activity();

}  // namespace mirelsim
