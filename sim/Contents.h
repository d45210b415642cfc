// What an instrument's flash holds, laid out the way the firmware lays it out:
// datamaps, boot loaders, firmware fill, checklist images, data log headers
// and rings, and the lockdown record. Presets are built from these.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/Model.h"

namespace orvane::sim {

// Deterministic filler standing in for firmware and tables.
QByteArray PseudoRandomBytes(uint32_t seed, int size);

// A loader section of blocks blocks for chip whose CRC is the chip's expected
// check value of the given generation (0 = current).
QByteArray LoaderImage(int chip, int generation, int blocks);

// Five numbers as the version entries (types 12 and 34) carry them; kind is
// 0 for a release, -3 "A", -2 "B", -1 "RC".
struct FirmwareVersion {
  int major = 0;
  int minor = 0;
  int kind = 0;
  int build = 0;
  int revision = 0;
  QString Text() const;
};

// The version written as Text() writes it ("6.2.0.3", "5.4.RC2.1"); nothing
// for a text that is no version or whose numbers do not fit their entry.
std::optional<FirmwareVersion> ParseFirmwareVersion(const QString& text);

// A chip's flash under construction: places sections, records their datamap
// entries (with the CRC over their blocks) and finally writes the datamap.
class ChipBuilder {
 public:
  explicit ChipBuilder(const ChipModel& model);

  // data filled up to whole blocks with fill.
  void Place(int type, int version, int start, const QByteArray& data, char fill = '\xFF');
  void PlaceFiller(int type, int version, int start, int blocks, uint32_t seed);
  // Flash contents that no datamap entry describes.
  void Write(int start, const QByteArray& data);
  // An entry without blocks: values 2 to 5 carry its meaning.
  void AddValues(int type, int v2, int v3, int v4, int v5);
  void AddVersion(int type, const FirmwareVersion& version);
  void AddIdentity(int type, int productType, int serial);

  // Writes the datamap into the chip's datamap blocks (the rest of them
  // filled with 0x30) and returns the whole flash.
  QByteArray Finish();

 private:
  struct Entry {
    int type, v2, v3, v4, v5;
  };
  ChipModel model_;
  QByteArray flash_;
  std::vector<Entry> entries_;
};

// Checklists and data panels: five menus of five pages.
struct ChecklistPage {
  QString name;
  QStringList lines;
};
struct ChecklistMenu {
  QString name;
  std::array<ChecklistPage, 5> pages;
};
QByteArray MenuChecklistImage(const std::array<ChecklistMenu, 5>& menus);
QByteArray FiveListChecklistImage(const std::array<ChecklistPage, 5>& lists);
// The image as it sits in a checklist area of blocks blocks: the last partial
// block filled with 0x30 and, where room is left, one block of 0x30 after it.
QByteArray ChecklistArea(const QByteArray& image, int blocks);

// Data logs: every record is kLogRecordBytes long; its first byte's low six
// bits name its type, 0xFF marks a free slot.
constexpr int kLogRecordBytes = 16;
enum class RingFill { Empty, Partial, Wrapped };
struct LogAreaPlace {
  int start = 0;
  int blocks = 0;
};
// Header of format version 3: 64 blocks, no area table, bit fields.
QByteArray LogHeaderV3();
// Header of format version 4 and above: headerBlocks blocks starting with the
// area table for the primary, min/max and snapshot logs.
QByteArray LogHeaderV4(int headerBlocks, LogAreaPlace primary, LogAreaPlace minMax, LogAreaPlace snapshot);
QByteArray LogRingBytes(int blocks, RingFill fill, uint32_t seed);

// The lockdown record of a lockdown section of sizeBytes bytes. A zero mask
// with empty texts is the unlocked form.
struct LockdownContents {
  QByteArray password;
  QByteArray serialText;  // empty: not bound to one instrument
  QByteArray company;
  QByteArray contact;
  uint64_t mask = 0;
};
QByteArray LockdownRecord(const LockdownContents& contents, int sizeBytes);

}  // namespace orvane::sim
