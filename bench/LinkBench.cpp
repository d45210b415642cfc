// How much the link adds to the line, with the simulator pacing bytes at
// 115 200 baud. Six runs, each compared with the wire time of the bytes
// exchanged (10 bits a byte):
//   read    every block of a 256-block chip through RequestBlock, with the
//           CPU time spent meanwhile (it shows whether anything polls);
//   backup  a backup job of the section nearest 1 000 blocks, as a user runs
//           it: status line, progress bar, speed line, debug log, file;
//   write   1 000 blocks written as the programming loop writes them: a W
//           packet through SendPacket after each acknowledgement (the
//           simulator answers at once, so its write time adds nothing);
//   verify  the same blocks read back and compared as verify after write
//           does it ("Verifying Block #k/N");
//   log     when the instrument keeps a data log: its primary area read as
//           Retrieve Logged Data reads it (progress window, status line),
//           then put in time order and written as CSV, timed on its own.
//   checklist get and send  the checklist area read up to its end block, and
//           the same checklists sent back by a checklist upload job.
// For backup and write it also prints the program's turnaround per block:
// from the read that completed the answer to the write of the next packet.
//
//   orvane-link-bench            the simulator in process, on a loopback port
//   orvane-link-bench --preset P the same with another preset (ems-r4: a
//                                short log; ems-r4-longlog: a 4 MiB log)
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
#include "datalog/LogCsv.h"
#include "datalog/LogDownload.h"
#include "device/SectionTypes.h"
#include "link/Connection.h"
#include "link/Packet.h"
#include "link/Requests.h"
#include "platform/LinuxSystem.h"
#include "platform/QtSerial.h"
#include "shell/Program.h"
#include "sim/LoopbackPort.h"
#include "sim/Presets.h"
#include "transfer/TransferJob.h"
#include "transfer/UploadWork.h"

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
    const int64_t now = NowUs();
    if (lastWriteUs_ >= 0) periodsUs.push_back(now - lastWriteUs_);
    lastWriteUs_ = now;
    if (lastReadUs_ >= 0) turnaroundsUs.push_back(now - lastReadUs_);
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
    lastReadUs_ = lastWriteUs_ = -1;
    turnaroundsUs.clear();
    periodsUs.clear();
  }
  double WireMs() const { return (written + read) * 10.0 * 1000.0 / kBaud; }

  qint64 written = 0;
  qint64 read = 0;
  std::vector<int64_t> turnaroundsUs;
  std::vector<int64_t> periodsUs;  // from one packet sent to the next

 private:
  orvane::SerialPort& inner_;
  int64_t lastReadUs_ = -1;
  int64_t lastWriteUs_ = -1;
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

// The median block shows what the program and the simulator add to every
// exchange; the mean beside it adds the blocks that waited for a busy CPU.
void PrintRun(const char* what, int blocks, double elapsedMs, const CountingPort& port, double wanted) {
  std::printf("%s of %d blocks at %d baud: %.0f ms elapsed, wire time %.0f ms (%lld bytes out, %lld in)\n", what, blocks,
              kBaud, elapsedMs, port.WireMs(), static_cast<long long>(port.written), static_cast<long long>(port.read));
  std::printf("%s elapsed / wire time: %.3f (at most %.2f wanted)\n", what, elapsedMs / port.WireMs(), wanted);
  std::vector<int64_t> periods = port.periodsUs;
  if (periods.empty()) return;
  std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2), periods.end());
  const double wirePerPacketMs = port.WireMs() / static_cast<double>(port.periodsUs.size() + 1);
  std::printf("%s median packet period / wire time per packet: %.3f ms / %.3f ms = %.3f\n", what,
              periods[periods.size() / 2] / 1000.0, wirePerPacketMs, periods[periods.size() / 2] / 1000.0 / wirePerPacketMs);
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
// The i-th of the blocks the write run writes, as it writes it.
orvane::WrittenBlock BenchWrite(const BenchSection& section, int i) {
  const int block = section.startBlock + i % section.blocks;
  QByteArray bytes(orvane::kBlockBytes, '\0');
  for (int b = 0; b < orvane::kBlockBytes; ++b) bytes[b] = static_cast<char>(block + b);
  return {section.chip, block, bytes};
}

bool WriteBlocks(orvane::Program& program, const BenchSection& section, int blocks) {
  for (int i = 0; i < blocks; ++i) {
    const orvane::WrittenBlock w = BenchWrite(section, i);
    const orvane::PacketResult sent =
        orvane::SendPacket(program, orvane::WriteBlockRequest(orvane::PacketRequest{}, section.chip, w.block, w.bytes));
    if (!sent.ok || sent.failedAttempts != 0) return false;
  }
  return true;
}

// Reads the primary log area as the action does, then decodes it into CSV;
// false when the instrument keeps no log or a step fails.
bool DownloadLog(orvane::Program& program, CountingPort& port, const QString& csv) {
  orvane::LogDownload log;
  if (!orvane::FindLogSection(program, log)) return false;
  int wrap = 0;
  const QByteArray header = orvane::DownloadLogArea(program, log, QStringLiteral("Header"), wrap);
  if (header.isEmpty() || !orvane::ParseLogHeader(program, header, log.layout)) return false;
  program.transfer.jobCancel = std::make_shared<std::atomic<bool>>(false);
  program.ui.OpenProgressWindow({program.transfer.jobCancel, &program.transfer.uploadInProgress, {}},
                                QStringLiteral(" Data log download"));
  port.Reset();
  const int64_t start = NowUs();
  const QByteArray area = orvane::DownloadLogArea(program, log, QStringLiteral("Log"), wrap);
  const double downloadMs = static_cast<double>(NowUs() - start) / 1000.0;
  program.ui.CloseProgressWindow();
  if (area.isEmpty()) return false;
  PrintRun("log", static_cast<int>(area.size() / (2 * orvane::kBlockBytes)), downloadMs, port, 1.02);
  PrintTurnarounds("log", port.turnaroundsUs);
  const int64_t decodeStart = NowUs();
  const double decodeCpuStart = CpuSeconds();
  const QByteArray records = orvane::UnwrapLog(program, area, wrap, log.layout);
  if (!orvane::WriteLogCsv(program, log.layout, records, csv)) return false;
  // The file is synced to the disk before it takes its name: on a busy disk
  // that wait shows in the elapsed time, not in the CPU time.
  std::printf("log of %lld bytes put in time order and written as CSV in %.0f ms elapsed, %.0f ms CPU (at most 500 wanted)\n",
              static_cast<long long>(area.size() / 2), static_cast<double>(NowUs() - decodeStart) / 1000.0,
              (CpuSeconds() - decodeCpuStart) * 1000.0);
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
  const QCommandLineOption presetOption(QStringLiteral("preset"), QStringLiteral("The simulator's preset (with --port: the one orvane-sim plays)."),
                                        QStringLiteral("name"), orvane::sim::kDefaultPreset);
  parser.addOption(presetOption);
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
  const std::optional<orvane::sim::InstrumentModel> preset = orvane::sim::BuildPreset(parser.value(presetOption));
  if (!preset) {
    std::fprintf(stderr, "orvane-link-bench: no preset %s\n", qPrintable(parser.value(presetOption)));
    return 2;
  }
  auto device = orvane::sim::Device::Create(*preset, QString(), true, error);
  for (int i = 0; i < program.mainWindow.products.size(); ++i)
    if (program.mainWindow.products[i].type == preset->productType) orvane::SelectProduct(program, i);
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

  // The same blocks read back and compared as verify after write does it,
  // with its status line and progress bar.
  std::vector<orvane::WrittenBlock> written;
  for (int i = 0; i < kWriteBlocks; ++i) written.push_back(BenchWrite(section, i));
  port.Reset();
  start = clock.MonotonicMs();
  if (!orvane::VerifyWrittenBlocks(program, written)) return 1;
  const double verifyMs = static_cast<double>(clock.MonotonicMs() - start);
  PrintRun("verify", program.transfer.job.out.blocksVerified, verifyMs, port, 1.02);
  PrintTurnarounds("verify", port.turnaroundsUs);

  const bool hasLog = std::any_of(program.link.chips.begin(), program.link.chips.begin() + program.link.chipCount,
                                  [](const orvane::ChipImage& chip) {
                                    return std::any_of(chip.sections.begin(), chip.sections.end(),
                                                       [](const orvane::SectionRecord& s) { return s.sectionType == 43; });
                                  });
  if (hasLog && !DownloadLog(program, port, appData.filePath(QStringLiteral("bench_datalog.csv")))) return 1;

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
