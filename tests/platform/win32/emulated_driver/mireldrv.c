// SPDX-License-Identifier: MIT
/* mireldrv.sys: the driver's entry and its dispatch routines. Requests on a child go to the
 * device host; the control device serves the host and the control client. */
#include "mireldrv.h"

/* Receives the system's requests for three kinds of device and routes them by the kind at the
   start of the device extension. Opening a child gives the file object a handle id in FsContext;
   reads, writes and control requests look the id up there and are forwarded to the host under it,
   and cleanup clears it and tells the host. The control device carries the host's fetches and
   completions, the plug and unplug orders, and simulator calls forwarded under the caller's
   session. DriverEntry has to set up the locks and lists before the control device exists, since
   requests may arrive from then on. */
Driver driver;

/* Returns the status it was given rather than reading it back: after IoCompleteRequest the IRP may
   already be freed, so callers must not touch it either. */
NTSTATUS CompleteIrp(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

/* Waits without a timeout, so it must be called at passive level and not while driver.lock is
   held. The event resets itself when a wait succeeds, which lets one holder in at a time. */
void PnpLock(void) { KeWaitForSingleObject(&driver.pnpLock, Executive, KernelMode, FALSE, NULL); }
void PnpUnlock(void) { KeSetEvent(&driver.pnpLock, IO_NO_INCREMENT, FALSE); }

PFILE_OBJECT FileOf(PIRP irp) {
  PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
  return file != NULL ? file : irp->Tail.Overlay.OriginalFileObject;
}

/* The id that DispatchCreate stored, or 0 when there is no file object, no id was given or cleanup
   has already cleared it. */
static unsigned HandleOf(PIRP irp) {
  PFILE_OBJECT file = FileOf(irp);
  return file != NULL ? (unsigned)(ULONG_PTR)file->FsContext : 0;
}

/* A client's session is its handle on the control device. */
static unsigned SessionOf(PIRP irp) { return (unsigned)(ULONG_PTR)FileOf(irp); }

NTSTATUS NotifyHandle(unsigned kind, unsigned handle) {
  MirelDrvMessage message = {0};
  message.kind = kind;
  message.handle = handle;
  return Notify(&message);
}

/* The desired access as generic read and write rights (both when the system does not say). */
static unsigned AccessOf(PIO_STACK_LOCATION stack) {
  PIO_SECURITY_CONTEXT security = stack->Parameters.Create.SecurityContext;
  /* Specific and generic rights are both recognised: FILE_READ_DATA alone gives GENERIC_READ,
     GENERIC_ALL gives both, and an open that asks for neither data right gives 0. */
  ACCESS_MASK wanted = security != NULL ? security->DesiredAccess : (GENERIC_READ | GENERIC_WRITE);
  unsigned access = 0;
  if (wanted & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) access |= GENERIC_READ;
  if (wanted & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA)) access |= GENERIC_WRITE;
  return access;
}

/* Opening a child cannot wait for the host (the system does not let a create pend): the driver
   gives the handle its id and tells the host, which opens its own handle on the device. A
   device that is not plugged in cannot be opened. */
static NTSTATUS NTAPI DispatchCreate(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  Child* child = device->DeviceExtension;
  MirelDrvMessage open = {0};
  /* The control device and the bus open without an id; on the control device FsContext stays free
     for the session mark set by DispatchCleanup. */
  if (KindOf(device) != KindChild) return CompleteIrp(irp, STATUS_SUCCESS, FILE_OPENED);
  /* This also counts the handle on the child, which keeps the child from being deleted until
     ChildHandleClosed takes the count back. */
  open.handle = ChildHandleOpened(child);
  if (open.handle == 0) return CompleteIrp(irp, STATUS_NO_SUCH_DEVICE, 0);
  open.kind = MirelDrvOpen;
  open.device = child->device;
  open.access = AccessOf(stack);
  open.share = stack->Parameters.Create.ShareAccess;
  /* Later requests on this file object find the id here, so it is stored before the create
     completes. */
  FileOf(irp)->FsContext = (PVOID)(ULONG_PTR)open.handle;
  Notify(&open);
  return CompleteIrp(irp, STATUS_SUCCESS, FILE_OPENED);
}

/* The last handle of a file object went away: the host closes its handle, and a child that the
   system removed is deleted with its last handle. */
static NTSTATUS NTAPI DispatchCleanup(PDEVICE_OBJECT device, PIRP irp) {
  /* Read before FsContext is cleared below, because the close message still needs the id. */
  unsigned handle = HandleOf(irp);
  if (KindOf(device) == KindControl) {
    /* Ended once, by the cleanup or else by the close: FsContext marks it. */
    if (FileOf(irp)->FsContext == NULL) NotifyHandle(MirelDrvSessionEnd, SessionOf(irp));
    FileOf(irp)->FsContext = (PVOID)1;
  } else if (KindOf(device) == KindChild && handle != 0) {
    /* With the id gone, the close that follows finds 0 and completes plainly, so the handle is not
       counted down twice. */
    FileOf(irp)->FsContext = NULL;
    NotifyHandle(MirelDrvClose, handle);
    /* Completed first: ChildHandleClosed may delete the child and its device, and the request must
       not still be open on it then. */
    CompleteIrp(irp, STATUS_SUCCESS, 0);
    ChildHandleClosed((Child*)device->DeviceExtension);
    return STATUS_SUCCESS;
  }
  return CompleteIrp(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS NTAPI DispatchClose(PDEVICE_OBJECT device, PIRP irp) {
  /* Stands in for a cleanup that did not come. A child whose cleanup ran has id 0 and skips this;
     the control device goes through again, but its mark keeps the session from ending twice. */
  if (KindOf(device) == KindControl || (KindOf(device) == KindChild && HandleOf(irp) != 0))
    return DispatchCleanup(device, irp);
  return CompleteIrp(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS NTAPI DispatchTransfer(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  unsigned handle = HandleOf(irp);
  /* Fails on the bus and the control device, and on a child's file object whose id is already
     cleared. */
  if (KindOf(device) != KindChild || handle == 0) return CompleteIrp(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  return Forward(irp, stack->MajorFunction == IRP_MJ_READ ? MirelDrvRead : MirelDrvWrite, handle);
}

static NTSTATUS ServeControlDevice(PIRP irp, PIO_STACK_LOCATION stack) {
  void* buffer = irp->AssociatedIrp.SystemBuffer;
  ULONG inputSize = stack->Parameters.DeviceIoControl.InputBufferLength;
  ULONG outputSize = stack->Parameters.DeviceIoControl.OutputBufferLength;
  switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case MirelDrvFetch:
      return Fetch(irp);
    case MirelDrvComplete:
      return CompleteIrp(irp, CompleteForwarded(buffer, inputSize), 0);
    case MirelDrvPlug:
      if (inputSize != sizeof(MirelDrvChild)) return CompleteIrp(irp, STATUS_INVALID_PARAMETER, 0);
      return CompleteIrp(irp, PlugChild(buffer), 0);
    case MirelDrvUnplug:
      if (inputSize != sizeof(MirelDrvChild)) return CompleteIrp(irp, STATUS_INVALID_PARAMETER, 0);
      return CompleteIrp(irp, UnplugChild(((MirelDrvChild*)buffer)->device), 0);
    case MirelDrvPnpPending:
      if (outputSize < sizeof(ULONG)) return CompleteIrp(irp, STATUS_BUFFER_TOO_SMALL, 0);
      if (driver.busPdo == NULL) return CompleteIrp(irp, STATUS_DEVICE_NOT_READY, 0);
      *(ULONG*)buffer = PnpPending();
      return CompleteIrp(irp, STATUS_SUCCESS, sizeof(ULONG));
    case MirelDrvInterfaceOn:
      if (inputSize < sizeof(ULONG) || outputSize < sizeof(ULONG)) return CompleteIrp(irp, STATUS_BUFFER_TOO_SMALL, 0);
      *(ULONG*)buffer = InterfaceOn(*(ULONG*)buffer);
      return CompleteIrp(irp, STATUS_SUCCESS, sizeof(ULONG));
    case MirelDrvMark: {
      NTSTATUS status;
      if (outputSize < sizeof(ULONG)) return CompleteIrp(irp, STATUS_BUFFER_TOO_SMALL, 0);
      status = ToggleMarker((ULONG*)buffer);
      return CompleteIrp(irp, status, NT_SUCCESS(status) ? sizeof(ULONG) : 0);
    }
    case MirelDrvSimCall:
      return Forward(irp, MirelDrvCall, SessionOf(irp));
    default:
      return CompleteIrp(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
}

static NTSTATUS NTAPI DispatchControl(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  unsigned handle = HandleOf(irp);
  switch (KindOf(device)) {
    case KindControl:
      return ServeControlDevice(irp, stack);
    case KindChild:
      if (handle != 0) return Forward(irp, MirelDrvControl, handle);
      /* fall through */
    default:
      return CompleteIrp(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
}

static NTSTATUS NTAPI DispatchPnpEntry(PDEVICE_OBJECT device, PIRP irp) { return DispatchPnp(device, irp); }
static NTSTATUS NTAPI DispatchPowerEntry(PDEVICE_OBJECT device, PIRP irp) { return DispatchPower(device, irp); }

static NTSTATUS NTAPI DispatchOther(PDEVICE_OBJECT device, PIRP irp) {
  /* The bus sits in a device stack and must pass on what it does not handle. Children and the
     control device are at the bottom of theirs, so they complete the request with the status it
     already carries. */
  if (KindOf(device) == KindBus) {
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(((Bus*)device->DeviceExtension)->lower, irp);
  }
  return CompleteIrp(irp, irp->IoStatus.Status, irp->IoStatus.Information);
}

static NTSTATUS CreateControlDevice(PDRIVER_OBJECT object) {
  UNICODE_STRING name, link;
  NTSTATUS status;
  RtlInitUnicodeString(&name, MIRELDRV_CONTROL_NAME);
  RtlInitUnicodeString(&link, MIRELDRV_CONTROL_LINK);
  status = IoCreateDevice(object, sizeof(Control), &name, FILE_DEVICE_UNKNOWN, FILE_DEVICE_SECURE_OPEN,
                          FALSE, &driver.control);
  if (!NT_SUCCESS(status)) return status;
  ((Control*)driver.control->DeviceExtension)->kind = KindControl;
  status = IoCreateSymbolicLink(&link, &name);
  if (!NT_SUCCESS(status)) {
    /* DriverEntry returns this failure and the driver is not loaded, so the device made above has
       to be deleted here. */
    IoDeleteDevice(driver.control);
    return status;
  }
  driver.control->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT object, PUNICODE_STRING registryPath) {
  int major;
  (void)registryPath;
  RtlZeroMemory(&driver, sizeof driver);
  driver.object = object;
  KeInitializeSpinLock(&driver.lock);
  /* Starts signalled, meaning free; otherwise the first PnpLock would wait forever. */
  KeInitializeEvent(&driver.pnpLock, SynchronizationEvent, TRUE);
  InitializeListHead(&driver.children);
  InitializeListHead(&driver.fetches);
  InitializeListHead(&driver.notices);
  InitializeListHead(&driver.waiting);
  InitializeListHead(&driver.sent);

  /* Fills the whole table first, so that the entries set below replace the default and the
     remaining ones still have a handler. */
  for (major = 0; major <= IRP_MJ_MAXIMUM_FUNCTION; ++major) object->MajorFunction[major] = DispatchOther;
  object->MajorFunction[IRP_MJ_CREATE] = DispatchCreate;
  object->MajorFunction[IRP_MJ_CLEANUP] = DispatchCleanup;
  object->MajorFunction[IRP_MJ_CLOSE] = DispatchClose;
  object->MajorFunction[IRP_MJ_READ] = DispatchTransfer;
  object->MajorFunction[IRP_MJ_WRITE] = DispatchTransfer;
  object->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchControl;
  object->MajorFunction[IRP_MJ_PNP] = DispatchPnpEntry;
  object->MajorFunction[IRP_MJ_POWER] = DispatchPowerEntry;
  object->DriverExtension->AddDevice = AddBus;
  /* Comes last because the control device makes the driver reachable. Its status decides whether
     the driver stays loaded. */
  return CreateControlDevice(object);
}
