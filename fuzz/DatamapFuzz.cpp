// Datamaps of any content. The first byte chooses tolerant decoding, whether
// the rest is taken as the bytes of datamap blocks (turned into hex as the
// link does) or as text of any kind, the chip, and a connection through the
// bus.
#include <cstddef>
#include <cstdint>

#include "FuzzProgram.h"
#include "device/Datamap.h"
#include "link/DatamapReading.h"
#include "link/HexText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  orvane::Program& program = orvane::fuzz::TheProgram();
  orvane::LinkState& link = program.link;
  const uint8_t how = data[0];
  const bool tolerant = how & 1;
  link.learned = {};
  link.badDatamapSeen = false;
  link.targetQbxIndex = (how & 4) ? 1 : 0;
  link.qbxDevices[1] = {9, 3101, {}, 0};
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const QByteArray hex = (how & 2) ? orvane::BytesToHex(rest) : rest;
  const int chip = (how >> 3) % orvane::kMaxChips;
  orvane::ParseChipDatamap(program, hex, chip, tolerant);
  // A list that held an invalid entry is dropped whole.
  for (const orvane::SectionRecord& s : link.chips[chip].sections)
    if (s.sectionType > orvane::kMaxValidSectionType) __builtin_trap();
  return 0;
}
