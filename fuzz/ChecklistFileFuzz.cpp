// Checklist files (.ckl) of any content.
#include <cstddef>
#include <cstdint>

#include "config/ChecklistFile.h"

// The input is treated as a whole file; the result and error text are not looked at.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvane::ChecklistTables tables;
  QString error;
  orvane::ReadChecklistFile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), tables, error);
  return 0;
}
