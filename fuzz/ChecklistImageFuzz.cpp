// Checklist images in both formats. The first byte picks the format and
// whether the rest is taken as hex text (bad digits included) or as bytes.
// Whatever parses must build into an image that parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "config/ChecklistImage.h"
#include "fuzz/FuzzProgram.h"
#include "link/HexText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int format = data[0] & 1;
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  const QByteArray image = (data[0] & 2) ? rest : orvane::BytesToHex(rest);
  orvane::Program& program = orvane::fuzz::TheProgram();
  orvane::ChecklistTables tables;
  if (!orvane::ParseChecklistImage(program, tables, image, format)) return 0;
  orvane::ChecklistTables again;
  if (!orvane::ParseChecklistImage(program, again, orvane::BuildChecklistImage(tables, format), format)) std::abort();
  return 0;
}
