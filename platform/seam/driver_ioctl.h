// SPDX-License-Identifier: MIT
// The control interface of the generic vendor USB driver: its control codes (device type 0x8094,
// any access) and the packed little-endian records they carry, asked for through
// Sys_DriverControl (driver_port.h). This is the contract between the core, which builds the
// records, and the backend that answers them: the Windows driver, or a backend that interprets
// them (driver_rules.h).
#pragma once
#include <cstdint>

enum : uint32_t {
  IoctlGetDescriptor = 0x80942006u,         // device handle; in DescriptorRequest; out descriptor bytes
  IoctlGetConfiguration = 0x80942018u,      // device handle; out 1 byte: configuration value
  IoctlSetConfiguration = 0x80942024u,      // device handle; in ConfigurationRequest
  IoctlUnconfigure = 0x80942028u,           // device handle
  IoctlVendorRequest = 0x80942035u,         // device handle; in VendorRequestRecord
  IoctlGetDeviceParameters = 0x8094203cu,   // device handle; out DeviceParameters
  IoctlSetDeviceParameters = 0x80942040u,   // device handle; in DeviceParameters
  IoctlGetConfigurationInfo = 0x80942050u,  // device handle; out ConfigurationInfo
  IoctlCyclePort = 0x80942070u,             // device handle: the device leaves and arrives again
  IoctlBindPipe = 0x80942078u,              // pipe handle; in 1 byte: endpoint address
  IoctlAcquire = 0x809420c8u,               // device handle
  IoctlRelease = 0x809420ccu,               // device handle
};

// What each code asks for. The Windows driver answers as it does; the backends that interpret the
// codes (libusb, sim) answer as follows, after the checks of Sys_DriverControl (driver_port.h):
//   IoctlGetDescriptor         the descriptor of the type and index, as much of it as the output
//                              holds (libusb: at most 255 bytes); a string asked for in language 0
//                              comes in the device's first language on libusb. sim answers the
//                              device descriptor and strings only (any other type fails,
//                              SYS_ERROR_GEN_FAILURE); libusb asks the device for any type.
//   IoctlGetConfiguration      the device's configuration value, 0 while unconfigured.
//   IoctlSetConfiguration      brings the device to configuration 1. sim checks the record
//                              (word0 0, word1 from 1 to 32; else SYS_ERROR_INVALID_PARAMETER);
//                              libusb does not read it and leaves a device that is in
//                              configuration 1 already (the kernel configures it on arrival).
//   IoctlUnconfigure           takes the device out of its configuration.
//   IoctlVendorRequest         one vendor request to the device, without data; with
//                              VendorRequestDataToHost in its flags, one whose data stage comes
//                              from the device: as many bytes as the output holds are asked for
//                              (at most 0xFFFF), and the device's answer fills the output (its
//                              count returned). sim takes only requestType 2 and recipient 0
//                              (else SYS_ERROR_GEN_FAILURE); libusb any type and recipient up to 3
//                              (else SYS_ERROR_INVALID_PARAMETER).
//   IoctlGet/SetDeviceParameters   the driver's record of the device, {1, 5000} when it arrives;
//                              its timeoutMs bounds every later request and transfer on the device
//                              (0: no bound).
//   IoctlGetConfigurationInfo  one PipeInfo per endpoint of the active configuration's interface
//                              0; no pipes while unconfigured.
//   IoctlCyclePort             the device leaves and arrives again under the same path, and the
//                              device watcher reports both (libusb delivers them itself when the
//                              reset keeps the device at its address).
//   IoctlBindPipe              makes the handle a pipe handle of that endpoint of the active
//                              configuration (libusb: a bulk or interrupt one); any other endpoint
//                              fails with SYS_ERROR_INVALID_PARAMETER.
//   IoctlAcquire, IoctlRelease the library's claim on the device (libusb: its interface 0, the
//                              kernel's own driver detached meanwhile), which lasts until released
//                              or until the device arrives anew.
// A device that stalls a request fails it with SYS_ERROR_GEN_FAILURE. Over a libusb reset that
// keeps the device at its address the device does not arrive anew: its parameters and claim stay.

// The output buffer size of IoctlGetDescriptor.
enum : uint32_t { DescriptorBufferSize = 4096 };

#pragma pack(push, 1)
struct DescriptorRequest {
  uint32_t firstWord;       // always 0
  uint8_t descriptorType;   // 1 device, 3 string
  uint8_t descriptorIndex;  // 0 for the device descriptor; the string index for a string
  uint16_t languageId;      // always 0
};

struct ConfigurationRequest {
  uint16_t word0;             // 0
  uint16_t word1;             // 1
  uint16_t groups[2];         // 0, 0: the first of 32 groups of 8 bytes starts here
  uint32_t transferSize;      // 4096
  uint8_t rest[248];          // zero
};

// VendorRequestRecord.requestFlags: every request has VendorRequestFlags; a request whose data
// stage goes to the host adds VendorRequestDataToHost.
enum : uint32_t { VendorRequestFlags = 0x00010000u, VendorRequestDataToHost = 0x00000001u };

struct VendorRequestRecord {
  uint32_t requestFlags;  // VendorRequestFlags, with VendorRequestDataToHost for data to the host
  uint32_t requestType;   // always 2: vendor
  uint32_t recipient;     // always 0: device
  uint8_t reserved;       // 0
  uint8_t request;
  uint16_t value;
  uint16_t index;
};

struct DeviceParameters {
  uint32_t word0;      // not interpreted by the library; written back as read
  uint32_t timeoutMs;  // the driver's request timeout
};

struct PipeInfo {
  uint32_t pipeType;         // 2 bulk, 3 interrupt (USB numbering)
  uint32_t maxTransferSize;
  uint16_t maxPacketSize;
  uint8_t endpointAddress;   // bit 7 set: IN
  uint8_t unused[5];
};

enum : uint32_t { ConfigurationInfoMaxPipes = 32 };

struct ConfigurationInfo {
  uint32_t firstWord;
  uint32_t pipeCount;
  uint8_t groups[256];
  PipeInfo pipes[ConfigurationInfoMaxPipes];
};
#pragma pack(pop)

static_assert(sizeof(DescriptorRequest) == 8, "DescriptorRequest is 8 bytes");
static_assert(sizeof(ConfigurationRequest) == 260, "ConfigurationRequest is 260 bytes");
static_assert(sizeof(VendorRequestRecord) == 18, "VendorRequestRecord is 18 bytes");
static_assert(sizeof(DeviceParameters) == 8, "DeviceParameters is 8 bytes");
static_assert(sizeof(ConfigurationInfo) == 776, "ConfigurationInfo is 776 bytes");
static_assert(sizeof(PipeInfo) == 16, "PipeInfo is 16 bytes");

// The shape of each request: the exact size of its input record and the least room for its
// output. A backend that interprets the codes refuses a request of another shape.
struct DriverRequestShape {
  uint32_t code;
  uint32_t inputSize;
  uint32_t minOutputSize;
};

constexpr DriverRequestShape kDriverRequestShapes[] = {
    {IoctlGetDescriptor, sizeof(DescriptorRequest), 1},
    {IoctlGetConfiguration, 0, 1},
    {IoctlSetConfiguration, sizeof(ConfigurationRequest), 0},
    {IoctlUnconfigure, 0, 0},
    {IoctlVendorRequest, sizeof(VendorRequestRecord), 0},
    {IoctlGetDeviceParameters, 0, sizeof(DeviceParameters)},
    {IoctlSetDeviceParameters, sizeof(DeviceParameters), 0},
    {IoctlGetConfigurationInfo, 0, sizeof(ConfigurationInfo)},
    {IoctlCyclePort, 0, 0},
    {IoctlBindPipe, 1, 0},
    {IoctlAcquire, 0, 0},
    {IoctlRelease, 0, 0},
};

// True when the code is known and the buffers have its shape (a buffer is null only with size 0).
inline bool DriverRequestFits(uint32_t code, const void* input, uint32_t inputSize, const void* output,
                              uint32_t outputSize) {
  for (const DriverRequestShape& shape : kDriverRequestShapes) {
    if (shape.code != code) continue;
    return inputSize == shape.inputSize && outputSize >= shape.minOutputSize && (input || inputSize == 0) &&
           (output || outputSize == 0);
  }
  return false;
}

enum : uint32_t { PipeTypeControl = 0, PipeTypeIsochronous = 1, PipeTypeBulk = 2, PipeTypeInterrupt = 3 };

// The device interface class of the Mirel devices: {71EB029C-F3B9-4DD0-AB79-4E5F98801074}.
#define MIREL_INTERFACE_CLASS_INIT \
  { 0x71EB029Cu, 0xF3B9u, 0x4DD0u, { 0xAB, 0x79, 0x4E, 0x5F, 0x98, 0x80, 0x10, 0x74 } }
