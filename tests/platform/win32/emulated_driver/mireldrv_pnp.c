// SPDX-License-Identifier: MIT
/* The bus and its children. The bus device answers bus relations with one child per plugged
 * device; a child starts by enabling its device interface and disables it when its device is
 * unplugged, which the system announces to every process. A device that returns gets a new
 * child, listed only once the system has removed the old one (both share one instance id); the
 * old one stays until its last handle is closed, so that stale handles keep failing. */
#include "mireldrv.h"

/* The interface class of the Mirel devices: {71EB029C-F3B9-4DD0-AB79-4E5F98801074}. */
static const GUID MirelInterfaceClass = {
    0x71EB029Cu, 0xF3B9u, 0x4DD0u, {0xAB, 0x79, 0x4E, 0x5F, 0x98, 0x80, 0x10, 0x74}};

/* Keeps the driver's list of children in step with the host's plugged devices and answers the
   system's plug and play requests for them. PlugChild adds a child and asks the system to query
   the bus, ListChildren reports it, and its start request enables the interface; UnplugChild
   disables the interface and asks again, after which the remove request reaches ChildRemoved. A
   child's memory goes once it is unplugged and was either never reported, or removed with no
   handle open. The list and flags change under driver.lock, while interface changes are ordered by
   pnpLock, which is taken first. */
static void Put(WCHAR* text, ULONG* at, const WCHAR* part) {
  while (*part) text[(*at)++] = *part++;
}

/* Digits come out lowest first and are then written in reverse. Device 49 in base 10 with 4 digits
   collects 9, 4, 0, 0 and writes 0049. A 32-bit value has at most 10 decimal digits, so 12 places
   are enough. */
static void PutNumber(WCHAR* text, ULONG* at, unsigned value, unsigned base, unsigned minDigits) {
  WCHAR digits[12];
  unsigned count = 0;
  do {
    digits[count++] = L"0123456789ABCDEF"[value % base];
    value /= base;
  } while (value != 0 || count < minDigits);
  while (count > 0) text[(*at)++] = digits[--count];
}

/* USB\VID_xxxx&PID_xxxx for the device and hardware ids, simNNNN for the instance, and no
   compatible id: the path of the interface is then \\?\USB#VID_xxxx&PID_xxxx#simNNNN#{class},
   as on the simulated bus. */
static WCHAR* NewIdText(const Child* child, BUS_QUERY_ID_TYPE type) {
  /* The longest text is a hardware id: 8 + 4 + 5 + 4 = 21 characters and two NULs, as vid and pid
     are 16 bits and take exactly four digits. */
  WCHAR text[48];
  ULONG at = 0;
  WCHAR* copy;
  if (type == BusQueryCompatibleIDs) {
    /* an empty list */
  } else if (type == BusQueryInstanceID) {
    Put(text, &at, L"sim");
    PutNumber(text, &at, child->device, 10, 4);
  } else {
    Put(text, &at, L"USB\\VID_");
    PutNumber(text, &at, child->vid, 16, 4);
    Put(text, &at, L"&PID_");
    PutNumber(text, &at, child->pid, 16, 4);
  }
  text[at++] = 0;
  /* A list ends with a second NUL. The empty compatible list is therefore two NULs. */
  if (type == BusQueryHardwareIDs || type == BusQueryCompatibleIDs) text[at++] = 0; /* a list */
  /* The system frees the text after the query, so it must be a pool allocation and not the local
     array. */
  copy = ExAllocatePoolWithTag(PagedPool, at * sizeof(WCHAR), PoolTag);
  if (copy != NULL) RtlCopyMemory(copy, text, at * sizeof(WCHAR));
  return copy;
}

/* Where the child is plugged in, as a USB hub driver names it: "Port_#NNNN.Hub_#0001", every
   device on a port of hub 1 numbered by its device id. */
static ULONG PutLocation(const Child* child, WCHAR* text) {
  ULONG at = 0;
  Put(text, &at, L"Port_#");
  PutNumber(text, &at, child->device, 10, 4);
  Put(text, &at, L".Hub_#0001");
  text[at++] = 0;
  return at;
}

/* The name of the child's instance key, where the system keeps what it knows of the device. */
static void PutInstanceKeyName(const Child* child, WCHAR* keyName) {
  ULONG at = 0;
  Put(keyName, &at, L"\\Registry\\Machine\\System\\CurrentControlSet\\Enum\\USB\\VID_");
  PutNumber(keyName, &at, child->vid, 16, 4);
  Put(keyName, &at, L"&PID_");
  PutNumber(keyName, &at, child->pid, 16, 4);
  Put(keyName, &at, L"\\sim");
  PutNumber(keyName, &at, child->device, 10, 4);
  keyName[at] = 0;
}

static NTSTATUS OpenKey(HANDLE* key, HANDLE root, UNICODE_STRING* name, ACCESS_MASK access) {
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, root, NULL);
  return ZwOpenKey(key, access, &attributes);
}

/* The system keeps a device's location in its instance key ("LocationInformation"), whence
   SetupAPI reads it (SPDRP_LOCATION_INFORMATION). Windows asks the bus driver for it with
   IRP_MN_QUERY_DEVICE_TEXT (answered below); Wine asks for no device text, so the child writes
   its key itself when it starts, as the system would after asking. */
static void StoreLocation(const Child* child) {
  WCHAR keyName[128];
  WCHAR location[32];
  ULONG size;
  UNICODE_STRING name, valueName;
  HANDLE key;
  PutInstanceKeyName(child, keyName);
  RtlInitUnicodeString(&name, keyName);
  if (!NT_SUCCESS(OpenKey(&key, NULL, &name, KEY_SET_VALUE))) return;
  size = PutLocation(child, location) * sizeof(WCHAR);
  RtlInitUnicodeString(&valueName, L"LocationInformation");
  ZwSetValueKey(key, &valueName, 0, REG_SZ, location, size);
  ZwClose(key);
}

/* Deletes the key and every key below it (a key with subkeys cannot be deleted); whether it went. */
static BOOLEAN DeleteKeyTree(HANDLE root, UNICODE_STRING* name) {
  union {
    KEY_BASIC_INFORMATION info;
    UCHAR bytes[sizeof(KEY_BASIC_INFORMATION) + 256 * sizeof(WCHAR)];
  } entry;
  ULONG index = 0, size;
  HANDLE key;
  BOOLEAN deleted;
  if (!NT_SUCCESS(OpenKey(&key, root, name, KEY_ALL_ACCESS))) return FALSE;
  /* A subkey that went moves the next one to its index; one that stayed is stepped over. */
  while (NT_SUCCESS(ZwEnumerateKey(key, index, KeyBasicInformation, &entry, sizeof entry, &size))) {
    UNICODE_STRING subkey;
    subkey.Buffer = entry.info.Name;
    subkey.Length = subkey.MaximumLength = (USHORT)entry.info.NameLength;
    if (!DeleteKeyTree(key, &subkey)) ++index;
  }
  deleted = NT_SUCCESS(ZwDeleteKey(key));
  ZwClose(key);
  return deleted;
}

/* A device that has left forgets what the system kept of it: its instance key and its interface
   key, made anew when it comes back. The system looks through every key it keeps of the class
   whenever it registers an interface or lists the devices, so that the keys of the devices gone
   (a test run adds hundreds) would make each arrival and each listing slower. */
static void ForgetChild(const Child* child) {
  WCHAR keyName[192];
  ULONG at = 0;
  UNICODE_STRING name;
  PutInstanceKeyName(child, keyName);
  RtlInitUnicodeString(&name, keyName);
  DeleteKeyTree(NULL, &name);
  /* The interface key is named by the path: "\??\usb#..." kept as "##?#usb#...". */
  if (child->interfaceLink.Buffer == NULL || child->interfaceLink.Length < 4 * sizeof(WCHAR)) return;
  Put(keyName, &at, L"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\"
                    L"{71EB029C-F3B9-4DD0-AB79-4E5F98801074}\\##?#");
  if (at + child->interfaceLink.Length / sizeof(WCHAR) - 4 >= sizeof keyName / sizeof keyName[0]) return;
  RtlCopyMemory(keyName + at, child->interfaceLink.Buffer + 4, child->interfaceLink.Length - 4 * sizeof(WCHAR));
  at += child->interfaceLink.Length / sizeof(WCHAR) - 4;
  keyName[at] = 0;
  RtlInitUnicodeString(&name, keyName);
  DeleteKeyTree(NULL, &name);
}

static NTSTATUS ChildQueryText(const Child* child, PIRP irp, PIO_STACK_LOCATION stack) {
  WCHAR location[32];
  ULONG size;
  WCHAR* copy;
  if (stack->Parameters.QueryDeviceText.DeviceTextType != DeviceTextLocationInformation)
    return CompleteIrp(irp, irp->IoStatus.Status, irp->IoStatus.Information);
  size = PutLocation(child, location) * sizeof(WCHAR);
  copy = ExAllocatePoolWithTag(PagedPool, size, PoolTag);
  if (copy == NULL) return CompleteIrp(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
  RtlCopyMemory(copy, location, size);
  return CompleteIrp(irp, STATUS_SUCCESS, (ULONG_PTR)copy);
}

/* A child is listed while its device is plugged, once no older child of the same device is
   still known to the system. */
static BOOLEAN Listable(const Child* child) {
  PLIST_ENTRY entry;
  if (!child->plugged || child->removed) return FALSE;
  for (entry = driver.children.Flink; entry != &driver.children; entry = entry->Flink) {
    const Child* other = CONTAINING_RECORD(entry, Child, link);
    /* An older child of the same device blocks this one from being reported until its remove
       request has come. The blocked child is not lost: ChildRemoved asks for the relations again. */
    if (other != child && other->device == child->device && other->reported && !other->removed) return FALSE;
  }
  return TRUE;
}

/* Counts and fills under one hold of the lock, so the list cannot change in between. Marking a
   child as reported can only make others unlistable, so the first count is never too small.
   Returns NULL when memory runs out. */
static PDEVICE_RELATIONS ListChildren(void) {
  PDEVICE_RELATIONS relations;
  PLIST_ENTRY entry;
  ULONG count = 0;
  KIRQL irql;
  KeAcquireSpinLock(&driver.lock, &irql);
  for (entry = driver.children.Flink; entry != &driver.children; entry = entry->Flink)
    count += Listable(CONTAINING_RECORD(entry, Child, link));
  /* Nonpaged pool, because the spin lock raises the interrupt level and paged memory may not be
     touched there. The structure already has one object slot, so a count of 0 is fine too. */
  relations = ExAllocatePoolWithTag(NonPagedPool, sizeof *relations + count * sizeof(PDEVICE_OBJECT), PoolTag);
  if (relations != NULL) {
    relations->Count = 0;
    for (entry = driver.children.Flink; entry != &driver.children; entry = entry->Flink) {
      Child* child = CONTAINING_RECORD(entry, Child, link);
      if (!Listable(child)) continue;
      child->reported = TRUE;
      /* The system drops one reference for each object in the answer, so each needs one of its
         own. */
      ObReferenceObject(child->self);
      relations->Objects[relations->Count++] = child->self;
    }
  }
  KeReleaseSpinLock(&driver.lock, irql);
  return relations;
}

/* The child is the extension of its own device, so IoDeleteDevice comes last and the child must
   not be used afterwards. Callers take it off the list first. */
static void DeleteChild(Child* child) {
  if (child->interfaceLink.Buffer != NULL) RtlFreeUnicodeString(&child->interfaceLink);
  IoDeleteDevice(child->self);
}

/* Brings the interface to the wanted state, or does nothing when it is there already or was not
   registered. Repeated calls are harmless: unplug, surprise removal and removal may each turn it
   off, and the system is told once. */
static void SetInterface(Child* child, BOOLEAN on) {
  KIRQL irql;
  BOOLEAN change;
  PnpLock();
  KeAcquireSpinLock(&driver.lock, &irql);
  if (on) on = child->plugged; /* unplugged meanwhile: stays off */
  change = child->interfaceOn != on && child->interfaceLink.Buffer != NULL;
  if (change) child->interfaceOn = on;
  KeReleaseSpinLock(&driver.lock, irql);
  /* Called after the spin lock is released, since it needs passive level. pnpLock is still held,
     so two threads cannot announce their changes in the opposite order to the flag. */
  if (change) IoSetDeviceInterfaceState(&child->interfaceLink, on);
  PnpUnlock();
}

static VOID NTAPI InvalidateBus(PDEVICE_OBJECT device, PVOID context) {
  (void)device;
  IoInvalidateDeviceRelations(driver.busPdo, BusRelations);
  /* The item came in as its own context so that it can be freed here, once its work is done. */
  IoFreeWorkItem((PIO_WORKITEM)context);
}

/* Asks for the bus relations again from a work item: the system is inside a removal now. */
static void InvalidateBusLater(void) {
  PIO_WORKITEM item = IoAllocateWorkItem(driver.bus);
  if (item != NULL) IoQueueWorkItem(item, InvalidateBus, DelayedWorkQueue, item);
}

static void ChildRemoved(Child* child) {
  PLIST_ENTRY entry;
  BOOLEAN deleteNow, successorWaits = FALSE;
  KIRQL irql;
  SetInterface(child, FALSE);
  KeAcquireSpinLock(&driver.lock, &irql);
  child->removed = TRUE;
  deleteNow = !child->plugged && child->openHandles == 0;
  if (deleteNow) RemoveEntryList(&child->link);
  for (entry = driver.children.Flink; entry != &driver.children; entry = entry->Flink) {
    const Child* other = CONTAINING_RECORD(entry, Child, link);
    successorWaits |= other->plugged && !other->reported;
  }
  KeReleaseSpinLock(&driver.lock, irql);
  ForgetChild(child);
  if (deleteNow) DeleteChild(child);
  if (successorWaits) InvalidateBusLater();
}

static NTSTATUS ChildQueryId(Child* child, PIRP irp, PIO_STACK_LOCATION stack) {
  BUS_QUERY_ID_TYPE type = stack->Parameters.QueryId.IdType;
  WCHAR* text;
  /* Other id types are completed with the status they arrived with, which tells the system that
     the child does not handle them. */
  if (type != BusQueryDeviceID && type != BusQueryHardwareIDs && type != BusQueryCompatibleIDs &&
      type != BusQueryInstanceID)
    return CompleteIrp(irp, irp->IoStatus.Status, irp->IoStatus.Information);
  text = NewIdText(child, type);
  if (text == NULL) return CompleteIrp(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
  return CompleteIrp(irp, STATUS_SUCCESS, (ULONG_PTR)text);
}

static NTSTATUS ChildPnp(Child* child, PIRP irp, PIO_STACK_LOCATION stack) {
  switch (stack->MinorFunction) {
    case IRP_MN_QUERY_ID:
      return ChildQueryId(child, irp, stack);
    case IRP_MN_QUERY_DEVICE_TEXT:
      return ChildQueryText(child, irp, stack);
    case IRP_MN_QUERY_CAPABILITIES: {
      PDEVICE_CAPABILITIES capabilities = stack->Parameters.DeviceCapabilities.Capabilities;
      capabilities->RawDeviceOK = 1; /* no function driver: the child serves its handles itself */
      capabilities->UniqueID = 1;
      capabilities->SurpriseRemovalOK = 1;
      capabilities->Removable = 1;
      capabilities->Address = child->device;
      capabilities->UINumber = child->device;
      return CompleteIrp(irp, STATUS_SUCCESS, 0);
    }
    case IRP_MN_QUERY_DEVICE_RELATIONS: {
      PDEVICE_RELATIONS relations;
      if (stack->Parameters.QueryDeviceRelations.Type != TargetDeviceRelation) break;
      relations = ExAllocatePoolWithTag(PagedPool, sizeof *relations, PoolTag);
      if (relations == NULL) return CompleteIrp(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
      ObReferenceObject(child->self);
      relations->Count = 1;
      relations->Objects[0] = child->self;
      return CompleteIrp(irp, STATUS_SUCCESS, (ULONG_PTR)relations);
    }
    case IRP_MN_START_DEVICE:
      if (child->interfaceLink.Buffer == NULL) {
        NTSTATUS status = IoRegisterDeviceInterface(child->self, &MirelInterfaceClass, NULL, &child->interfaceLink);
        if (!NT_SUCCESS(status)) return CompleteIrp(irp, status, 0);
      }
      StoreLocation(child);
      SetInterface(child, TRUE);
      return CompleteIrp(irp, STATUS_SUCCESS, 0);
    case IRP_MN_SURPRISE_REMOVAL:
      SetInterface(child, FALSE);
      return CompleteIrp(irp, STATUS_SUCCESS, 0);
    case IRP_MN_REMOVE_DEVICE:
      CompleteIrp(irp, STATUS_SUCCESS, 0);
      ChildRemoved(child);
      return STATUS_SUCCESS;
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
    case IRP_MN_STOP_DEVICE:
      return CompleteIrp(irp, STATUS_SUCCESS, 0);
  }
  return CompleteIrp(irp, irp->IoStatus.Status, irp->IoStatus.Information);
}

static NTSTATUS BusPnp(Bus* bus, PIRP irp, PIO_STACK_LOCATION stack) {
  /* The bus fills in its answer on the way down and lets the drivers below complete the request.
     Failing to build the list is the one case completed here. */
  if (stack->MinorFunction == IRP_MN_QUERY_DEVICE_RELATIONS &&
      stack->Parameters.QueryDeviceRelations.Type == BusRelations) {
    PDEVICE_RELATIONS relations = ListChildren();
    if (relations == NULL) return CompleteIrp(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
    irp->IoStatus.Information = (ULONG_PTR)relations;
    irp->IoStatus.Status = STATUS_SUCCESS;
  } else if (stack->MinorFunction == IRP_MN_START_DEVICE) {
    irp->IoStatus.Status = STATUS_SUCCESS;
  }
  /* The bus sets no completion routine, so the driver below can reuse the same stack location. */
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(bus->lower, irp);
}

NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  switch (KindOf(device)) {
    case KindBus:
      return BusPnp((Bus*)device->DeviceExtension, irp, stack);
    case KindChild:
      return ChildPnp((Child*)device->DeviceExtension, irp, stack);
    default:
      return CompleteIrp(irp, STATUS_NOT_SUPPORTED, 0);
  }
}

NTSTATUS DispatchPower(PDEVICE_OBJECT device, PIRP irp) {
  /* Has to be called while the current stack location is still this driver's, so before the skip
     below. */
  PoStartNextPowerIrp(irp);
  if (KindOf(device) == KindBus) {
    IoSkipCurrentIrpStackLocation(irp);
    return PoCallDriver(((Bus*)device->DeviceExtension)->lower, irp);
  }
  return CompleteIrp(irp, KindOf(device) == KindChild ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED, 0);
}

NTSTATUS NTAPI AddBus(PDRIVER_OBJECT object, PDEVICE_OBJECT pdo) {
  PDEVICE_OBJECT fdo;
  Bus* bus;
  NTSTATUS status;
  /* driver.bus and driver.busPdo hold a single bus, so a second root device is refused. */
  if (driver.bus != NULL) return STATUS_DEVICE_ALREADY_ATTACHED; /* one bus */
  status = IoCreateDevice(object, sizeof(Bus), NULL, FILE_DEVICE_BUS_EXTENDER, FILE_DEVICE_SECURE_OPEN, FALSE, &fdo);
  if (!NT_SUCCESS(status)) return status;
  bus = fdo->DeviceExtension;
  bus->kind = KindBus;
  bus->lower = IoAttachDeviceToDeviceStack(fdo, pdo);
  /* Setting this is what makes PlugChild, ToggleMarker and the pending query stop answering that
     the device is not ready. */
  driver.busPdo = pdo;
  driver.bus = fdo;
  fdo->Flags |= DO_POWER_PAGABLE;
  fdo->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

/* Adds a child for a device the host plugged in. Success means that it is in the list and the
   system was asked to look; the interface comes on later, with the start request, and PnpPending
   counts the child until then. */
NTSTATUS PlugChild(const MirelDrvChild* plugged) {
  PDEVICE_OBJECT pdo;
  PLIST_ENTRY entry;
  Child* child;
  KIRQL irql;
  NTSTATUS status;
  if (driver.busPdo == NULL) return STATUS_DEVICE_NOT_READY;
  /* The device is made before the lock is taken, since IoCreateDevice needs passive level. On a
     collision it is deleted again. */
  status = IoCreateDevice(driver.object, sizeof(Child), NULL, FILE_DEVICE_UNKNOWN,
                          FILE_AUTOGENERATED_DEVICE_NAME | FILE_DEVICE_SECURE_OPEN, FALSE, &pdo);
  if (!NT_SUCCESS(status)) return status;
  child = pdo->DeviceExtension;
  RtlZeroMemory(child, sizeof *child);
  child->kind = KindChild;
  child->self = pdo;
  child->device = plugged->device;
  child->vid = plugged->vid;
  child->pid = plugged->pid;
  child->plugged = TRUE;
  pdo->Flags |= DO_BUFFERED_IO | DO_POWER_PAGABLE;
  pdo->Flags &= ~DO_DEVICE_INITIALIZING;
  KeAcquireSpinLock(&driver.lock, &irql);
  for (entry = driver.children.Flink; entry != &driver.children; entry = entry->Flink) {
    const Child* other = CONTAINING_RECORD(entry, Child, link);
    /* Only a child that is still plugged collides. If device 3 was unplugged while a program holds
       a handle on it, its old child stays in the list and a new child for device 3 is accepted
       beside it. */
    if (other->device == plugged->device && other->plugged) status = STATUS_OBJECT_NAME_COLLISION;
  }
  if (NT_SUCCESS(status)) InsertTailList(&driver.children, &child->link);
  KeReleaseSpinLock(&driver.lock, irql);
  if (!NT_SUCCESS(status)) {
    IoDeleteDevice(pdo);
    return status;
  }
  IoInvalidateDeviceRelations(driver.busPdo, BusRelations);
  return STATUS_SUCCESS;
}

/* Takes the plugged child of the device off the bus. An unknown or already unplugged device gives
   STATUS_NOT_FOUND. */
NTSTATUS UnplugChild(unsigned device) {
  PLIST_ENTRY entry;
  Child* child = NULL;
  BOOLEAN neverListed = FALSE;
  KIRQL irql;
  KeAcquireSpinLock(&driver.lock, &irql);
  for (entry = driver.children.Flink; entry != &driver.children; entry = entry->Flink) {
    Child* candidate = CONTAINING_RECORD(entry, Child, link);
    /* PlugChild allows one plugged child per device, so at most one matches; older, unplugged ones
       are passed over. */
    if (candidate->device == device && candidate->plugged) child = candidate;
  }
  if (child != NULL) {
    child->plugged = FALSE;
    neverListed = !child->reported;
    /* Off the list under the same lock that ListChildren takes, so the child cannot be reported
       between this decision and its deletion. */
    if (neverListed) RemoveEntryList(&child->link);
  }
  KeReleaseSpinLock(&driver.lock, irql);
  if (child == NULL) return STATUS_NOT_FOUND;
  if (neverListed) {
    DeleteChild(child); /* the system never saw it */
    return STATUS_SUCCESS;
  }
  /* The removal is announced now; the system drops the child with the next bus relations. */
  SetInterface(child, FALSE);
  IoInvalidateDeviceRelations(driver.busPdo, BusRelations);
  return STATUS_SUCCESS;
}

/* Counts plugged children whose interface is not yet on: those not listed, not started, or waiting
   for an older child to go. Unplugged children do not count, even while handles keep them alive. */
ULONG PnpPending(void) {
  PLIST_ENTRY entry;
  ULONG pending = 0;
  KIRQL irql;
  KeAcquireSpinLock(&driver.lock, &irql);
  for (entry = driver.children.Flink; entry != &driver.children; entry = entry->Flink) {
    const Child* child = CONTAINING_RECORD(entry, Child, link);
    pending += child->plugged && !child->interfaceOn;
  }
  KeReleaseSpinLock(&driver.lock, irql);
  return pending;
}

/* Under the interface lock: a state change under way has reached the system before the answer. */
BOOLEAN InterfaceOn(unsigned device) {
  PLIST_ENTRY entry;
  BOOLEAN on = FALSE;
  KIRQL irql;
  PnpLock();
  KeAcquireSpinLock(&driver.lock, &irql);
  for (entry = driver.children.Flink; entry != &driver.children; entry = entry->Flink) {
    const Child* child = CONTAINING_RECORD(entry, Child, link);
    on |= child->device == device && child->plugged && child->interfaceOn;
  }
  KeReleaseSpinLock(&driver.lock, irql);
  PnpUnlock();
  return on;
}

/* Turns a marker interface on and off again, so that a listener sees one arrival and one removal,
   and returns the slot used. Slots are taken in turn, and after the last one comes slot 0 again. */
NTSTATUS ToggleMarker(ULONG* slot) {
  NTSTATUS status = STATUS_SUCCESS;
  UNICODE_STRING* marker;
  if (driver.busPdo == NULL) return STATUS_DEVICE_NOT_READY;
  PnpLock();
  *slot = driver.markerCount++ % MIRELDRV_MARKER_SLOTS;
  marker = &driver.markers[*slot];
  /* A slot's interface is registered on its first use. The link is kept, so later rounds only
     switch its state. */
  if (marker->Buffer == NULL) {
    const GUID markerClass = MIRELDRV_MARKER_CLASS_INIT(*slot);
    status = IoRegisterDeviceInterface(driver.busPdo, &markerClass, NULL, marker);
  }
  if (NT_SUCCESS(status)) status = IoSetDeviceInterfaceState(marker, TRUE);
  if (NT_SUCCESS(status)) status = IoSetDeviceInterfaceState(marker, FALSE);
  PnpUnlock();
  return status;
}

/* The check and the count are one step under the lock, so a child cannot be found ready for
   deletion between them. Returns 0, and counts nothing, for a child that is unplugged or removed. */
unsigned ChildHandleOpened(Child* child) {
  unsigned handle = 0;
  KIRQL irql;
  KeAcquireSpinLock(&driver.lock, &irql);
  if (child->plugged && !child->removed) {
    ++child->openHandles;
    /* At 0xFFFFFFFF the first increment wraps to 0 and the second gives 1. */
    if (++driver.nextHandle == 0) ++driver.nextHandle; /* 0 marks no handle */
    handle = driver.nextHandle;
  }
  KeReleaseSpinLock(&driver.lock, irql);
  return handle;
}

/* Takes back one count of ChildHandleOpened, so it must run once for each id given out. The child
   may be gone when it returns. */
void ChildHandleClosed(Child* child) {
  BOOLEAN deleteNow;
  KIRQL irql;
  KeAcquireSpinLock(&driver.lock, &irql);
  --child->openHandles;
  /* Needs the same conditions as ChildRemoved, so whichever comes last, the removal or the final
     close, deletes the child. The lock makes sure that just one of them does. */
  deleteNow = child->removed && !child->plugged && child->openHandles == 0;
  if (deleteNow) RemoveEntryList(&child->link);
  KeReleaseSpinLock(&driver.lock, irql);
  if (deleteNow) DeleteChild(child);
}
