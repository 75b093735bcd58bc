// SPDX-License-Identifier: MIT
// MirelConfigData: the serial settings and the write gap. See mirel_config_data.h.
#include "adapter/mirel_config_data.h"

#include "adapter/baud_divisor.h"

namespace {

const char kRevision[] = "mirel_config_data.cpp 1.6.3";

constexpr uint32_t kAcceptedRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// Bits on the line that must pass between a read and the next write: two 11-bit characters.
constexpr uint32_t kGapBits = 22;
constexpr uint32_t kMsPerSecond = 1000;
constexpr uint32_t kLongestGapMs = kGapBits * kMsPerSecond / kBaudRateLowest;  // 120 ms at 183 baud
// One millisecond in the timer's 100-nanosecond units.
constexpr int64_t kTimerUnitsPerMs = 10000;

bool IsAccepted(uint32_t rate) {
  for (uint32_t accepted : kAcceptedRates) {
    if (rate == accepted) return true;
  }
  return false;
}

template <class Field>
Field LoadSetting(const MirelConfigData* config, const std::atomic<Field> MirelConfigData::*field) {
  return config != nullptr ? (config->*field).load(std::memory_order_relaxed) : Field{0};
}

// Calls visit(a's field, b's field) for the nine settings, in the order they are compared.
template <class Visit>
void ForEachSetting(MirelConfigData* a, MirelConfigData* b, Visit visit) {
  visit(a->baudrate, b->baudrate);
  visit(a->stopBits, b->stopBits);
  visit(a->parity, b->parity);
  visit(a->bits, b->bits);
  visit(a->readTimeout, b->readTimeout);
  visit(a->writeTimeout, b->writeTimeout);
  visit(a->flowControl, b->flowControl);
  visit(a->xon, b->xon);
  visit(a->xoff, b->xoff);
}

// Calls visit for every field but the owner and the timer.
template <class Visit>
void ForEachField(MirelConfigData* a, MirelConfigData* b, Visit visit) {
  ForEachSetting(a, b, visit);
  visit(a->readEnable, b->readEnable);
  visit(a->readEndTime, b->readEndTime);
  visit(a->latencyTimer, b->latencyTimer);
}

void ReportWaitFailure(int32_t line) {
  Definitions_ShowLastError(Definitions_Location("WaitForWrite", MIREL_SOURCE_FILE, line));
}

}  // namespace

const ClassDefinition MirelConfigDataClass = {
    "MirelConfigData", kRevision, sizeof(MirelConfigData),
    MirelConfigData_Create, SlotClean<MirelConfigData, MirelConfigDataClass, MirelConfigData_Clean>,
    SlotDestroy<MirelConfigData, MirelConfigDataClass, MirelConfigData_Destroy>, SlotNoText,
    SlotClean<MirelConfigData, MirelConfigDataClass, MirelConfigData_ToDefault>,
    SlotCompare<MirelConfigData, MirelConfigData_Compare>,
    SlotCopy<MirelConfigData, MirelConfigDataClass, MirelConfigData_Copy>, SlotNoText};

ObjectHeader* MirelConfigData_Create() { return Access_CreateInstance(&MirelConfigDataClass); }

ObjectHeader* MirelConfigData_New() {
  ObjectHeader* header = MirelConfigData_Create();
  MirelConfigData* config = MirelConfigData_FromHeader(header);
  if (config == nullptr) return header;
  config->writeTimer = Sys_TimerCreate();
  MirelConfigData_ToDefault(config);
  return header;
}

MirelConfigData* MirelConfigData_FromHeader(ObjectHeader* header) {
  return Access_RecordOf<MirelConfigData>(header, MirelConfigDataClass);
}

Result MirelConfigData_BaudrateSet(MirelConfigData* config, uint32_t rate) {
  const bool accepted = IsAccepted(rate);
  const Result stored = ACCESS_SET(config, &MirelConfigData::baudrate, accepted ? rate : 0u);
  return stored != ResultOk || accepted ? stored : ResultRefused;
}

Result MirelConfigData_ReachableRateSet(MirelConfigData* config, uint32_t rate) {
  BaudDivisor divisor;
  if (BaudDivisor_ForRate(rate, &divisor) != ResultOk) return config != nullptr ? ResultRefused : ResultMissing;
  return ACCESS_SET(config, &MirelConfigData::baudrate, rate);
}

Result MirelConfigData_StopBitsSet(MirelConfigData* config) {
  return ACCESS_SET(config, &MirelConfigData::stopBits, uint8_t{0});
}
Result MirelConfigData_StopBitsCodeSet(MirelConfigData* config, uint8_t code) {
  return ACCESS_SET(config, &MirelConfigData::stopBits, code);
}
Result MirelConfigData_ParitySet(MirelConfigData* config, uint8_t parity) {
  return ACCESS_SET(config, &MirelConfigData::parity, parity);
}
Result MirelConfigData_BitsSet(MirelConfigData* config, uint8_t bits) {
  return ACCESS_SET(config, &MirelConfigData::bits, bits);
}
Result MirelConfigData_ReadTimeoutSet(MirelConfigData* config, uint32_t milliseconds) {
  return ACCESS_SET(config, &MirelConfigData::readTimeout, milliseconds);
}
Result MirelConfigData_WriteTimeoutSet(MirelConfigData* config, uint32_t milliseconds) {
  return ACCESS_SET(config, &MirelConfigData::writeTimeout, milliseconds);
}
Result MirelConfigData_FlowControlSet(MirelConfigData* config, uint16_t flowControl) {
  return ACCESS_SET(config, &MirelConfigData::flowControl, flowControl);
}
Result MirelConfigData_XonSet(MirelConfigData* config, uint8_t character) {
  return ACCESS_SET(config, &MirelConfigData::xon, character);
}
Result MirelConfigData_XoffSet(MirelConfigData* config, uint8_t character) {
  return ACCESS_SET(config, &MirelConfigData::xoff, character);
}
Result MirelConfigData_LatencyTimerSet(MirelConfigData* config, uint8_t milliseconds) {
  return ACCESS_SET(config, &MirelConfigData::latencyTimer, milliseconds);
}
Result MirelConfigData_ReadEnableSet(MirelConfigData* config, uint8_t flag) {
  return ACCESS_SET(config, &MirelConfigData::readEnable, flag);
}

Result MirelConfigData_ReadEndTimeSet(MirelConfigData* config, uint32_t tick) {
  if (config == nullptr) return ResultMissing;
  // Both fields are atomic words: a rate set at the same moment gives the gap of the one or the
  // other rate, as it would with the lock.
  config->readEndTime.store(tick + MirelConfigData_WriteGapMsGet(config), std::memory_order_relaxed);
  return ResultOk;
}

void MirelConfigData_ToDefault(MirelConfigData* config) {
  if (config == nullptr) return;
  ACCESS_GUARD(config);
  MirelConfigData_BaudrateSet(config, 19200);
  MirelConfigData_StopBitsSet(config);
  MirelConfigData_ParitySet(config, 2);
  MirelConfigData_BitsSet(config, 8);
  MirelConfigData_ReadTimeoutSet(config, 0);
  MirelConfigData_WriteTimeoutSet(config, 0);
  MirelConfigData_FlowControlSet(config, 0);
  MirelConfigData_XonSet(config, 0);
  MirelConfigData_XoffSet(config, 0);
  MirelConfigData_ReadEnableSet(config, 0);
  MirelConfigData_LatencyTimerSet(config, kDefaultLatencyTimerMs);
}

uint32_t MirelConfigData_BaudrateGet(const MirelConfigData* c) { return LoadSetting(c, &MirelConfigData::baudrate); }
uint8_t MirelConfigData_StopBitsGet(const MirelConfigData* c) { return LoadSetting(c, &MirelConfigData::stopBits); }
uint8_t MirelConfigData_ParityGet(const MirelConfigData* c) { return LoadSetting(c, &MirelConfigData::parity); }
uint8_t MirelConfigData_BitsGet(const MirelConfigData* c) { return LoadSetting(c, &MirelConfigData::bits); }
uint32_t MirelConfigData_ReadTimeoutGet(const MirelConfigData* c) { return LoadSetting(c, &MirelConfigData::readTimeout); }
uint32_t MirelConfigData_WriteTimeoutGet(const MirelConfigData* c) { return LoadSetting(c, &MirelConfigData::writeTimeout); }
uint8_t MirelConfigData_LatencyTimerGet(const MirelConfigData* c) { return LoadSetting(c, &MirelConfigData::latencyTimer); }
uint16_t MirelConfigData_FlowControlGet(const MirelConfigData* c) { return LoadSetting(c, &MirelConfigData::flowControl); }
uint8_t MirelConfigData_XonGet(const MirelConfigData* c) { return LoadSetting(c, &MirelConfigData::xon); }
uint8_t MirelConfigData_XoffGet(const MirelConfigData* c) { return LoadSetting(c, &MirelConfigData::xoff); }
uint8_t MirelConfigData_ReadEnableGet(const MirelConfigData* c) { return LoadSetting(c, &MirelConfigData::readEnable); }

uint32_t MirelConfigData_WriteGapMsGet(const MirelConfigData* config) {
  const uint32_t rate = MirelConfigData_BaudrateGet(config);
  return rate != 0 ? kGapBits * kMsPerSecond / rate : 0;
}

uint16_t MirelConfigData_DivisorGet(const MirelConfigData* config) {
  BaudDivisor divisor;
  BaudDivisor_ForRate(MirelConfigData_BaudrateGet(config), &divisor);  // {0, 0} for a rate of 0
  return divisor.value;
}

void WaitForWrite(MirelConfigData* config) {
  if (config == nullptr) return;
  // The target is taken once: a read that ends during the wait does not push this write back.
  const uint32_t earliest = config->readEndTime.load(std::memory_order_relaxed);
  for (;;) {
    const int32_t remaining = static_cast<int32_t>(earliest - Sys_TickMs());
    // No gap is longer than two characters at the slowest rate: a remaining time beyond that is
    // a read that ended so long ago (about 24.8 days) that the tick's difference wrapped.
    if (remaining <= 0 || remaining > static_cast<int32_t>(kLongestGapMs)) return;
    if (config->writeTimer == nullptr) {
      Sys_Sleep(static_cast<uint32_t>(remaining));
      continue;
    }
    if (!Sys_TimerSet(config->writeTimer, -kTimerUnitsPerMs * remaining)) return ReportWaitFailure(__LINE__);
    if (Sys_TimerWait(config->writeTimer, SYS_INFINITE) != SYS_WAIT_SIGNALLED) return ReportWaitFailure(__LINE__);
    // A timer that another writer set again may signal early: the loop looks at the tick again.
  }
}

void MirelConfigData_Clean(MirelConfigData* config) {
  if (config == nullptr) return;
  ACCESS_GUARD(config);
  ForEachField(config, config, [](auto& field, auto&) { field.store(0, std::memory_order_relaxed); });
}

void MirelConfigData_Destroy(MirelConfigData** config) {
  Access_DestroyRecord(config, MirelConfigData_Clean, [](MirelConfigData* record) {
    Sys_TimerClose(record->writeTimer);
    record->writeTimer = nullptr;
  });
}

int32_t MirelConfigData_Compare(MirelConfigData* a, MirelConfigData* b) {
  int32_t result = 0;
  if (Access_CompareRecordOwners(a, b, &result)) return result;
  ForEachSetting(a, b, [&result](auto& fieldA, auto& fieldB) {
    const uint32_t valueA = fieldA.load(std::memory_order_relaxed);
    const uint32_t valueB = fieldB.load(std::memory_order_relaxed);
    if (result == 0 && valueA != valueB) result = valueA < valueB ? -1 : 1;
  });
  return result;
}

ObjectHeader* MirelConfigData_Copy(MirelConfigData* config) {
  if (config == nullptr) return nullptr;
  ObjectHeader* header = MirelConfigData_New();
  MirelConfigData* copy = MirelConfigData_FromHeader(header);
  if (copy == nullptr) return header;
  ACCESS_GUARD(config);
  ForEachField(copy, config, [](auto& to, auto& from) { to.store(from.load(std::memory_order_relaxed), std::memory_order_relaxed); });
  return header;
}
