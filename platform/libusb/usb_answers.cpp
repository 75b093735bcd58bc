// SPDX-License-Identifier: MIT
#include "libusb/usb_answers.h"

namespace mirelusb {

uint16_t Answers_FirstLanguage(const uint8_t* table, int got) {
  // Only the first four bytes count: length, type and one little-endian id. The length byte may
  // exceed 4, since a table can name further languages.
  if (table == nullptr || got != 4 || table[0] < 4 || table[1] != LIBUSB_DT_STRING) return kEnglishUS;
  // Low byte first: 0x09 then 0x04 gives 0x0409.
  return static_cast<uint16_t>(table[2] | table[3] << 8);
}

const libusb_interface_descriptor* Answers_PipeSetting(const libusb_config_descriptor& config) {
  if (config.bNumInterfaces == 0 || config.interface == nullptr) return nullptr;
  const libusb_interface& first = config.interface[0];
  if (first.num_altsetting <= 0 || first.altsetting == nullptr) return nullptr;
  return &first.altsetting[0];
}

ConfigurationInfo Answers_ConfigurationInfo(const libusb_config_descriptor& config) {
  ConfigurationInfo info{};
  const libusb_interface_descriptor* setting = Answers_PipeSetting(config);
  if (setting == nullptr || setting->endpoint == nullptr) return info;
  // Endpoints beyond the record's capacity are dropped. A setting without endpoints leaves the
  // whole record zero, firstWord included.
  for (uint8_t i = 0; i < setting->bNumEndpoints && info.pipeCount < ConfigurationInfoMaxPipes; ++i) {
    const libusb_endpoint_descriptor& endpoint = setting->endpoint[i];
    info.firstWord = config.bNumInterfaces;
    PipeInfo& pipe = info.pipes[info.pipeCount++];
    pipe.pipeType = endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
    pipe.maxTransferSize = kReportedTransferSize;
    // Bits 0 to 10 hold the packet size, the higher ones high-speed extras: 0x1400 becomes 0x400,
    // 1024 bytes.
    pipe.maxPacketSize = endpoint.wMaxPacketSize & 0x7FF;
    pipe.endpointAddress = endpoint.bEndpointAddress;
  }
  return info;
}

uint32_t Answers_Count(int length, uint32_t size) {
  if (length <= 0) return 0;
  // With size 4096, a length of 5000 gives 4096 and 100 stays 100.
  return static_cast<uint32_t>(length) < size ? static_cast<uint32_t>(length) : size;
}

}  // namespace mirelusb
