// SPDX-License-Identifier: MIT
// USBDeviceInformation: the record of one device interface the library has seen. It holds what
// the path says (type, ids), what the device reported (descriptor, serial number), its device
// handle and pipe handler lists, its lifecycle state, the device methods of the registration
// that matched it and its serial settings object. It makes no decisions of its own.
//
// Records live for the whole process once they are listed. Setters and the whole-record
// operations hold the record's lock; getters do not, so every field that one thread reads
// without the lock while another changes it is atomic. The texts and the descriptor are kept
// under a lock of their own besides (textLock), held only while one is replaced or copied, and
// handed out only as copies: a listing reads them without waiting for the record's lock, which a
// lifecycle step (an open, a close) holds across its driver requests.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "device/device_methods.h"
#include "device/vid_pid.h"
#include "runtime/thread_safety.h"
#include "seam/types.h"
#include "device/device_data.h"

struct List;

#pragma pack(push, 1)
// The 28-byte device-interface data record of the system's device set.
struct DeviceInterfaceData {
  uint32_t size;
  Guid interfaceClass;
  uint32_t flags;
  uint32_t reserved;
};
// The 28-byte device-information data record of the system's device set.
struct DeviceInfoData {
  uint32_t size;
  Guid classGuid;
  uint32_t devInst;
  uint32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(DeviceInterfaceData) == 28, "device-interface data is 28 bytes");
static_assert(sizeof(DeviceInfoData) == 28, "device-information data is 28 bytes");

struct USBDeviceInformation {
  ObjectHeader* owner;
  // Taken after the record's lock, and nothing under it (runtime/object_lock.h).
  PlainMutex textLock;
  char* deviceType GUARDED_BY(textLock);    // first path part, upper case (e.g. "USB")
  VidPid* vidPid;                           // owned; made by the first VidPidSet
  char* serialnumber GUARDED_BY(textLock);  // from the serial-number string descriptor
  char* description GUARDED_BY(textLock);   // the product string, read at inspection in the full profile
  char* path;                               // the interface path, upper case
  std::atomic<SysHandle> usbHandle;  // the device handle, or none
  Guid guidClass GUARDED_BY(owner->lock);
  Guid guidInterface GUARDED_BY(owner->lock);
  DeviceInterfaceData did GUARDED_BY(owner->lock);
  DeviceInfoData dbased GUARDED_BY(owner->lock);
  List* writerList;  // "USS Writer" handlers of the OUT pipes
  List* readerList;  // "USS Reader" handlers of the IN pipes
  std::atomic<ObjectHeader*> specialDevSetting;  // owned serial settings object, or none
  std::atomic<ObjectHeader*> hostReader;         // owned background reader (full profile), or none
  std::atomic<ObjectHeader*> hostPort;           // owned state of the Win32-style calls (full profile), or none
  std::atomic<int32_t> deviceState;              // lifecycle state; DeviceState::Found in a fresh record
  DeviceMethods deviceMethods GUARDED_BY(owner->lock);  // of the matching registration
  DeviceMethods methodsOut GUARDED_BY(owner->lock);     // what DeviceMethodsGet refreshes and hands out
  std::atomic<uint32_t> isDeviceAccuired;  // nonzero while acquired through the driver
  uint8_t deviceDescriptor[DeviceDescriptorSize] GUARDED_BY(textLock);
  // Kept by the lifecycle under the record's lock: the arrivals run again since the device last
  // arrived, after a refused request had ended one, and whether another one is due.
  std::atomic<uint32_t> arrivalRetries;
  std::atomic<bool> arrivalRetryDue;
  // Moved on by the lifecycle whenever the host's hold of the device begins (an open) or the
  // library ends it (a close, a withdrawn registration); an unplug leaves it. A device call that
  // finds it moved on since it began knows that its device was closed meanwhile.
  std::atomic<uint32_t> openSession;
  // Where the device sits, as the platform gives it for the path (0: it gives none); read each
  // time the device is inspected, so that the listings, which show it, need not ask.
  std::atomic<uint32_t> locationId;
  // Set by the lifecycle when the device leaves (an unplug, a port cycle) while the host holds it
  // open; cleared by the host's next FT_Close, which that open still awaits, and by the next open.
  bool leftWhileOpen GUARDED_BY(owner->lock);
};

extern const ClassDefinition USBDeviceInformationClass;  // class name "USBDeviceInformation"

// ---- Creation and whole-record operations ----------------------------------------------------
// An all-zero record with its header and lock, or none. Nothing else is made.
ObjectHeader* USBDeviceInformation_Create();
// Under the lock: DidSet (when given), DbasedSet (when given and still 0), PathSet
// (ResultMissing without a path); whatever that gave, the reader and writer lists are created
// (where missing) and a settings object is cleaned. Returns the first failing result, else
// ResultOk; ResultMissing for no record.
Result USBDeviceInformation_Init(USBDeviceInformation* record, const char* path,
                                 const DeviceInterfaceData* did, const DeviceInfoData* dbased);
// Under the lock: the VidPid reads 0/0 and stays; texts wiped and released; the handle cancelled
// and closed; both lists emptied (destroying their handlers) and destroyed; descriptor, location,
// GUIDs and SetupAPI records zeroed; the settings object cleaned. State, methods and the acquired flag stay.
void USBDeviceInformation_Clean(USBDeviceInformation* record);
// Under the source's lock: a new record initialised with the source's path and SetupAPI
// records, with a copy of its settings object. No serial number, location, handle, state or
// methods.
ObjectHeader* USBDeviceInformation_Copy(USBDeviceInformation* record);
// Clean, destroy the settings object and the VidPid, release record, lock and header; clears
// the variable. A variable holding none is left alone.
void USBDeviceInformation_Destroy(USBDeviceInformation** record);
// The header-level checks on the owners, then Definitions_Compare of the paths (case counts).
int32_t USBDeviceInformation_Compare(USBDeviceInformation* a, USBDeviceInformation* b);
// A new copy of the path, or none when there is none; release it with Definitions_FreeText.
char* USBDeviceInformation_ToText(USBDeviceInformation* record);

// ---- Setters: ResultOk, or ResultMissing for an absent record or required argument; all hold
// the lock ------------------------------------------------------------------------------------
Result USBDeviceInformation_DeviceStateSet(USBDeviceInformation* record, int32_t state);
// An empty text gives ResultMissing and changes nothing; out of memory gives ResultNoMemory and
// leaves the field empty.
Result USBDeviceInformation_DeviceTypeSet(USBDeviceInformation* record, const char* text);
// As DeviceTypeSet, but an empty text is stored.
Result USBDeviceInformation_SerialnumberSet(USBDeviceInformation* record, const char* text);
// Sets the vendor id (which nonzero) or the product id (which zero), making the VidPid first if
// the record has none (ResultMissing if that fails).
Result USBDeviceInformation_VidPidSet(USBDeviceInformation* record, uint16_t value, int32_t which);
// Stores the upper-case path and takes the type and ids from it: ResultBadPath for a path without the
// "\\?\" prefix or with fewer than four '#' parts (the path is stored, type and ids stay).
Result USBDeviceInformation_PathSet(USBDeviceInformation* record, const char* path);
Result USBDeviceInformation_GUIDClassSet(USBDeviceInformation* record, Guid guid);
Result USBDeviceInformation_GUIDInterfaceSet(USBDeviceInformation* record, Guid guid);
// Copies the record, then GUIDInterfaceSet with its interface class GUID.
Result USBDeviceInformation_DidSet(USBDeviceInformation* record, const DeviceInterfaceData* did);
// Copies the record, then GUIDClassSet with its class GUID.
Result USBDeviceInformation_DbasedSet(USBDeviceInformation* record, const DeviceInfoData* dbased);
// Cancels pending I/O on and closes a previous handle that differs from the new one, then stores
// the new one; none and SYS_INVALID_HANDLE are stored as none.
Result USBDeviceInformation_UsbHandleSet(USBDeviceInformation* record, SysHandle handle);
// Destroys the current settings object (through its Destroy operation), then owns the given
// header; none leaves the field empty.
Result USBDeviceInformation_SpecialDevSettingSet(USBDeviceInformation* record, ObjectHeader* setting);
// Owns the given header when the record has no settings object yet: true. False (the header stays
// the caller's) when it has one or either is missing. Takes no lock: a settings object, once
// set, is kept, so two threads offering one at once never free one that a third is using.
bool USBDeviceInformation_SpecialDevSettingOffer(USBDeviceInformation* record, ObjectHeader* setting);
// Replaces the description with a copy of the text; none (or an empty text) leaves it empty.
Result USBDeviceInformation_DescriptionSet(USBDeviceInformation* record, const char* text);
// Owns the given header from now on, unless the record already has a reader: a reader, once set,
// is kept for the life of the record (threads may be using it). ResultMissing for no record or
// header; ResultAlreadyListed when one is set already (the given header stays the caller's).
// Destroy releases it.
Result USBDeviceInformation_HostReaderSet(USBDeviceInformation* record, ObjectHeader* reader);
// The same for the state of the Win32-style calls.
Result USBDeviceInformation_HostPortSet(USBDeviceInformation* record, ObjectHeader* port);
// Copies the eight slots; no table copies nothing and still gives ResultOk.
Result USBDeviceInformation_DeviceMethodsSet(USBDeviceInformation* record, const DeviceMethods* methods);
Result USBDeviceInformation_IsDeviceAccuiredSet(USBDeviceInformation* record, uint32_t flag);
Result USBDeviceInformation_LocationIdSet(USBDeviceInformation* record, uint32_t location);
// Copies exactly 18 bytes.
Result USBDeviceInformation_DeviceDescriptorSet(USBDeviceInformation* record, const uint8_t* descriptor);

// ---- Getters: no lock; 0 or none for an absent record ---------------------------------------
// Under the lock, copies the device methods into the record's methodsOut and returns it. Two
// threads calling this at once race on methodsOut: use DeviceMethodsCopy instead.
DeviceMethods* USBDeviceInformation_DeviceMethodsGet(USBDeviceInformation* record);
// Under the lock, copies the device methods into *out. ResultMissing when either argument is
// absent.
Result USBDeviceInformation_DeviceMethodsCopy(USBDeviceInformation* record, DeviceMethods* out);
int32_t USBDeviceInformation_DeviceStateGet(const USBDeviceInformation* record);
uint16_t USBDeviceInformation_VidGet(const USBDeviceInformation* record);  // 0 without a VidPid
uint16_t USBDeviceInformation_PidGet(const USBDeviceInformation* record);
List* USBDeviceInformation_ReaderListGet(const USBDeviceInformation* record);
List* USBDeviceInformation_WriterListGet(const USBDeviceInformation* record);
ObjectHeader* USBDeviceInformation_HeaderGet(const USBDeviceInformation* record);
SysHandle USBDeviceInformation_UsbHandleGet(const USBDeviceInformation* record);
ObjectHeader* USBDeviceInformation_SpecialDevSettingGet(const USBDeviceInformation* record);
uint32_t USBDeviceInformation_IsDeviceAcquiredGet(const USBDeviceInformation* record);
// Under the text lock, copies the 18 descriptor bytes into out. ResultMissing when either
// argument is absent.
Result USBDeviceInformation_DeviceDescriptorCopy(USBDeviceInformation* record,
                                                uint8_t out[DeviceDescriptorSize]);
// Under the text lock, copies the serial number into out, cut to capacity - 1 bytes and
// terminated (when capacity > 0). Returns the length of the whole text, so a result >= capacity
// means it was cut; 0 (and an empty out) without a record or serial number.
size_t USBDeviceInformation_SerialnumberCopy(USBDeviceInformation* record, char* out, size_t capacity);
// Under the text lock: the serial number equals text exactly (case counts). False for an absent
// record, text or serial number.
// The same for the description.
size_t USBDeviceInformation_DescriptionCopy(USBDeviceInformation* record, char* out, size_t capacity);
// Under the text lock, in one hold, so that all three are of one moment: the 18 descriptor bytes
// into descriptor, and the serial number and the description as SerialnumberCopy and
// DescriptionCopy cut them (a missing text or record: empty; zero bytes without a record).
void USBDeviceInformation_IdentityCopy(USBDeviceInformation* record, uint8_t descriptor[DeviceDescriptorSize],
                                       char* serial, size_t serialCapacity, char* description,
                                       size_t descriptionCapacity);
// Under the text lock: the description equals text exactly. False for an absent record, text or
// description.
bool USBDeviceInformation_DescriptionEquals(USBDeviceInformation* record, const char* text);
ObjectHeader* USBDeviceInformation_HostReaderGet(const USBDeviceInformation* record);
ObjectHeader* USBDeviceInformation_HostPortGet(const USBDeviceInformation* record);
uint32_t USBDeviceInformation_OpenSessionGet(const USBDeviceInformation* record);
uint32_t USBDeviceInformation_LocationIdGet(const USBDeviceInformation* record);
// Moves the open session on (the lifecycle's, see the field).
void USBDeviceInformation_OpenSessionNext(USBDeviceInformation* record);
bool USBDeviceInformation_SerialnumberEquals(USBDeviceInformation* record, const char* text);
// The stored path. It is set by Init before the record is listed and changes only through
// PathSet and Clean, which the library runs on no listed record; none without a path.
const char* USBDeviceInformation_PathGet(const USBDeviceInformation* record);

// ---- Lookups ---------------------------------------------------------------------------------
// The record behind a header of this class (Definitions_Compare of the class name), or none.
USBDeviceInformation* USBDeviceInformation_FromHeader(ObjectHeader* header);
// Under the list's lock: the first device record in the list whose path equals the text
// ignoring case, or none. Other classes and records without a path never match.
USBDeviceInformation* USBDeviceInformation_FindByPath(List* list, const char* path);
