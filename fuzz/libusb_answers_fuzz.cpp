// SPDX-License-Identifier: MIT
// What libusb hands back from a device: a parsed configuration (interfaces, settings and
// endpoints of any counts and values, laid out as libusb lays them out), a language table and
// the lengths of transfers and control requests. The pipe records made of them are then read
// as the core reads them.
#include <algorithm>

#include "adapter/mirel_device.h"
#include "fuzz_support.h"
#include "libusb/usb_answers.h"
#include "device/device_data.h"

using namespace mirelusb;

namespace {

// A configuration with the counts the input gives; every array is exactly as long as its count.
struct Configuration {
  explicit Configuration(FuzzedDataProvider& input) {
    config.bNumInterfaces = input.ConsumeIntegral<uint8_t>() % 4;
    interfaces.resize(config.bNumInterfaces);
    settings.resize(config.bNumInterfaces);
    for (size_t i = 0; i < interfaces.size(); ++i) {
      settings[i].resize(input.ConsumeIntegralInRange<size_t>(0, 2));
      for (libusb_interface_descriptor& setting : settings[i]) {
        setting.bNumEndpoints = input.ConsumeIntegral<uint8_t>() % 40;
        endpoints.emplace_back(setting.bNumEndpoints);
        for (libusb_endpoint_descriptor& endpoint : endpoints.back()) {
          endpoint.bEndpointAddress = input.ConsumeIntegral<uint8_t>();
          endpoint.bmAttributes = input.ConsumeIntegral<uint8_t>();
          endpoint.wMaxPacketSize = input.ConsumeIntegral<uint16_t>();
        }
        setting.endpoint = endpoints.back().empty() ? nullptr : endpoints.back().data();
      }
      interfaces[i].num_altsetting = static_cast<int>(settings[i].size());
      interfaces[i].altsetting = settings[i].empty() ? nullptr : settings[i].data();
    }
    config.interface = interfaces.empty() ? nullptr : interfaces.data();
  }
  libusb_config_descriptor config{};
  std::vector<libusb_interface> interfaces;
  std::vector<std::vector<libusb_interface_descriptor>> settings;
  std::vector<std::vector<libusb_endpoint_descriptor>> endpoints;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int length = input.ConsumeIntegral<int>();
  const uint32_t buffer = input.ConsumeIntegral<uint32_t>();
  const uint32_t count = Answers_Count(length, buffer);
  FUZZ_CHECK(count <= buffer && (length > 0 || count == 0));

  const std::vector<uint8_t> table = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 4));
  uint8_t whole[4] = {};
  std::copy(table.begin(), table.end(), whole);
  Answers_FirstLanguage(whole, static_cast<int>(table.size()) - input.ConsumeIntegralInRange<int>(-2, 2));

  Configuration configuration(input);
  const ConfigurationInfo info = Answers_ConfigurationInfo(configuration.config);
  const libusb_interface_descriptor* setting = Answers_PipeSetting(configuration.config);
  const uint32_t expected = setting != nullptr ? setting->bNumEndpoints : 0;
  FUZZ_CHECK(info.pipeCount == (expected < ConfigurationInfoMaxPipes ? expected : ConfigurationInfoMaxPipes));
  const uint32_t pipes = DeviceData_PipeCount(&info, sizeof info);
  FUZZ_CHECK(pipes == info.pipeCount);
  for (uint32_t i = 0; i < pipes; ++i) {
    FUZZ_CHECK(info.pipes[i].maxPacketSize <= 0x7FF && info.pipes[i].pipeType <= PipeTypeInterrupt);
    MirelDevice_PipeTransferSize(info.pipes[i]);
  }
  return 0;
}
