// How much the link adds to the line, with the simulator pacing bytes at
// 115 200 baud. Five runs, each compared with the wire time of the bytes
// exchanged (10 bits a byte):
//   read    every block of a 256-block chip through RequestBlock, with the
//           CPU time spent meanwhile (it shows whether anything polls);
//   backup  a backup job of the section nearest 1 000 blocks, as a user runs
//           it: status line, progress bar, speed line, debug log, file;
//   write   1 000 blocks written as the programming loop writes them: a W
//           packet through SendPacket after each acknowledgement (the
//           simulator answers at once, so its write time adds nothing);
//   checklist get and send  the checklist area read up to its end block, and
//           the same checklists sent back by a checklist upload job.
// For backup and write it also prints the program's turnaround per block:
// from the read that completed the answer to the write of the next packet.
//
//   orvane-link-bench            the simulator in process, on a loopback port
//   orvane-link-bench --port N   a real port: start "orvane-sim --pace --port N
//                                --no-image" first, with the same APPDATA
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "cli/TerminalUi.h"
#include "config/ChecklistTransfer.h"
#include "control/Shell.h"
#include "device/SectionTypes.h"
#include "link/Connection.h"
#include "link/Packet.h"
#include "platform/LinuxSystem.h"
#include "platform/QtSerial.h"
#include "shell/Program.h"
#include "sim/LoopbackPort.h"
#include "sim/Presets.h"
#include "sim/Wire.h"
#include "transfer/TransferJob.h"

namespace {

constexpr int kBaud = 115200;
constexpr int kSimPort = 1;
constexpr int kReadBlocks = 256;
constexpr int kWriteBlocks = 1000;

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Counts what crosses the line, and how long the program takes from the read
// that completed an answer to its next write.
class CountingPort final : public orvane::SerialPort {
 public:
  explicit CountingPort(orvane::SerialPort& inner) : inner_(inner) {}
  bool Open(int n, QString& e) override { return inner_.Open(n, e); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  int PortNumber() const override { return inner_.PortNumber(); }
  bool Configure(const orvane::LineSettings& s) override { return inner_.Configure(s); }
  orvane::LineSettings Settings() const override { return inner_.Settings(); }
  bool Write(const QByteArray& b) override {
    if (lastReadUs_ >= 0) turnaroundsUs.push_back(NowUs() - lastReadUs_);
    lastReadUs_ = -1;
    written += b.size();
    return inner_.Write(b);
  }
  QByteArray Read(int t, qsizetype m) override {
    const QByteArray b = inner_.Read(t, m);
    if (!b.isEmpty()) lastReadUs_ = NowUs();
    read += b.size();
    return b;
  }
  bool ReadFailed() const override { return inner_.ReadFailed(); }
  qsizetype BytesWaiting() override { return inner_.BytesWaiting(); }

  void Reset() {
    written = read = 0;
    lastReadUs_ = -1;
    turnaroundsUs.clear();
  }
  double WireMs() const { return (written + read) * 10.0 * 1000.0 / kBaud; }

  qint64 written = 0;
  qint64 read = 0;
  std::vector<int64_t> turnaroundsUs;

 private:
  orvane::SerialPort& inner_;
  int64_t lastReadUs_ = -1;
};

// A power user in developer mode who keeps only the chosen entries.
class BenchUi final : public orvane::TerminalUi {
 public:
  using TerminalUi::TerminalUi;
  int keep = -1;
  void ChooseDatamapEntries(QVector<orvane::DatamapEntryChoice>& entries, bool& overwrite) override {
    for (qsizetype i = 0; i < entries.size(); ++i) entries[i].chosen = i == keep;
    overwrite = false;
  }
};

// A section nearest 1 000 blocks: its chip, first block and block count, and
// its index over all chips in chooser order.
struct BenchSection {
  int index = -1;
  int chip = 0;
  int startBlock = 0;
  int blocks = 0;
};

BenchSection SectionNearestThousandBlocks(const orvane::LinkState& link) {
  BenchSection best;
  int index = 0;
  for (int c = 0; c < link.chipCount; ++c) {
    for (const orvane::SectionRecord& s : link.chips[c].sections) {
      if (!orvane::IsNType(s.sectionType) && std::abs(s.blockTotal - 1000) < std::abs(best.blocks - 1000))
        best = {index, c, s.startBlock, s.blockTotal};
      ++index;
    }
  }
  return best;
}

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void PrintRun(const char* what, int blocks, double elapsedMs, const CountingPort& port, double wanted) {
  std::printf("%s of %d blocks at %d baud: %.0f ms elapsed, wire time %.0f ms (%lld bytes out, %lld in)\n", what, blocks,
              kBaud, elapsedMs, port.WireMs(), static_cast<long long>(port.written), static_cast<long long>(port.read));
  std::printf("%s elapsed / wire time: %.3f (at most %.2f wanted)\n", what, elapsedMs / port.WireMs(), wanted);
}

// The turnarounds as percentiles, in milliseconds.
void PrintTurnarounds(const char* what, std::vector<int64_t> us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  const auto at = [&us](double p) { return us[static_cast<size_t>(p * static_cast<double>(us.size() - 1) + 0.5)] / 1000.0; };
  std::printf("%s turnaround per block over %zu packets: p50 %.3f ms, p90 %.3f ms, p99 %.3f ms, max %.3f ms\n", what,
              us.size(), at(0.5), at(0.9), at(0.99), us.back() / 1000.0);
}

// Writes blocks into the section as the programming loop does: one W packet
// after the other, each sent once the previous one was acknowledged.
bool WriteBlocks(orvane::Program& program, const BenchSection& section, int blocks) {
  for (int i = 0; i < blocks; ++i) {
    const int block = section.startBlock + i % section.blocks;
    orvane::PacketRequest write = orvane::NextRequest(program.link);
    write.bytes.fill(0);
    write.bytes[0] = 'W';
    write.bytes[1] = static_cast<uint8_t>(section.chip);
    write.bytes[2] = static_cast<uint8_t>(block >> 8);
    write.bytes[3] = static_cast<uint8_t>(block & 0xFF);
    for (int b = 0; b < orvane::kBlockBytes; ++b) write.bytes[orvane::sim::kBlockDataOffset + b] = static_cast<uint8_t>(block + b);
    const orvane::PacketResult sent = orvane::SendPacket(program, write, false, false);
    if (!sent.ok || sent.failedAttempts != 0) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "How much the link adds to the line at 115 200 baud: reads a chip, backs up the section nearest 1 000\n"
      "blocks and writes 1 000 blocks, each compared with the wire time, with the program's turnaround per\n"
      "block, and a checklist get and send. Without --port the simulator runs in process; with --port N start\n"
      "\"orvane-sim --pace --no-image --port N\" first, with the same APPDATA."));
  parser.addHelpOption();
  const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("A real port, 1-99."), QStringLiteral("n"));
  parser.addOption(portOption);
  parser.process(app);
  const int realPort = parser.value(portOption).toInt();
  QTemporaryDir appData;
  if (realPort == 0) qputenv("APPDATA", appData.path().toLocal8Bit());
  FILE* devNull = std::fopen("/dev/null", "r");
  BenchUi ui(devNull, stderr);
  orvane::LinuxSystem system;
  orvane::SteadyClock clock;
  orvane::Program program(ui, system, clock);
  if (!orvane::StartUp(program)) return 1;
  program.settings.askIfConnected = false;

  QString error;
  auto device = orvane::sim::Device::Create(*orvane::sim::BuildPreset(orvane::sim::kDefaultPreset), QString(), true, error);
  orvane::sim::SimOptions options;
  options.pacing = true;
  options.baud = kBaud;
  orvane::sim::Simulator sim(std::move(device), options, clock.MonotonicMs() * 1000);
  orvane::sim::LoopbackPort loopback(clock);
  loopback.Connect(kSimPort, &sim);
  orvane::QtSerial serial(program.dataFolder);
  CountingPort port(realPort ? static_cast<orvane::SerialPort&>(serial) : loopback);
  program.port = &port;
  program.lineSettings.baud = kBaud;
  program.settings.commPortNumber = realPort ? realPort : kSimPort;
  if (!orvane::Connect(program, {.newConnection = true})) return 1;

  port.Reset();
  int64_t start = clock.MonotonicMs();
  const double cpuStart = CpuSeconds();
  for (int block = 0; block < kReadBlocks; ++block) {
    const orvane::PacketResult read = orvane::RequestBlock(program, 0, block);
    if (read.failedAttempts != 0 || !read.ok) return 1;
  }
  const double readMs = static_cast<double>(clock.MonotonicMs() - start);
  const double cpuMs = (CpuSeconds() - cpuStart) * 1000.0;
  PrintRun("read", kReadBlocks, readMs, port, 1.02);
  std::printf("CPU time during the read: %.0f ms = %.1f %% of elapsed (%s)\n", cpuMs, 100.0 * cpuMs / readMs,
              realPort ? "program only" : "program and simulator");

  const BenchSection section = SectionNearestThousandBlocks(program.link);
  ui.keep = section.index;
  program.settings.powerUserDev = true;
  orvane::TransferJobInputs job;
  job.doBackup = job.backupOnly = true;
  job.bfName = appData.path() + QStringLiteral("/bench.efs");
  orvane::RunTransferJob(program, job);
  port.Reset();
  start = clock.MonotonicMs();
  orvane::DoUpload(program);
  const double backupMs = static_cast<double>(clock.MonotonicMs() - start);
  if (!program.transfer.job.out.jobSucceeded) return 1;
  PrintRun("backup", section.blocks, backupMs, port, 1.02);
  PrintTurnarounds("backup", port.turnaroundsUs);

  port.Reset();
  start = clock.MonotonicMs();
  if (!WriteBlocks(program, section, kWriteBlocks)) return 1;
  const double writeMs = static_cast<double>(clock.MonotonicMs() - start);
  PrintRun("write", kWriteBlocks, writeMs, port, 1.02);
  PrintTurnarounds("write", port.turnaroundsUs);

  // The checklist area read whole and the same checklists sent back: a
  // checklist upload job, which starts 300 ms after its window opens and
  // ends with the instrument's restart.
  orvane::ChecklistArea area;
  if (!orvane::FindChecklistArea(program, program.link.chips, area)) return 1;
  orvane::ChecklistTables tables;
  tables.format = static_cast<int16_t>(area.version);
  port.Reset();
  start = clock.MonotonicMs();
  if (!orvane::ReadChecklistArea(program, area, tables)) return 1;
  // The image's blocks and the block of end bytes behind it.
  const int imageBlocks =
      static_cast<int>(orvane::BuildChecklistImage(tables, tables.format).size() / 2 + orvane::kBlockBytes) /
      orvane::kBlockBytes;
  PrintRun("checklist get", imageBlocks, static_cast<double>(clock.MonotonicMs() - start), port, 1.02);
  port.Reset();
  start = clock.MonotonicMs();
  if (!orvane::UploadChecklistImage(program, area, tables)) return 1;
  PrintRun("checklist send", imageBlocks, static_cast<double>(clock.MonotonicMs() - start), port, 1.02);

  if (program.link.linkConnected) orvane::Disconnect(program, true, false);
  program.port = nullptr;
  return 0;
}
