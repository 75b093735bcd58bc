// SPDX-License-Identifier: MIT
#include "device/usb_device_information.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "containers/list.h"
#include "runtime/class_support.h"
#include "runtime/definitions.h"
#include "seam/driver_port.h"
#include "device/device_data.h"

namespace {

const char kRevision[] = "$Id: usb_device_information.cpp 1.6.3 $";

// Init as the class operation does it: no path, no SetupAPI records.
void DeviceSlotInit(ObjectHeader* header) {
  // With a null path PathSet changes nothing and returns ResultMissing, which is dropped here; the
  // call still creates any list the record lacks.
  USBDeviceInformation_Init(Access_RecordOf<USBDeviceInformation>(header, USBDeviceInformationClass),
                            nullptr, nullptr, nullptr);
}

// Wipes and releases a text field and clears it.
void ReleaseText(char** field) {
  Definitions_FreeText(*field);
  *field = nullptr;
}

// Replaces a text field with a copy of text: ResultNoMemory, with the field left empty, when
// memory runs out.
Result ReplaceText(char** field, const char* text) {
  // The old text goes before the copy is made, so text must not point into the field being
  // replaced.
  ReleaseText(field);
  *field = Definitions_CopyText(text);
  return *field != nullptr ? ResultOk : ResultNoMemory;
}

// Under both locks: the record's, as every setter, and the text lock, which the copies take.
Result SetText(USBDeviceInformation* record, char* USBDeviceInformation::*field, const char* text, bool acceptEmpty) {
  if (record == nullptr || text == nullptr) return ResultMissing;
  if (!acceptEmpty && text[0] == '\0') return ResultMissing;
  ACCESS_GUARD(record);
  PlainMutexGuard texts(record->textLock);
  return ReplaceText(&(record->*field), text);
}

// The held objects are destroyed first, because List_Destroy alone removes elements without
// destroying what they hold. It also clears the field, so CreateList can fill it again.
void DestroyList(List** list) {
  if (*list == nullptr) return;
  List_RemoveAll(*list, 1);
  List_Destroy(list);
}

// A new empty list for a field that has none.
void CreateList(List** list) {
  if (*list != nullptr) return;
  ObjectHeader* header = List_Create();
  // The field keeps the record, not the header; the list's owner field leads back to the header.
  // When creation fails the field stays null.
  if (header != nullptr) *list = static_cast<List*>(header->instance);
}

// Stores the type and ids that the parts of a split path give.
Result TakePathParts(USBDeviceInformation* record, char** parts) {
  // Needs at least two parts, which PathSet checks. The type goes first: an empty first part is
  // refused there and the ids keep their old values. A second part without ids is no failure and
  // sets both to 0.
  Result result = USBDeviceInformation_DeviceTypeSet(record, parts[0]);
  if (result != ResultOk) return result;
  uint16_t vid = 0;
  uint16_t pid = 0;
  DeviceData_ScanVidPid(parts[1], &vid, &pid);
  result = USBDeviceInformation_VidPidSet(record, vid, 1);
  return result != ResultOk ? result : USBDeviceInformation_VidPidSet(record, pid, 0);
}

}  // namespace

// The slots are filled by position. The Slot wrappers let the runtime reach the record functions
// through a header; Init has its own wrapper because it takes three more arguments.
const ClassDefinition USBDeviceInformationClass = {
    "USBDeviceInformation", kRevision, sizeof(USBDeviceInformation),
    USBDeviceInformation_Create,
    SlotClean<USBDeviceInformation, USBDeviceInformationClass, USBDeviceInformation_Clean>,
    SlotDestroy<USBDeviceInformation, USBDeviceInformationClass, USBDeviceInformation_Destroy>,
    SlotText<USBDeviceInformation, USBDeviceInformationClass, USBDeviceInformation_ToText>,
    DeviceSlotInit, SlotCompare<USBDeviceInformation, USBDeviceInformation_Compare>,
    SlotCopy<USBDeviceInformation, USBDeviceInformationClass, USBDeviceInformation_Copy>,
    SlotNoText};

// ---- Creation and whole-record operations ----------------------------------------------------

ObjectHeader* USBDeviceInformation_Create() {
  ObjectHeader* header = Access_CreateInstance(&USBDeviceInformationClass);
  if (header != nullptr) new (&static_cast<USBDeviceInformation*>(header->instance)->textLock) PlainMutex;
  return header;
}

// The first failing setter skips the later ones, but the lists and the setting are handled
// whatever the result. A null path gives ResultMissing even when did and dbased were stored.
Result USBDeviceInformation_Init(USBDeviceInformation* record, const char* path,
                                 const DeviceInterfaceData* did, const DeviceInfoData* dbased) {
  if (record == nullptr) return ResultMissing;
  ACCESS_GUARD(record);
  Result result = ResultOk;
  if (did != nullptr) result = USBDeviceInformation_DidSet(record, did);
  if (result == ResultOk && dbased != nullptr) result = USBDeviceInformation_DbasedSet(record, dbased);
  if (result == ResultOk) result = USBDeviceInformation_PathSet(record, path);
  // A record that is initialised again keeps its lists rather than losing them.
  CreateList(&record->readerList);
  CreateList(&record->writerList);
  // The setting object is cleaned in place and stays attached to the record.
  Access_CleanObject(record->specialDevSetting);
  return result;
}

void USBDeviceInformation_Clean(USBDeviceInformation* record) {
  if (record == nullptr) return;
  ACCESS_GUARD(record);
  VidPid_Clean(record->vidPid);
  {
    PlainMutexGuard texts(record->textLock);
    ReleaseText(&record->deviceType);
    ReleaseText(&record->serialnumber);
    ReleaseText(&record->description);
    std::memset(record->deviceDescriptor, 0, sizeof record->deviceDescriptor);
  }
  ReleaseText(&record->path);
  record->locationId.store(0);
  USBDeviceInformation_UsbHandleSet(record, nullptr);
  DestroyList(&record->writerList);
  DestroyList(&record->readerList);
  record->guidClass = Guid{};
  record->guidInterface = Guid{};
  record->did = DeviceInterfaceData{};
  record->dbased = DeviceInfoData{};
  Access_CleanObject(record->specialDevSetting);
}

// The copy is rebuilt from the path and the two SetupAPI records, so PathSet derives its type and
// ids again. The serial number, description, descriptor, driver handle, list contents and method
// table are not carried over.
ObjectHeader* USBDeviceInformation_Copy(USBDeviceInformation* record) {
  if (record == nullptr) return nullptr;
  ACCESS_GUARD(record);
  ObjectHeader* header = USBDeviceInformation_Create();
  if (header == nullptr) return nullptr;
  auto* copy = static_cast<USBDeviceInformation*>(header->instance);
  USBDeviceInformation_Init(copy, record->path, &record->did, &record->dbased);
  // The setting is duplicated because each record destroys its own.
  copy->specialDevSetting = Access_CopyObject(record->specialDevSetting);
  return header;
}

void USBDeviceInformation_Destroy(USBDeviceInformation** record) {
  if (record == nullptr || *record == nullptr) return;
  USBDeviceInformation* device = *record;
  ObjectHeader* vidPid = device->vidPid != nullptr ? device->vidPid->owner : nullptr;
  USBDeviceInformation_Clean(device);
  USBDeviceInformation_SpecialDevSettingSet(device, nullptr);
  Access_DestroyObject(device->hostPort.exchange(nullptr));
  Access_DestroyObject(device->hostReader.exchange(nullptr));
  Access_DestroyObject(vidPid);
  device->vidPid = nullptr;
  *record = nullptr;
  if (device->owner == nullptr) return;
  device->textLock.~PlainMutex();
  Access_ReleaseInstance(device->owner);
}

int32_t USBDeviceInformation_Compare(USBDeviceInformation* a, USBDeviceInformation* b) {
  int32_t result = 0;
  if (Access_CompareRecordOwners(a, b, &result)) return result;
  // Two present records are ordered by path alone; differing serial numbers or ids do not count.
  return Definitions_Compare(a->path, b->path, 0);
}

char* USBDeviceInformation_ToText(USBDeviceInformation* record) {
  // The result is a new text that the caller must release; it stays valid when the record's path
  // changes.
  return record != nullptr ? Definitions_CopyText(record->path) : nullptr;
}

// ---- Setters ---------------------------------------------------------------------------------

Result USBDeviceInformation_DeviceStateSet(USBDeviceInformation* record, int32_t state) {
  return ACCESS_SET(record, &USBDeviceInformation::deviceState, state);
}

Result USBDeviceInformation_DeviceTypeSet(USBDeviceInformation* record, const char* text) {
  return SetText(record, &USBDeviceInformation::deviceType, text, false);
}

Result USBDeviceInformation_SerialnumberSet(USBDeviceInformation* record, const char* text) {
  return SetText(record, &USBDeviceInformation::serialnumber, text, true);
}

Result USBDeviceInformation_DescriptionSet(USBDeviceInformation* record, const char* text) {
  if (record == nullptr) return ResultMissing;
  ACCESS_GUARD(record);
  PlainMutexGuard texts(record->textLock);
  if (text == nullptr || text[0] == '\0') {
    ReleaseText(&record->description);
    return ResultOk;
  }
  return ReplaceText(&record->description, text);
}

namespace {

Result SetOnce(std::atomic<ObjectHeader*>* slot, ObjectHeader* object) {
  ObjectHeader* none = nullptr;
  return slot->compare_exchange_strong(none, object) ? ResultOk : ResultAlreadyListed;
}

}  // namespace

Result USBDeviceInformation_HostReaderSet(USBDeviceInformation* record, ObjectHeader* reader) {
  if (record == nullptr || reader == nullptr) return ResultMissing;
  return SetOnce(&record->hostReader, reader);
}

Result USBDeviceInformation_HostPortSet(USBDeviceInformation* record, ObjectHeader* port) {
  if (record == nullptr || port == nullptr) return ResultMissing;
  return SetOnce(&record->hostPort, port);
}

// A non-zero which selects the VID, 0 the PID. The pair is created on first use with both numbers
// 0, so setting one leaves the other defined.
Result USBDeviceInformation_VidPidSet(USBDeviceInformation* record, uint16_t value, int32_t which) {
  if (record == nullptr) return ResultMissing;
  VidPid* pair = nullptr;
  {
    // Guards the check and the creation together, so two threads cannot both create a pair. The
    // scope ends this guard before the pair's own setter runs.
    ACCESS_GUARD(record);
    if (record->vidPid == nullptr) {
      ObjectHeader* header = VidPid_Create();
      if (header == nullptr) return ResultMissing;
      record->vidPid = static_cast<VidPid*>(header->instance);
      VidPid_Init(record->vidPid, 0, 0);
    }
    pair = record->vidPid;
  }
  return which != 0 ? VidPid_VidSet(pair, value) : VidPid_PidSet(pair, value);
}

Result USBDeviceInformation_PathSet(USBDeviceInformation* record, const char* path) {
  if (record == nullptr || path == nullptr) return ResultMissing;
  ACCESS_GUARD(record);
  // Released before path is read, so path must not be the record's own text.
  ReleaseText(&record->path);
  record->path = Definitions_ToUpper(path);
  if (record->path == nullptr) return ResultNoMemory;
  char** parts = nullptr;
  uint32_t count = 0;
  Result result = ResultBadPath;
  // Four parts are required although only the first two are used. A second part
  // "VID_0403&PID_6001" sets VID 0x0403 and PID 0x6001. With fewer parts the result is
  // ResultBadPath: the new path stays stored, while type and ids keep their earlier values.
  if (Definitions_SplitPath(record->path, &parts, &count) == ResultOk && count >= 4) {
    result = TakePathParts(record, parts);
  }
  // Runs after a failed split too. The parts can go because the type was copied and the ids are
  // numbers.
  Definitions_FreeParts(&parts, &count);
  return result;
}

Result USBDeviceInformation_GUIDClassSet(USBDeviceInformation* record, Guid guid) {
  return ACCESS_SET(record, &USBDeviceInformation::guidClass, guid);
}

Result USBDeviceInformation_GUIDInterfaceSet(USBDeviceInformation* record, Guid guid) {
  return ACCESS_SET(record, &USBDeviceInformation::guidInterface, guid);
}

Result USBDeviceInformation_DidSet(USBDeviceInformation* record, const DeviceInterfaceData* did) {
  if (record == nullptr || did == nullptr) return ResultMissing;
  ACCESS_GUARD(record);
  std::memcpy(&record->did, did, sizeof record->did);
  // Taken from the stored copy, so guidInterface stays in step with did.
  return USBDeviceInformation_GUIDInterfaceSet(record, record->did.interfaceClass);
}

Result USBDeviceInformation_DbasedSet(USBDeviceInformation* record, const DeviceInfoData* dbased) {
  if (record == nullptr || dbased == nullptr) return ResultMissing;
  ACCESS_GUARD(record);
  std::memcpy(&record->dbased, dbased, sizeof record->dbased);
  // Keeps guidClass in step with dbased in the same way.
  return USBDeviceInformation_GUIDClassSet(record, record->dbased.classGuid);
}

// The record owns the handle it is given. SYS_INVALID_HANDLE is stored as null, so readers need to
// test for one empty value only. Setting the handle already held leaves it open.
Result USBDeviceInformation_UsbHandleSet(USBDeviceInformation* record, SysHandle handle) {
  if (record == nullptr) return ResultMissing;
  if (handle == SYS_INVALID_HANDLE) handle = nullptr;
  ACCESS_GUARD(record);
  SysHandle previous = record->usbHandle;
  if (previous != nullptr && previous != handle) {
    // Cleared before the cancel and close, so UsbHandleGet, which takes no lock, stops handing out
    // the old handle first.
    record->usbHandle = nullptr;
    Sys_DriverCancel(previous);
    Sys_DriverClose(previous);
  }
  record->usbHandle = handle;
  return ResultOk;
}

Result USBDeviceInformation_SpecialDevSettingSet(USBDeviceInformation* record, ObjectHeader* setting) {
  if (record == nullptr) return ResultMissing;
  ACCESS_GUARD(record);
  ObjectHeader* previous = record->specialDevSetting.exchange(setting);
  // The record owns its setting and destroys a replaced one; the test keeps an object alive when
  // it is set again.
  if (previous != setting) Access_DestroyObject(previous);
  return ResultOk;
}

bool USBDeviceInformation_SpecialDevSettingOffer(USBDeviceInformation* record, ObjectHeader* setting) {
  if (record == nullptr || setting == nullptr) return false;
  ObjectHeader* none = nullptr;
  return record->specialDevSetting.compare_exchange_strong(none, setting);
}

Result USBDeviceInformation_DeviceMethodsSet(USBDeviceInformation* record, const DeviceMethods* methods) {
  // A null table keeps the present methods and still counts as success for an existing record.
  if (methods == nullptr) return record != nullptr ? ResultOk : ResultMissing;
  return ACCESS_SET(record, &USBDeviceInformation::deviceMethods, *methods);
}

Result USBDeviceInformation_IsDeviceAccuiredSet(USBDeviceInformation* record, uint32_t flag) {
  return ACCESS_SET(record, &USBDeviceInformation::isDeviceAccuired, flag);
}

Result USBDeviceInformation_LocationIdSet(USBDeviceInformation* record, uint32_t location) {
  return ACCESS_SET(record, &USBDeviceInformation::locationId, location);
}

Result USBDeviceInformation_DeviceDescriptorSet(USBDeviceInformation* record, const uint8_t* descriptor) {
  if (record == nullptr || descriptor == nullptr) return ResultMissing;
  ACCESS_GUARD(record);
  PlainMutexGuard texts(record->textLock);
  std::memcpy(record->deviceDescriptor, descriptor, sizeof record->deviceDescriptor);
  return ResultOk;
}

// ---- Getters ---------------------------------------------------------------------------------

DeviceMethods* USBDeviceInformation_DeviceMethodsGet(USBDeviceInformation* record) {
  if (record == nullptr) return nullptr;
  // The table lives in the record and is refilled by each call, so a later call overwrites what an
  // earlier pointer shows. DeviceMethodsCopy fills a table of the caller's own.
  USBDeviceInformation_DeviceMethodsCopy(record, &record->methodsOut);
  return &record->methodsOut;
}

Result USBDeviceInformation_DeviceMethodsCopy(USBDeviceInformation* record, DeviceMethods* out) {
  if (record == nullptr || out == nullptr) return ResultMissing;
  ACCESS_GUARD(record);
  *out = record->deviceMethods;
  return ResultOk;
}

int32_t USBDeviceInformation_DeviceStateGet(const USBDeviceInformation* record) {
  // A missing record gives 0, which a caller cannot tell from a stored state of 0.
  return record != nullptr ? record->deviceState.load() : 0;
}

uint16_t USBDeviceInformation_VidGet(const USBDeviceInformation* record) {
  return record != nullptr ? VidPid_VidGet(record->vidPid) : 0;
}

uint16_t USBDeviceInformation_PidGet(const USBDeviceInformation* record) {
  return record != nullptr ? VidPid_PidGet(record->vidPid) : 0;
}

List* USBDeviceInformation_ReaderListGet(const USBDeviceInformation* record) {
  // The list stays the record's: Clean and Destroy destroy it together with the objects it holds.
  return record != nullptr ? record->readerList : nullptr;
}

List* USBDeviceInformation_WriterListGet(const USBDeviceInformation* record) {
  return record != nullptr ? record->writerList : nullptr;
}

ObjectHeader* USBDeviceInformation_HeaderGet(const USBDeviceInformation* record) {
  return record != nullptr ? record->owner : nullptr;
}

SysHandle USBDeviceInformation_UsbHandleGet(const USBDeviceInformation* record) {
  return record != nullptr ? record->usbHandle.load() : nullptr;
}

ObjectHeader* USBDeviceInformation_SpecialDevSettingGet(const USBDeviceInformation* record) {
  // Only borrowed: the record destroys this object when another setting replaces it.
  return record != nullptr ? record->specialDevSetting.load() : nullptr;
}

uint32_t USBDeviceInformation_IsDeviceAcquiredGet(const USBDeviceInformation* record) {
  return record != nullptr ? record->isDeviceAccuired.load() : 0;
}

Result USBDeviceInformation_DeviceDescriptorCopy(USBDeviceInformation* record,
                                                uint8_t out[DeviceDescriptorSize]) {
  if (record == nullptr || out == nullptr) return ResultMissing;
  PlainMutexGuard texts(record->textLock);
  std::memcpy(out, record->deviceDescriptor, sizeof record->deviceDescriptor);
  return ResultOk;
}

namespace {

// A copy of the text (none: empty), cut to capacity - 1 bytes and terminated; the whole text's
// length.
size_t CutCopy(const char* text, char* out, size_t capacity) {
  if (out != nullptr && capacity > 0) out[0] = '\0';
  if (text == nullptr) return 0;
  size_t length = std::strlen(text);
  if (out != nullptr && capacity > 0) {
    size_t taken = length < capacity ? length : capacity - 1;
    std::memcpy(out, text, taken);
    out[taken] = '\0';
  }
  return length;
}

size_t CopyText(USBDeviceInformation* record, char* const USBDeviceInformation::*field, char* out, size_t capacity) {
  if (record == nullptr) return CutCopy(nullptr, out, capacity);
  PlainMutexGuard texts(record->textLock);
  return CutCopy(record->*field, out, capacity);
}

bool TextEquals(USBDeviceInformation* record, char* const USBDeviceInformation::*field, const char* text) {
  if (record == nullptr || text == nullptr) return false;
  PlainMutexGuard texts(record->textLock);
  return record->*field != nullptr && Definitions_Compare(record->*field, text, 0) == 0;
}

}  // namespace

size_t USBDeviceInformation_SerialnumberCopy(USBDeviceInformation* record, char* out, size_t capacity) {
  return CopyText(record, &USBDeviceInformation::serialnumber, out, capacity);
}

size_t USBDeviceInformation_DescriptionCopy(USBDeviceInformation* record, char* out, size_t capacity) {
  return CopyText(record, &USBDeviceInformation::description, out, capacity);
}

void USBDeviceInformation_IdentityCopy(USBDeviceInformation* record, uint8_t descriptor[DeviceDescriptorSize],
                                       char* serial, size_t serialCapacity, char* description,
                                       size_t descriptionCapacity) {
  if (record == nullptr) {
    std::memset(descriptor, 0, DeviceDescriptorSize);
    CutCopy(nullptr, serial, serialCapacity);
    CutCopy(nullptr, description, descriptionCapacity);
    return;
  }
  PlainMutexGuard texts(record->textLock);
  std::memcpy(descriptor, record->deviceDescriptor, sizeof record->deviceDescriptor);
  CutCopy(record->serialnumber, serial, serialCapacity);
  CutCopy(record->description, description, descriptionCapacity);
}

bool USBDeviceInformation_DescriptionEquals(USBDeviceInformation* record, const char* text) {
  return TextEquals(record, &USBDeviceInformation::description, text);
}

ObjectHeader* USBDeviceInformation_HostReaderGet(const USBDeviceInformation* record) {
  return record != nullptr ? record->hostReader.load() : nullptr;
}

ObjectHeader* USBDeviceInformation_HostPortGet(const USBDeviceInformation* record) {
  return record != nullptr ? record->hostPort.load() : nullptr;
}

uint32_t USBDeviceInformation_OpenSessionGet(const USBDeviceInformation* record) {
  return record != nullptr ? record->openSession.load() : 0;
}

uint32_t USBDeviceInformation_LocationIdGet(const USBDeviceInformation* record) {
  return record != nullptr ? record->locationId.load() : 0;
}

void USBDeviceInformation_OpenSessionNext(USBDeviceInformation* record) {
  if (record != nullptr) record->openSession.fetch_add(1);
}

bool USBDeviceInformation_SerialnumberEquals(USBDeviceInformation* record, const char* text) {
  return TextEquals(record, &USBDeviceInformation::serialnumber, text);
}

const char* USBDeviceInformation_PathGet(const USBDeviceInformation* record) {
  // Points at the record's own text, which PathSet and Clean release; callers that keep it longer
  // need a copy.
  return record != nullptr ? record->path : nullptr;
}

// ---- Lookups ---------------------------------------------------------------------------------

USBDeviceInformation* USBDeviceInformation_FromHeader(ObjectHeader* header) {
  // The class name is checked before the cast, so a header of another class gives null instead of
  // a misread record.
  return Access_IsInstance(header, USBDeviceInformationClass.name)
             ? static_cast<USBDeviceInformation*>(header->instance)
             : nullptr;
}

USBDeviceInformation* USBDeviceInformation_FindByPath(List* list, const char* path) {
  if (list == nullptr || path == nullptr) return nullptr;
  // Keeps the list from changing during the walk. The guard ends on return, and the record found
  // is still owned by the list's element holder, not the caller.
  ACCESS_GUARD(list);
  for (ListElement* element = list->head; element != nullptr; element = element->next) {
    USBDeviceInformation* record = USBDeviceInformation_FromHeader(element->element);
    // Objects of other classes and records without a path are passed over; the first match from
    // the head wins.
    if (record != nullptr && record->path != nullptr &&
        Definitions_Compare(record->path, path, 1) == 0) {
      return record;
    }
  }
  return nullptr;
}
