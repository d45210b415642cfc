// How much the link adds to the line: reads every block of a 256-block chip
// from the simulator paced at 115 200 baud and compares the time taken with
// the wire time of the bytes exchanged (10 bits a byte). Also reports the CPU
// time spent meanwhile, which shows whether anything polls instead of waiting.
// Then the same for a backup job of the section nearest 1 000 blocks (the
// simulator answers a read at once, so its answer time adds nothing).
//
//   orvane-link-bench            the simulator in process, on a loopback port
//   orvane-link-bench --port N   a real port: start "orvane-sim --pace --port N"
//                                first, with the same APPDATA
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "cli/TerminalUi.h"
#include "control/Shell.h"
#include "device/SectionTypes.h"
#include "link/Connection.h"
#include "link/Packet.h"
#include "platform/LinuxSystem.h"
#include "platform/QtSerial.h"
#include "shell/Program.h"
#include "sim/LoopbackPort.h"
#include "sim/Presets.h"
#include "transfer/TransferJob.h"

namespace {

constexpr int kBaud = 115200;
constexpr int kSimPort = 1;
constexpr int kBlocks = 256;

// Counts what crosses the line.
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
    written += b.size();
    return inner_.Write(b);
  }
  QByteArray Read(int t, qsizetype m) override {
    const QByteArray b = inner_.Read(t, m);
    read += b.size();
    return b;
  }
  bool ReadFailed() const override { return inner_.ReadFailed(); }
  qsizetype BytesWaiting() override { return inner_.BytesWaiting(); }
  qint64 written = 0;
  qint64 read = 0;

 private:
  orvane::SerialPort& inner_;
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

// The index (over all chips, in chooser order) of the section nearest 1 000
// blocks, and its block count.
std::pair<int, int> SectionNearestThousandBlocks(const orvane::LinkState& link) {
  int best = -1, bestBlocks = 0, index = 0;
  for (int c = 0; c < link.chipCount; ++c) {
    for (const orvane::SectionRecord& s : link.chips[c].sections) {
      if (!orvane::IsNType(s.sectionType) && std::abs(s.blockTotal - 1000) < std::abs(bestBlocks - 1000)) {
        best = index;
        bestBlocks = s.blockTotal;
      }
      ++index;
    }
  }
  return {best, bestBlocks};
}

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  const int realPort = args.size() == 3 && args[1] == QLatin1String("--port") ? args[2].toInt() : 0;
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

  orvane::LinkState& link = program.link;
  port.written = port.read = 0;
  const int64_t start = clock.MonotonicMs();
  const double cpuStart = CpuSeconds();
  for (int block = 0; block < kBlocks; ++block) {
    const orvane::PacketResult read = orvane::RequestBlock(program, 0, block);
    if (read.failedAttempts != 0 || !read.ok) return 1;
  }
  const double elapsedMs = static_cast<double>(clock.MonotonicMs() - start);
  const double cpuMs = (CpuSeconds() - cpuStart) * 1000.0;
  const double wireMs = (port.written + port.read) * 10.0 * 1000.0 / kBaud;
  std::printf("read %d blocks at %d baud: %.0f ms elapsed, wire time %.0f ms (%lld bytes out, %lld in)\n", kBlocks,
              kBaud, elapsedMs, wireMs, static_cast<long long>(port.written), static_cast<long long>(port.read));
  std::printf("elapsed / wire time: %.3f (at most 1.02 wanted)\n", elapsedMs / wireMs);
  std::printf("CPU time during the read: %.0f ms = %.1f %% of elapsed (%s)\n", cpuMs,
              100.0 * cpuMs / elapsedMs, realPort ? "program only" : "program and simulator");

  const auto [section, blocks] = SectionNearestThousandBlocks(link);
  ui.keep = section;
  program.settings.powerUserDev = true;
  orvane::TransferJobInputs job;
  job.doBackup = job.backupOnly = true;
  job.bfName = appData.path() + QStringLiteral("/bench.efs");
  orvane::RunTransferJob(program, job);
  port.written = port.read = 0;
  const int64_t backupStart = clock.MonotonicMs();
  orvane::DoUpload(program);
  const double backupMs = static_cast<double>(clock.MonotonicMs() - backupStart);
  if (!program.transfer.job.out.jobSucceeded) return 1;
  const double backupWireMs = (port.written + port.read) * 10.0 * 1000.0 / kBaud;
  std::printf("backup of %d blocks at %d baud: %.0f ms elapsed, wire time %.0f ms (%lld bytes out, %lld in)\n", blocks,
              kBaud, backupMs, backupWireMs, static_cast<long long>(port.written), static_cast<long long>(port.read));
  std::printf("backup elapsed / wire time: %.3f (at most 1.02 wanted)\n", backupMs / backupWireMs);

  orvane::Disconnect(program, true, false);
  program.port = nullptr;
  return 0;
}
