/*
 * Builds the summary shown before an upload. For each present chip it compares the section lists
 * saved by TakeSections with the chips' current lists and writes one line per entry that is added,
 * moved, written, kept, skipped or removed; every other entry only adds to the unchanged count. It
 * then walks the items PlanItems builds and adds up the line bytes of each write, reset and
 * re-read, plus the reset delays. That total becomes milliseconds at the configured baud. Text
 * turns the summary into CRLF-joined lines and rounds the times up to whole seconds.
 */
#include "transfer/UploadSummary.h"

#include <algorithm>
#include <set>

#include "device/SectionTypes.h"
#include "link/HexText.h"
#include "link/LinkState.h"
#include "shell/Program.h"
#include "transfer/UploadWork.h"

namespace orvane {

namespace {

// Example: 1000 line bytes at 9600 baud take 1000*10*1000/9600 = 1041 ms (integer division).
constexpr int kBitsPerByte = 10;   // start bit, 8 data bits, stop bit
constexpr int kAckBytes = 2;       // ESC ACK

// The count is added once to the packet size, so each escaped byte is paid for twice in total.
int Escapes(const uint8_t* bytes, int count) { return static_cast<int>(std::count(bytes, bytes + count, kEsc)); }

// The chip number and both bytes of the block number are part of the packet, so they can need
// escapes as well.
int HeaderEscapes(int chip, int block) {
  const uint8_t header[] = {uint8_t(chip), uint8_t(block >> 8), uint8_t(block & 0xFF)};
  return Escapes(header, 3);
}

QString Place(const SectionRecord* s) {
  if (!s) return QStringLiteral("none");
  return QStringLiteral("start %1, %2 blocks").arg(s->startBlock).arg(s->blockTotal);
}

QString Values(const SectionRecord* s) {
  if (!s) return QStringLiteral("none");
  return QStringLiteral("%1, %2, %3, %4").arg(s->version).arg(s->startBlock).arg(s->blockTotal).arg(s->sectionCrc);
}

QString Version(const SectionRecord* s) { return s ? QString::number(s->version) : QStringLiteral("none"); }

// Returns the first record of that type, so a later duplicate of the same type is never matched.
const SectionRecord* FindType(const QVector<SectionRecord>& sections, int type) {
  for (const SectionRecord& s : sections)
    if (s.sectionType == type) return &s;
  return nullptr;
}

// The modified flag alone is enough to count as a change; the CRC is compared only for entries
// without blocks, whose CRC field is one of their four values.
bool Changed(const SectionRecord& before, const SectionRecord& after) {
  return after.modified || before.startBlock != after.startBlock || before.blockTotal != after.blockTotal ||
         before.version != after.version || (IsNType(after.sectionType) && before.sectionCrc != after.sectionCrc);
}

}  // namespace

// Copies all kMaxChips lists, including those of absent chips.
ChipSections TakeSections(const Program& program) {
  ChipSections sections;
  for (int c = 0; c < kMaxChips; ++c) sections[c] = program.link.chips[c].sections;
  return sections;
}

int BlockWriteLineBytes(int escapes) { return kPacketBytes + escapes + kAckBytes; }
// A read is counted as the request plus the answering packet, but escapes are counted only once.
int BlockReadLineBytes(int escapes) { return kPacketBytes + kPacketBytes + escapes + kAckBytes; }

// Example: 65 seconds gives "1:05".
QString MinutesSeconds(int64_t seconds) {
  return QString::number(seconds / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

UploadSummary SummarizeUpload(const Program& program, const ChipSections& before, const UploadWork& work,
                              bool verify) {
  UploadSummary summary;
  const LinkState& link = program.link;
  const int chips = std::clamp(link.chipCount, 0, kMaxChips);
  for (int c = 0; c < chips; ++c) {
    const ChipImage& chip = link.chips[c];
    if (!chip.present) continue;
    auto line = [&](const SectionRecord* was, const SectionRecord* will, const char* word) {
      // Callers pass at least one non-null record, so the type comes from the new record when it
      // exists and from the old one otherwise.
      const int type = (will ? will : was)->sectionType;
      // An entry without blocks holds four values in the place of version,
      // start, count and CRC.
      const QString change = IsNType(type) ? QStringLiteral("values ") + Values(was) + QStringLiteral(" -> ") + Values(will)
                                           : Place(was) + QStringLiteral(" -> ") + Place(will) +
                                                 QStringLiteral("; version ") + Version(was) + QStringLiteral(" -> ") +
                                                 Version(will);
      summary.entries << QStringLiteral("Chip %1, type %2 (%3): %4; %5")
                             .arg(c + 1)
                             .arg(type)
                             .arg(program.sectionTypes.Name(type).trimmed(), change, QLatin1String(word));
    };
    for (const SectionRecord& after : chip.sections) {
      const SectionRecord* was = FindType(before[c], after.sectionType);
      if (!was) {
        line(nullptr, &after, "add");
        continue;
      }
      if (Changed(*was, after)) {
        // Only a block entry whose start changed is reported as "move"; a new size or version at
        // the same start is reported as "write".
        const bool moved = !IsNType(after.sectionType) && was->startBlock != after.startBlock;
        line(was, &after, moved ? "move" : "write");
        continue;
      }
      // An entry left alone is still listed as keep or skip when the work names its chip and type;
      // otherwise it only adds to the unchanged count.
      const auto named = std::find_if(work.outcomes.begin(), work.outcomes.end(), [&](const RecordOutcome& o) {
        return o.chip == c && o.sectionType == after.sectionType;
      });
      if (named == work.outcomes.end())
        ++summary.unchanged;
      else
        line(was, &after, named->skipped ? "skip" : "keep");
    }
    // Types that were present before but are missing from the current list are reported as
    // removed.
    for (const SectionRecord& was : before[c])
      if (!FindType(chip.sections, was.sectionType)) line(&was, nullptr, "remove");
  }

  // The blocks in the order the plan writes them, with the waits and the
  // packets between them.
  int64_t lineBytes = 0;
  int64_t verifyBytes = 0;
  int64_t waitMs = 0;
  // A block written twice, for example by the loader update and again as a marked block, is read
  // back only once for verification.
  std::set<std::pair<int, int>> distinct;
  for (const PlanItem& item : PlanItems(program, work)) {
    switch (item.kind) {
      case PlanItem::Kind::Write: {
        summary.blocks.emplace_back(item.chip, item.block);
        const QByteArray bytes = HexToBytes(item.hex);
        const int escapes = HeaderEscapes(item.chip, item.block) +
                            Escapes(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()));
        lineBytes += BlockWriteLineBytes(escapes);
        if (verify && distinct.insert({item.chip, item.block}).second) verifyBytes += BlockReadLineBytes(escapes);
        break;
      }
      case PlanItem::Kind::Reset:
        waitMs += item.delayMs;
        // Each reset costs one escape-free packet for every chip marked true in work.chipsTouched,
        // on top of its delay.
        lineBytes += static_cast<int64_t>(std::count(work.chipsTouched.begin(), work.chipsTouched.end(), true)) *
                     BlockWriteLineBytes(0);
        break;
      case PlanItem::Kind::ReadLastBlock: lineBytes += BlockReadLineBytes(0); break;  // the chip's last written block
      default: break;
    }
  }
  summary.baud = program.lineSettings.baud;
  // With a baud of zero the line time is 0, so the estimate holds only the reset delays.
  const auto lineMs = [&](int64_t bytes) { return summary.baud > 0 ? bytes * kBitsPerByte * 1000 / summary.baud : 0; };
  summary.verifyMs = lineMs(verifyBytes);
  summary.estimateMs = waitMs + lineMs(lineBytes) + summary.verifyMs;
  return summary;
}

QString UploadSummary::Text() const {
  QStringList lines = entries;
  if (entries.isEmpty()) lines << QStringLiteral("No datamap entry changes");
  lines << QStringLiteral("%1 entries kept unchanged").arg(unchanged);
  lines << QStringLiteral("%1 blocks would be written").arg(blocks.size());
  // Rounds up: 1001 ms gives 2 s.
  const auto seconds = [](int64_t ms) { return (ms + 999) / 1000; };
  if (verifyMs == 0) {
    lines << QStringLiteral("Estimated time: ") + MinutesSeconds(seconds(estimateMs)) +
                 QStringLiteral(" at %1 baud").arg(baud);
  } else {
    // The verification reads named beside the writing; the parts add up.
    const int64_t writing = seconds(estimateMs - verifyMs);
    // Example: an estimate of 2000 ms with 500 ms of verification gives writing 2 s and verifying
    // 1 s, so the total shown is 0:03.
    const int64_t verifying = seconds(verifyMs);
    lines << QStringLiteral("Estimated time: ") + MinutesSeconds(writing + verifying) +
                 QStringLiteral(" at %1 baud (writing ").arg(baud) + MinutesSeconds(writing) +
                 QStringLiteral(", verifying ") + MinutesSeconds(verifying) + QLatin1Char(')');
  }
  return lines.join(QStringLiteral("\r\n"));
}

}  // namespace orvane
