// Lockdown records as hex text, bad digits and odd lengths included.
#include <cstddef>
#include <cstdint>

#include "oem/LockdownRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvane::ParseLockdownRecord(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  return 0;
}
