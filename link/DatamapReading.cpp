/*
 * Turns a chip's datamap, hex text read from the instrument, into its section list, and notes
 * along the way what some entries say about the instrument. ParseChipDatamap decodes each entry
 * into a SectionRecord and passes it to ApplySpecialMeaning, which fills the link's learned
 * values. ReadFirstSection later looks sections up in those lists and builds one section's hex
 * from the chip's block cache, fetching any block not loaded yet.
 */
#include "link/DatamapReading.h"

#include "device/Datamap.h"
#include "device/FirmwareVersion.h"
#include "device/SectionTypes.h"
#include "link/Connection.h"
#include "link/HexText.h"
#include "link/Packet.h"
#include "link/SafeMsgBox.h"
#include "shell/Program.h"

namespace orvane {

namespace {

// Each entry is five values of four hex digits.
constexpr int kEntryDigits = 20;

// Field n counts from 1 and covers digits 4(n-1)+1 to 4n, so field 3 is digits 9 to 12; missing or
// unreadable digits give 0.
int Value(const QByteArray& entry, int n) {
  const int32_t v = HexToLong(SafeMid(entry, 4 * (n - 1) + 1, 4));
  return v < 0 ? 0 : v;
}

void ApplySpecialMeaning(Program& program, const SectionRecord& s, const QByteArray& entry) {
  LearnedValues& learned = program.link.learned;
  const int v2 = Value(entry, 2), v3 = Value(entry, 3), v4 = Value(entry, 4), v5 = Value(entry, 5);
  switch (s.sectionType) {
    case kVersionRecordType: learned.instrumentVersion = VersionFromValues(v2, v3, v4, v5); break;
    case kAirspeedConfig1Type:
    case kAirspeedConfig2Type:
    case kInclinationType: LearnInstrumentConstants(program, s.sectionType, {v2, v3, v4, v5}); break;
    case kIdentityRecordType:
      // The first value holds a product type in its upper twelve bits and the top four bits of a
      // 20-bit serial; the second value gives the serial's low sixteen bits. Example: v2 0x0123
      // and v3 5 give product type 0x12 and serial 3 * 65536 + 5 = 196613.
      learned.instrumentProductType = v2 / 16;
      learned.instrumentSerial = (v2 % 16) * 65536 + v3;
      break;
    case kEdcVersionType: learned.edcVersion = VersionFromValues(v2, v3, v4, v5); break;
    case kEdcIdentityType:
      learned.edcProductType = v2 / 16;
      learned.edcSerial = (v2 % 16) * 65536 + v3;
      break;
    default: break;
  }
}

}  // namespace

void LearnInstrumentConstants(Program& program, int type, const std::array<int, 4>& values) {
  LearnedValues& learned = program.link.learned;
  switch (type) {
    case kAirspeedConfig1Type:
      // The low four bits of each value are the limit's colour code.
      for (int i = 0; i < 4; ++i) learned.airspeed[4 - i] = values[i] / 16;
      break;
    case kAirspeedConfig2Type: learned.airspeed[0] = values[0] / 16; break;
    case kInclinationType: learned.inclination = DecodeInclination(values[0]); break;
    default: return;
  }
  // The lambda gets its own copies of the limits and the inclination, so it never reads the link's
  // state. Only the values that are present overwrite the settings.
  program.ui.OnWindowThread([&program, airspeed = learned.airspeed, inclination = learned.inclination] {
    for (int i = 0; i < int(airspeed.size()); ++i)
      if (airspeed[i]) program.settings.airspeedColorSpeeds[i] = *airspeed[i];
    if (inclination) program.settings.magneticInclination = *inclination;
  });
}

void ParseChipDatamap(Program& program, const QByteArray& hex, int chip, bool tolerant) {
  LinkState& link = program.link;
  // The first four digits give the entry count, and unreadable text counts as none. Entry i starts
  // at digit 5 + 20i, so the second entry is digits 25 to 44; entries past the end of the text
  // read as zeros.
  int count = HexToLong(SafeMid(hex, 1, 4));
  if (count < 0) count = 0;
  QVector<SectionRecord>& sections = link.chips[chip].sections;
  sections.clear();
  sections.reserve(count);
  bool bad = false;
  for (int i = 0; i < count; ++i) {
    const QByteArray entry = SafeMid(hex, 5 + static_cast<qsizetype>(i) * kEntryDigits, kEntryDigits);
    SectionRecord s;
    s.sectionType = Value(entry, 1);
    s.version = Value(entry, 2);
    s.startBlock = Value(entry, 3);
    s.blockTotal = Value(entry, 4);
    s.sectionCrc = Value(entry, 5);
    // A single out-of-range type marks the whole datamap bad, but every entry is still decoded.
    // The values it taught stay learned even though the list is cleared.
    if (s.sectionType > kMaxValidSectionType) bad = true;
    ApplySpecialMeaning(program, s, entry);
    sections.append(s);
  }
  if (!bad) return;
  link.badDatamapSeen = true;
  if (tolerant) {
    // When tolerant decoding targets a bus device, its identity comes from the bus device list
    // instead.
    if (link.targetQbxIndex > 0) {
      link.learned.instrumentProductType = link.qbxDevices[link.targetQbxIndex].productType;
      link.learned.instrumentSerial = link.qbxDevices[link.targetQbxIndex].serialNumber;
    }
  } else {
    SafeMsgBox(program,
               QStringLiteral("Error: Chip #%1 contains an invalid datamap!").arg(chip + 1) +
                   QStringLiteral("\r\n(Press OK to continue)"),
               Mb::IconError, QStringLiteral("Bad Datamap"));
  }
  sections.clear();
}

std::optional<SectionHex> ReadFirstSection(Program& program, int sectionType) {
  LinkState& link = program.link;
  for (int c = 0; c < link.chipCount && c < kMaxChips; ++c) {
    ChipImage& chip = link.chips[c];
    for (const SectionRecord& s : chip.sections) {
      if (s.sectionType != sectionType) continue;
      QByteArray hex;
      for (int b = s.startBlock; b < s.startBlock + s.blockTotal; ++b) {
        // A section reaching past the chip's cached blocks ends there, so its hex holds fewer
        // blocks.
        if (b >= static_cast<int>(chip.blocks.size())) break;
        if (!chip.blocks[b].loaded) {
          if (const PacketResult read = RequestBlock(program, c, b); !read.ok) {
            // Read while an upload is planned: its stop is the user's.
            if (read.cause == PacketCause::Canceled)
              AbortOperation(program, QStringLiteral("Upload Canceled"), AbortKind::Canceled);
            else
              AbortOperation(program, QStringLiteral("Error Attempting to read from Device!"));
            return std::nullopt;
          }
          StoreBlock(program, c, b, false);
        }
        const auto& data = chip.blocks[b].data;
        hex += BytesToHex(QByteArray(reinterpret_cast<const char*>(data.data()), kBlockBytes));
      }
      return SectionHex{s.version, hex};
    }
  }
  return std::nullopt;
}

}  // namespace orvane
