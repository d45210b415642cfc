// Planning an upload for the largest chip there is: a 65 536-block chip with
// 20 sections that fill it, and a package that changes every one of them.
// The package pass against the instrument in process, and the kernels of
// planning and finishing (reading the package's hex, the section CRCs, the
// plan text) each on the whole chip, so their sum can be held against the
// whole stage.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>

#include "cli/TerminalUi.h"
#include "control/Shell.h"
#include "device/ChipImage.h"
#include "device/SectionTypes.h"
#include "link/Connection.h"
#include "link/Crc16.h"
#include "link/HexText.h"
#include "platform/LinuxSystem.h"
#include "shell/Program.h"
#include "sim/Contents.h"
#include "sim/LoopbackPort.h"
#include "sim/Presets.h"
#include "support/TestPackages.h"
#include "transfer/PackageFile.h"
#include "transfer/TransferJob.h"
#include "transfer/UploadWork.h"

namespace {

using orvane::sim::ChipBuilder;
using orvane::sim::InstrumentModel;

constexpr int kChip = 0;
constexpr int kSections = 20;
// The preset's main chip holds its own sections below this block; the added
// ones fill the rest of the chip.
constexpr int kFirstAddedBlock = 6144;
// Plain data sections the upload writes as they come.
constexpr int kAddedTypes[] = {2, 3, 4, 5, 29, 31, 36, 38, 39, 42, 47};

// The records of the chip, one per datamap entry.
orvane::test::Records ChipRecords(const InstrumentModel& instrument) {
  orvane::test::Records records = orvane::sim::InstrumentRecords(instrument);
  std::erase_if(records, [](const orvane::PackageRecord& r) { return r.whichChip != kChip + 1; });
  return records;
}

int BlockSections(const orvane::test::Records& records) {
  return static_cast<int>(std::count_if(records.begin(), records.end(), [](const auto& r) { return r.marker == 'W'; }));
}

// The default instrument with its main chip filled up to 20 sections; seed
// chooses the added sections' contents, so two seeds give an instrument and
// an upgrade for it.
InstrumentModel LargeChipInstrument(uint32_t seed) {
  InstrumentModel instrument = *orvane::sim::BuildPreset(orvane::sim::kDefaultPreset);
  const orvane::test::Records own = ChipRecords(instrument);
  const QByteArray& flash = instrument.flash[kChip];
  ChipBuilder chip(instrument.chips[kChip]);
  chip.Write(0, flash);
  for (const orvane::PackageRecord& r : own) {
    if (r.marker == 'N')
      chip.AddValues(r.sectionId, r.values[0], r.values[1], r.values[2], r.values[3]);
    else
      chip.Place(r.sectionId, r.versionNumber, r.startingBlock,
                 flash.mid(qsizetype{r.startingBlock} * orvane::kBlockBytes, qsizetype{r.numberOfBlocks} * orvane::kBlockBytes));
  }
  const int blockCount = instrument.chips[kChip].blockCount;
  const int added = kSections - BlockSections(own);
  const int blocksEach = (blockCount - kFirstAddedBlock) / added;
  for (int i = 0; i < added; ++i) {
    const int start = kFirstAddedBlock + i * blocksEach;
    chip.PlaceFiller(kAddedTypes[i], 1, start, i + 1 < added ? blocksEach : blockCount - start, seed + uint32_t(i));
  }
  instrument.flash[kChip] = chip.Finish();
  return instrument;
}

const InstrumentModel& Upgrade() {
  static const InstrumentModel upgrade = LargeChipInstrument(2);
  return upgrade;
}

// The upgrade's main chip as a package of a newer version, so that no
// question comes up.
const QString& PackagePath() {
  static QTemporaryDir folder;
  static const QString path = orvane::test::WritePackage(
      folder.path() + QStringLiteral("/upgrade.efs"), Upgrade(), {.edit = [](orvane::test::Records& r) {
        std::erase_if(r, [](const orvane::PackageRecord& record) { return record.whichChip != kChip + 1; });
        orvane::test::SetVersionRecord(r, 9, 0, 0, 0, 0);
      }});
  return path;
}

void ReportChip(benchmark::State& state) {
  const orvane::test::Records records = ChipRecords(Upgrade());
  int blocks = 0;
  for (const orvane::PackageRecord& r : records) blocks += r.marker == 'W' ? r.numberOfBlocks : 0;
  state.counters["sections"] = BlockSections(records);
  state.counters["blocks"] = blocks;
}

// The package's header and records read as the package pass reads them, and
// every hex line turned into bytes: what the pass does before it decides
// anything.
void BM_ReadPackageHex(benchmark::State& state) {
  QFile file(PackagePath());
  if (!file.open(QIODevice::ReadOnly)) return state.SkipWithError("no package");
  const QByteArray package = file.readAll();
  for (auto _ : state) {
    orvane::PackageReader reader(package);
    int version = 0, product = 0;
    QString type;
    if (reader.ReadFileVersion(version) || reader.ReadProductId(product) || reader.ReadTypeLine(type))
      return state.SkipWithError("bad header");
    orvane::PackageRecord record;
    std::optional<QString> error;
    QByteArray hex;
    qsizetype bytes = 0;
    while (reader.ReadRecord(record, error)) {
      if (record.marker != 'W') continue;
      for (int b = 0; b < record.numberOfBlocks; ++b) {
        if (reader.ReadHexLine(hex)) return state.SkipWithError("bad hex line");
        bytes += orvane::HexToBytes(hex).size();
      }
    }
    if (error) return state.SkipWithError("bad record");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * package.size());
  ReportChip(state);
}

// The CRC of every section over its blocks, as the datamap carries it.
void BM_SectionCrcs(benchmark::State& state) {
  const orvane::test::Records records = ChipRecords(Upgrade());
  const auto* flash = reinterpret_cast<const uint8_t*>(Upgrade().flash[kChip].constData());
  int64_t bytes = 0;
  for (auto _ : state) {
    uint16_t crcs = 0;
    for (const orvane::PackageRecord& r : records) {
      if (r.marker != 'W') continue;
      const std::size_t size = std::size_t(r.numberOfBlocks) * orvane::kBlockBytes;
      crcs ^= orvane::Crc16Update(0, flash + std::size_t(r.startingBlock) * orvane::kBlockBytes, size);
      bytes += static_cast<int64_t>(size);
    }
    benchmark::DoNotOptimize(crcs);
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

// A program connected to the instrument in process, on a loopback port; it
// answers no question (one would end the pass it comes up in).
struct ConnectedProgram {
  static constexpr int kPort = 1;
  QTemporaryDir appData;
  FILE* noAnswers = std::fopen("/dev/null", "r");
  orvane::TerminalUi ui{noAnswers, stderr};
  orvane::LinuxSystem system;
  orvane::SteadyClock clock;
  std::unique_ptr<orvane::Program> program;
  std::unique_ptr<orvane::sim::Simulator> sim;
  std::unique_ptr<orvane::sim::LoopbackPort> port;
  bool connected = false;

  ConnectedProgram() {
    qputenv("APPDATA", appData.path().toLocal8Bit());
    program = std::make_unique<orvane::Program>(ui, system, clock);
    if (!orvane::StartUp(*program)) return;
    program->settings.askIfConnected = false;
    QString error;
    sim = std::make_unique<orvane::sim::Simulator>(orvane::sim::Device::Create(LargeChipInstrument(1), QString(), true, error),
                                                   orvane::sim::SimOptions{}, clock.MonotonicUs());
    port = std::make_unique<orvane::sim::LoopbackPort>(clock);
    port->Connect(kPort, sim.get());
    program->port = port.get();
    program->settings.commPortNumber = kPort;
    connected = orvane::Connect(*program, {.newConnection = true});
  }
};

// The package pass over the whole chip: every record read, placed and
// compared with the instrument, every changed block marked.
void BM_PlanUpload(benchmark::State& state) {
  static ConnectedProgram bench;
  if (!bench.connected) return state.SkipWithError("no connection to the instrument");
  orvane::Program& program = *bench.program;
  static const orvane::LinkState connected = program.link;  // as connected, before any pass changed it
  orvane::TransferJobInputs in;
  in.newUploadFileName = PackagePath();
  int marked = 0;
  for (auto _ : state) {
    state.PauseTiming();
    program.link = connected;
    orvane::RunTransferJob(program, in);
    program.transfer.job.out = {};
    orvane::UploadWork work;
    state.ResumeTiming();
    if (!orvane::PlanUpload(program, work)) return state.SkipWithError("the package pass stopped");
    state.PauseTiming();
    marked = 0;
    for (const orvane::CachedBlock& b : program.link.chips[kChip].blocks) marked += b.marked ? 1 : 0;
    state.ResumeTiming();
  }
  state.counters["marked"] = marked;
  ReportChip(state);
}

}  // namespace

BENCHMARK(BM_ReadPackageHex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionCrcs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanHexLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanUpload)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
