// Planning an upload for the largest chip there is: a 65 536-block chip with
// 20 sections that fill it, and a package that changes every one of them. The
// kernels of planning and finishing (reading the package's hex, the section
// CRCs, the datamap, the plan text) each on the whole chip, so their sum can
// be held against the whole stage.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdint>

#include "device/ChipImage.h"
#include "device/SectionTypes.h"
#include "link/Crc16.h"
#include "link/HexText.h"
#include "sim/Contents.h"
#include "sim/Presets.h"
#include "transfer/PackageFile.h"

namespace {

using orvane::sim::ChipBuilder;
using orvane::sim::InstrumentModel;

constexpr int kChip = 0;
constexpr int kSections = 20;
constexpr int kEntryBytes = 10;
// The preset's main chip holds its own sections below this block; the added
// ones fill the rest of the chip.
constexpr int kFirstAddedBlock = 6144;
// Plain data sections the upload writes as they come.
constexpr int kAddedTypes[] = {2, 3, 4, 5, 29, 31, 36, 38, 39, 42, 47};

int Word(const QByteArray& bytes, qsizetype at) {
  return static_cast<uint8_t>(bytes[at]) << 8 | static_cast<uint8_t>(bytes[at + 1]);
}

// A datamap entry of the chip as the instrument stores it.
struct Entry {
  int type, version, start, blocks, crc;
};

std::vector<Entry> Entries(const InstrumentModel& instrument) {
  const QByteArray& flash = instrument.flash[kChip];
  const qsizetype map = qsizetype{instrument.chips[kChip].datamapStart} * orvane::kBlockBytes;
  std::vector<Entry> entries;
  for (int i = 0; i < Word(flash, map); ++i) {
    const qsizetype at = map + 2 + qsizetype{i} * kEntryBytes;
    entries.push_back({Word(flash, at), Word(flash, at + 2), Word(flash, at + 4), Word(flash, at + 6), Word(flash, at + 8)});
  }
  return entries;
}

int BlockSections(const std::vector<Entry>& entries) {
  int n = 0;
  for (const Entry& e : entries) n += orvane::IsNType(e.type) ? 0 : 1;
  return n;
}

// The default instrument with its main chip filled up to 20 sections; seed
// chooses the added sections' contents, so two seeds give an instrument and
// an upgrade for it.
InstrumentModel LargeChipInstrument(uint32_t seed) {
  InstrumentModel instrument = *orvane::sim::BuildPreset(orvane::sim::kDefaultPreset);
  const std::vector<Entry> own = Entries(instrument);
  ChipBuilder chip(instrument.chips[kChip]);
  chip.Write(0, instrument.flash[kChip]);
  for (const Entry& e : own) chip.AddValues(e.type, e.version, e.start, e.blocks, e.crc);
  const int added = kSections - BlockSections(own);
  const int blocksEach = (instrument.chips[kChip].blockCount - kFirstAddedBlock) / added;
  for (int i = 0; i < added; ++i) {
    const int start = kFirstAddedBlock + i * blocksEach;
    const int blocks = i + 1 < added ? blocksEach : instrument.chips[kChip].blockCount - start;
    chip.PlaceFiller(kAddedTypes[i], 1, start, blocks, seed + static_cast<uint32_t>(i));
  }
  instrument.flash[kChip] = chip.Finish();
  return instrument;
}

const InstrumentModel& Upgrade() {
  static const InstrumentModel upgrade = LargeChipInstrument(2);
  return upgrade;
}

// The upgrade's main chip as a package: one record per section.
const QByteArray& Package() {
  static const QByteArray package = [] {
    const InstrumentModel& m = Upgrade();
    orvane::PackageWriter writer(orvane::kPackageFileVersion, m.productType, orvane::kTypeUpgrade);
    for (const Entry& e : Entries(m)) {
      orvane::PackageRecord r;
      r.sectionId = e.type;
      r.sectionName = QStringLiteral("Section %1").arg(e.type);
      r.whichChip = kChip + 1;
      if (orvane::IsNType(e.type)) {
        r.marker = 'N';
        r.values = {e.version, e.start, e.blocks, e.crc};
      } else {
        r.versionNumber = e.version;
        r.startingBlock = e.start;
        r.numberOfBlocks = e.blocks;
        for (int b = 0; b < e.blocks; ++b)
          r.hexLines << m.flash[kChip].mid(qsizetype{e.start + b} * orvane::kBlockBytes, orvane::kBlockBytes).toHex().toUpper();
      }
      writer.Add(r);
    }
    return writer.Content();
  }();
  return package;
}

void ReportChip(benchmark::State& state) {
  const std::vector<Entry> entries = Entries(Upgrade());
  int blocks = 0;
  for (const Entry& e : entries) blocks += orvane::IsNType(e.type) ? 0 : e.blocks;
  state.counters["sections"] = BlockSections(entries);
  state.counters["blocks"] = blocks;
}

// Every line of the package read and its hex turned into bytes: what the
// package pass does before it decides anything.
void BM_ReadPackageHex(benchmark::State& state) {
  const QByteArray& package = Package();
  for (auto _ : state) {
    orvane::PackageLineReader reader(package);
    qsizetype bytes = 0;
    while (!reader.AtEnd()) {
      const QString line = reader.ReadPackageLine();
      if (line.size() == orvane::kHexLineDigits) bytes += QByteArray::fromHex(line.toLatin1()).size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * package.size());
  ReportChip(state);
}

// The CRC of every section over its blocks, as the datamap carries it.
void BM_SectionCrcs(benchmark::State& state) {
  const InstrumentModel& m = Upgrade();
  const std::vector<Entry> entries = Entries(m);
  const auto* flash = reinterpret_cast<const uint8_t*>(m.flash[kChip].constData());
  int64_t bytes = 0;
  for (auto _ : state) {
    bool allMatch = true;
    for (const Entry& e : entries) {
      if (orvane::IsNType(e.type) || e.blocks == 0) continue;
      const std::size_t size = std::size_t(e.blocks) * orvane::kBlockBytes;
      allMatch &= orvane::Crc16Update(0, flash + std::size_t(e.start) * orvane::kBlockBytes, size) == e.crc;
      bytes += static_cast<int64_t>(size);
    }
    if (!allMatch) state.SkipWithError("a section CRC differs from its datamap entry");
  }
  state.SetBytesProcessed(bytes);
  ReportChip(state);
}

// The plan's lines: every block of the chip as 128 hex digits.
void BM_PlanHexLines(benchmark::State& state) {
  const QByteArray& flash = Upgrade().flash[kChip];
  for (auto _ : state) {
    QByteArray plan;
    plan.reserve(flash.size() * 2 + flash.size() / orvane::kBlockBytes * 16);
    for (qsizetype at = 0; at < flash.size(); at += orvane::kBlockBytes) {
      plan += orvane::BytesToHex(flash.mid(at, orvane::kBlockBytes));
      plan += "\r\n";
    }
    benchmark::DoNotOptimize(plan.data());
  }
  state.SetBytesProcessed(state.iterations() * flash.size());
}

}  // namespace

BENCHMARK(BM_ReadPackageHex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionCrcs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanHexLines)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
