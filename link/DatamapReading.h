// What the link makes of a chip's datamap when it reads one: the chip's
// section list and the values some entries carry about the instrument
// (version, identity, airspeed colours, inclination); reading a section's
// blocks from the instrument.
#pragma once

#include <QByteArray>
#include <array>
#include <optional>

namespace orvane {

class Program;

// Takes in an entry of type 13, 14 or 15 (values 2 to 5; other types are left
// alone): the link notes what the instrument holds, and the program-wide
// airspeed limits and inclination follow it on the window's thread, which
// owns them.
void LearnInstrumentConstants(Program& program, int type, const std::array<int, 4>& values);

// Decodes hex into chip's section list. A bad datamap (a type above 150)
// leaves the list empty: tolerant decoding only notes it, otherwise the user
// is told.
void ParseChipDatamap(Program& program, const QByteArray& hex, int chip, bool tolerant);

struct SectionHex {
  int sectionVersion = 0;
  QByteArray hex;  // the section's blocks as hex text
};
// Reads the first section of the type in the connected instrument's chips
// (from the block cache, reading blocks not yet there). Nothing when there is
// none or a block could not be read (the operation is then aborted).
std::optional<SectionHex> ReadFirstSection(Program& program, int sectionType);

}  // namespace orvane
