// SPDX-License-Identifier: MIT
/* The way to the device host: requests wait in `waiting` until the host fetches them, then in
 * `sent` until it completes them. Every waiting request can be cancelled. A cancelled transfer
 * that the host already has is followed by a cancel notice: the host ends its transfer and
 * completes the request with what the transfer got, as a device's driver does when it aborts a
 * transfer under way, so that no byte the device gave is lost to a cancel. */
#include "mireldrv.h"

typedef struct Notice {
  LIST_ENTRY link;
  MirelDrvMessage message;
} Notice;

/* What the driver keeps in a forwarded request while it is pending. */
enum { ContextId, ContextKind, ContextHandle, ContextState };
/* Where a forwarded request is (ContextState). */
enum {
  StateWaiting,      /* not yet fetched by the host */
  StateSent,         /* the host has it */
  StateCancelAsked,  /* the host has it and was asked to end it; its completion completes it */
  StateAnswered      /* the host answered it while its cancel routine was starting: the routine
                        completes it with the answer stored in IoStatus */
};

static ULONG_PTR* Context(PIRP irp) { return (ULONG_PTR*)irp->Tail.Overlay.DriverContext; }
static PLIST_ENTRY Link(PIRP irp) { return &irp->Tail.Overlay.ListEntry; }
static PIRP IrpOf(PLIST_ENTRY link) { return CONTAINING_RECORD(link, IRP, Tail.Overlay.ListEntry); }

/* Leaves the entry linked to itself, so that a cancel routine may still unlink it. */
static void Unlink(PLIST_ENTRY link) {
  RemoveEntryList(link);
  InitializeListHead(link);
}

static BOOLEAN CarriesTransfer(ULONG_PTR kind) {
  return kind == MirelDrvRead || kind == MirelDrvWrite || kind == MirelDrvControl;
}

static Notice* NewNotice(const MirelDrvMessage* message) {
  Notice* notice = ExAllocatePoolWithTag(NonPagedPool, sizeof *notice, PoolTag);
  if (notice != NULL) notice->message = *message;
  return notice;
}

static void Deliver(void);

static VOID NTAPI CancelPending(PDEVICE_OBJECT device, PIRP irp) {
  KIRQL irql;
  MirelDrvMessage cancel = {0};
  Notice* notice;
  BOOLEAN askHost = FALSE;
  BOOLEAN complete = TRUE;
  NTSTATUS status = STATUS_CANCELLED;
  ULONG_PTR information = 0;
  cancel.kind = MirelDrvCancel;
  cancel.handle = (unsigned)Context(irp)[ContextHandle];
  cancel.code = (unsigned)Context(irp)[ContextId];
  notice = NewNotice(&cancel);
  (void)device;
  IoReleaseCancelSpinLock(irp->CancelIrql);
  KeAcquireSpinLock(&driver.lock, &irql);
  if (Context(irp)[ContextState] == StateAnswered) {
    Unlink(Link(irp));
    status = irp->IoStatus.Status;
    information = irp->IoStatus.Information;
  } else if (Context(irp)[ContextState] == StateSent && CarriesTransfer(Context(irp)[ContextKind]) && notice != NULL) {
    Context(irp)[ContextState] = StateCancelAsked;
    InsertTailList(&driver.notices, &notice->link);
    askHost = TRUE;
    complete = FALSE;
  } else {
    RemoveEntryList(Link(irp));
  }
  KeReleaseSpinLock(&driver.lock, irql);
  if (complete) CompleteIrp(irp, status, information);
  if (askHost)
    Deliver();
  else if (notice != NULL)
    ExFreePool(notice);
}

/* Queues the request on the list, cancellable; completes it at once when it was cancelled
   before. */
static NTSTATUS Pend(PIRP irp, PLIST_ENTRY list) {
  KIRQL irql;
  KeAcquireSpinLock(&driver.lock, &irql);
  IoSetCancelRoutine(irp, CancelPending);
  if (irp->Cancel && IoSetCancelRoutine(irp, NULL) != NULL) {
    KeReleaseSpinLock(&driver.lock, irql);
    return CompleteIrp(irp, STATUS_CANCELLED, 0);
  }
  IoMarkIrpPending(irp);
  if (list == &driver.waiting) {
    if (++driver.nextId == 0) ++driver.nextId; /* 0 marks a notice */
    Context(irp)[ContextId] = driver.nextId;
  }
  InsertTailList(list, Link(irp));
  KeReleaseSpinLock(&driver.lock, irql);
  Deliver();
  return STATUS_PENDING;
}

/* Writes the message for the forwarded request into the fetch's buffer; returns its size. */
static ULONG DescribeRequest(PIRP irp, MirelDrvMessage* message, ULONG room) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const void* input = irp->AssociatedIrp.SystemBuffer;
  ULONG inputSize = 0;
  RtlZeroMemory(message, sizeof *message);
  message->id = (unsigned)Context(irp)[ContextId];
  message->kind = (unsigned)Context(irp)[ContextKind];
  message->handle = (unsigned)Context(irp)[ContextHandle];
  switch (message->kind) {
    case MirelDrvControl:
    case MirelDrvCall:
      message->code = stack->Parameters.DeviceIoControl.IoControlCode;
      inputSize = stack->Parameters.DeviceIoControl.InputBufferLength;
      message->outputSize = stack->Parameters.DeviceIoControl.OutputBufferLength;
      break;
    case MirelDrvRead:
      message->outputSize = stack->Parameters.Read.Length;
      break;
    case MirelDrvWrite:
      inputSize = stack->Parameters.Write.Length;
      break;
  }
  if (input == NULL) inputSize = 0;
  if (inputSize > room - sizeof *message) inputSize = room - sizeof *message;
  if (inputSize > MIRELDRV_MAX_DATA) inputSize = MIRELDRV_MAX_DATA;
  if (message->outputSize > MIRELDRV_MAX_DATA) message->outputSize = MIRELDRV_MAX_DATA;
  message->inputSize = inputSize;
  if (inputSize > 0) RtlCopyMemory(message + 1, input, inputSize);
  return sizeof *message + inputSize;
}

/* Hands notices, then waiting requests, to the host's fetches, as long as both are there. */
static void Deliver(void) {
  LIST_ENTRY ready;
  KIRQL irql;
  InitializeListHead(&ready);
  KeAcquireSpinLock(&driver.lock, &irql);
  while (!IsListEmpty(&driver.fetches) &&
         (!IsListEmpty(&driver.notices) || !IsListEmpty(&driver.waiting))) {
    PIRP fetch = IrpOf(driver.fetches.Flink);
    MirelDrvMessage* message = fetch->AssociatedIrp.SystemBuffer;
    ULONG room = IoGetCurrentIrpStackLocation(fetch)->Parameters.DeviceIoControl.OutputBufferLength;
    Unlink(Link(fetch));
    if (IoSetCancelRoutine(fetch, NULL) == NULL) continue; /* its cancel routine completes it */
    if (!IsListEmpty(&driver.notices)) {
      Notice* notice = CONTAINING_RECORD(RemoveHeadList(&driver.notices), Notice, link);
      *message = notice->message;
      ExFreePool(notice);
      fetch->IoStatus.Information = sizeof *message;
    } else {
      PIRP request = IrpOf(driver.waiting.Flink);
      Unlink(Link(request));
      fetch->IoStatus.Information = DescribeRequest(request, message, room);
      Context(request)[ContextState] = StateSent;
      InsertTailList(&driver.sent, Link(request));
    }
    fetch->IoStatus.Status = STATUS_SUCCESS;
    InsertTailList(&ready, Link(fetch));
  }
  KeReleaseSpinLock(&driver.lock, irql);
  while (!IsListEmpty(&ready)) {
    PIRP fetch = IrpOf(RemoveHeadList(&ready));
    IoCompleteRequest(fetch, IO_NO_INCREMENT);
  }
}

NTSTATUS Forward(PIRP irp, unsigned kind, unsigned handle) {
  Context(irp)[ContextKind] = kind;
  Context(irp)[ContextHandle] = handle;
  Context(irp)[ContextState] = StateWaiting;
  return Pend(irp, &driver.waiting);
}

NTSTATUS Notify(const MirelDrvMessage* message) {
  KIRQL irql;
  Notice* notice = NewNotice(message);
  if (notice == NULL) return STATUS_INSUFFICIENT_RESOURCES;
  KeAcquireSpinLock(&driver.lock, &irql);
  InsertTailList(&driver.notices, &notice->link);
  KeReleaseSpinLock(&driver.lock, irql);
  Deliver();
  return STATUS_SUCCESS;
}

NTSTATUS Fetch(PIRP irp) {
  ULONG room = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.OutputBufferLength;
  if (room < sizeof(MirelDrvMessage) || irp->AssociatedIrp.SystemBuffer == NULL)
    return CompleteIrp(irp, STATUS_BUFFER_TOO_SMALL, 0);
  Context(irp)[ContextKind] = 0;
  Context(irp)[ContextState] = StateWaiting;
  return Pend(irp, &driver.fetches);
}

/* Where the answer's bytes go: the system buffer, or the locked pages of a direct code. */
static void* OutputOf(PIRP irp, ULONG* room) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->MajorFunction == IRP_MJ_READ) {
    *room = stack->Parameters.Read.Length;
    return irp->AssociatedIrp.SystemBuffer;
  }
  *room = stack->Parameters.DeviceIoControl.OutputBufferLength;
  switch (stack->Parameters.DeviceIoControl.IoControlCode & 3) {
    case METHOD_BUFFERED:
      return irp->AssociatedIrp.SystemBuffer;
    case METHOD_IN_DIRECT:
    case METHOD_OUT_DIRECT:
      return irp->MdlAddress ? MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority) : NULL;
    default:
      return NULL;
  }
}

/* Copies the host's answer into the request; the count it completes with. */
static ULONG_PTR StoreAnswer(PIRP irp, const MirelDrvCompletion* completion) {
  ULONG room = 0;
  void* output;
  ULONG_PTR information;
  if (Context(irp)[ContextKind] == MirelDrvWrite) return completion->value;
  output = OutputOf(irp, &room);
  information = completion->dataSize < room ? completion->dataSize : room;
  if (output == NULL) information = 0;
  if (information > 0) RtlCopyMemory(output, completion + 1, information);
  return information;
}

NTSTATUS CompleteForwarded(const MirelDrvCompletion* completion, ULONG size) {
  PIRP irp = NULL;
  PLIST_ENTRY entry;
  KIRQL irql;
  BOOLEAN found = FALSE;
  if (completion == NULL || size < sizeof *completion || completion->dataSize > size - sizeof *completion)
    return STATUS_INVALID_PARAMETER;
  KeAcquireSpinLock(&driver.lock, &irql);
  for (entry = driver.sent.Flink; entry != &driver.sent; entry = entry->Flink) {
    PIRP request = IrpOf(entry);
    if (Context(request)[ContextId] != completion->id) continue;
    found = TRUE;
    if (IoSetCancelRoutine(request, NULL) != NULL || Context(request)[ContextState] == StateCancelAsked) {
      irp = request;
      Unlink(entry);
    } else if (Context(request)[ContextState] == StateSent) {
      /* Its cancel routine is starting and completes it: with this answer. */
      request->IoStatus.Status = completion->status;
      request->IoStatus.Information = StoreAnswer(request, completion);
      Context(request)[ContextState] = StateAnswered;
    }
    break;
  }
  KeReleaseSpinLock(&driver.lock, irql);
  if (irp != NULL) CompleteIrp(irp, completion->status, StoreAnswer(irp, completion));
  return found ? STATUS_SUCCESS : STATUS_NOT_FOUND;
}
