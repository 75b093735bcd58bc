// SPDX-License-Identifier: MIT
// The device registry: the module-wide state of device handling. Three lists (every device ever
// seen, the devices ready for the host, the VID/PID registrations), the module lock and the
// initialised flag. The lists are created by the set-up and live until the process ends; device
// records are never destroyed while the process runs, so a record pointer taken from a list
// stays valid after the list's lock is released (list elements do not: walks copy the objects
// out under the list's lock, see Registry_Snapshot).
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>
#include "runtime/object_lock.h"
#include "runtime/results.h"

struct List;
struct ObjectHeader;
struct USBDeviceInformation;
struct DeviceMethods;

extern std::atomic<List*> PresentDeviceList;
extern std::atomic<List*> ReadyDeviceList;
extern std::atomic<List*> RegistrationList;
extern std::atomic<bool> DeviceHandlingInitialised;

// The module lock, created once on first use (two first calls on two threads share it). It comes
// first in the order of the locks (runtime/object_lock.h). To the analysis it is the capability
// ModuleLock(): what it guards says GUARDED_BY(ModuleLock()).
ObjectLock* ModuleLock();

// Holds the module lock for the rest of a scope.
class SCOPED_CAPABILITY ModuleLockGuard {
 public:
  ModuleLockGuard(const char* operation, const char* sourceFile, int32_t line) ACQUIRE(ModuleLock());
  ~ModuleLockGuard() RELEASE();
  ModuleLockGuard(const ModuleLockGuard&) = delete;
  ModuleLockGuard& operator=(const ModuleLockGuard&) = delete;

 private:
  const char* operation_;
  const char* sourceFile_;
  int32_t line_;
};
#define MODULE_LOCK_GUARD() ModuleLockGuard moduleLockGuard_(__func__, MIREL_SOURCE_FILE, __LINE__)

// ResultOk when the header is an element of ReadyDeviceList or PresentDeviceList (the very
// object, not an equal one); ResultWrongClass otherwise, also for none or before set-up.
Result USBDeviceIO_TestUsbDeviceInformationPointer(const ObjectHeader* header);

// The device records of a registry list, in list order, copied out under the list's lock.
std::vector<USBDeviceInformation*> Registry_Snapshot(List* list);

// Adds the header to PresentDeviceList (List_Add) and, when it is there, to the set that the
// handle check looks at first. The result of List_Add.
Result Registry_AddPresent(ObjectHeader* header);

// Empties a registry list and keeps it refusing equal objects (ListModeUnique).
void Registry_EmptyList(List* list);

// Whether the list holds this very header (under the list's lock).
bool Registry_Holds(List* list, const ObjectHeader* header);

// Finds the first registration with this vendor and product id and copies its method table into
// *methods (when given). Reads the registrations under the list's lock, so a withdrawal on
// another thread cannot free one under the walk.
bool Registry_FindRegistration(uint16_t vid, uint16_t pid, DeviceMethods* methods);

// Removes the first registration with this vendor and product id from RegistrationList and
// hands it to the caller, who destroys it; none when the pair is not registered.
ObjectHeader* Registry_TakeRegistration(uint16_t vid, uint16_t pid);

// The number of elements of a list that may not exist yet; 0 for none.
uint32_t Registry_Count(List* list);
