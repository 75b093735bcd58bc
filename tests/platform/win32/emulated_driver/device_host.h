// SPDX-License-Identifier: MIT
// The device host (mireldevhost.exe): what its files share.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

// The number of children the driver has yet to start; -1 when it cannot be asked.
long DriverPnpPending();

// host_events.cpp: delivers the bus's plug events to the driver (sim_events.h) from a thread of
// its own, on a control handle of its own.
bool HostEvents_Start();
// Waits until the driver has had every plug event posted so far: a child plugged, or the
// interface of one unplugged disabled. False when timeoutMs passed first.
bool HostEvents_AwaitDelivered(uint32_t timeoutMs);

// host_sim_calls.cpp: runs one control call of a client's session (sim_call.h) and writes the
// SimCallResult and its bytes to *answer.
void SimCalls_Serve(unsigned session, const uint8_t* input, uint32_t inputSize, uint32_t room,
                    std::vector<uint8_t>* answer);
// The client's session ended: its devices are unplugged.
void SimCalls_SessionEnded(unsigned session);
