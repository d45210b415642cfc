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
// With --port it first measures the floor: a loop that writes each request
// and waits for the answer with poll() and read() on the terminal itself,
// nothing else, for the same reads and writes as the program's. With
// --turnarounds FILE (the file given to "orvane-sim --turnarounds") it sets
// the floor beside the program as the simulator sees them: median and 90th
// percentile of the time from an answer's last byte to the next request's
// first, for reads and for writes, and elapsed / wire time of each.
//
//   orvane-link-bench            the simulator in process, on a loopback port
//   orvane-link-bench --preset P the same with another preset (ems-r4: a
//                                short log; ems-r4-longlog: a 4 MiB log)
//   orvane-link-bench --port N   a real port: start "orvane-sim --pace --port N
//                                --no-image" first, with the same APPDATA
//   orvane-link-bench --port N --turnarounds FILE
//                                the same, with "orvane-sim ... --turnarounds FILE"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "cli/TerminalUi.h"
#include "config/ChecklistTransfer.h"
#include "control/Shell.h"
#include "datalog/LogDownload.h"
#include "datalog/ParseDatalog.h"
#include "device/SectionTypes.h"
#include "link/Connection.h"
#include "link/Packet.h"
#include "link/Requests.h"
#include "platform/Clock.h"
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
  static orvane::SteadyClock clock;
  return clock.MonotonicUs();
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
  QByteArray Read(int t, qsizetype expect) override {
    const QByteArray b = inner_.Read(t, expect);
    if (!b.isEmpty()) lastReadUs_ = NowUs();
    read += b.size();
    return b;
  }
  bool ReadFailed() const override { return inner_.ReadFailed(); }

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

// The floor of the line: each request written to the terminal, its answer
// waited for with poll() and read() up to the instrument's ACK, nothing else.
class FloorClient {
 public:
  explicit FloorClient(const QString& device)
      : fd_(open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
  ~FloorClient() {
    if (fd_ >= 0) close(fd_);
  }
  FloorClient(const FloorClient&) = delete;
  FloorClient& operator=(const FloorClient&) = delete;
  bool IsOpen() const { return fd_ >= 0; }

  // One exchange of the packet with these 70 content bytes; true when the
  // instrument ended its answer with an ACK.
  bool Exchange(const QByteArray& content) {
    const QByteArray wire = orvane::sim::Escape(orvane::sim::SealPacket(content));
    for (qsizetype sent = 0; sent < wire.size();) {
      const ssize_t n = ::write(fd_, wire.constData() + sent, static_cast<size_t>(wire.size() - sent));
      if (n < 0 && errno != EAGAIN) return false;
      if (n > 0) sent += n;
      pollfd out{fd_, POLLOUT, 0};
      if (sent < wire.size() && poll(&out, 1, kAnswerTimeoutMs) <= 0) return false;
    }
    written += wire.size();
    orvane::sim::Unescaper unescaper;
    char buffer[256];
    for (;;) {
      pollfd in{fd_, POLLIN, 0};
      if (poll(&in, 1, kAnswerTimeoutMs) <= 0) return false;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EAGAIN) continue;
      if (n <= 0) return false;
      read += n;
      for (ssize_t i = 0; i < n; ++i) {
        const orvane::sim::Unescaper::Item item = unescaper.Feed(static_cast<uint8_t>(buffer[i]));
        if (item.kind == orvane::sim::Unescaper::Kind::Control) return item.byte == orvane::sim::kAck;
      }
    }
  }
  double WireMs() const { return static_cast<double>(written + read) * 10.0 * 1000.0 / kBaud; }

  qint64 written = 0;
  qint64 read = 0;

 private:
  static constexpr int kAnswerTimeoutMs = 1200;
  int fd_;
};

// The turnarounds the simulator appends to its file, one phase at a time.
class SimTurnarounds {
 public:
  explicit SimTurnarounds(const QString& path) : path_(path) {}
  bool Enabled() const { return !path_.isEmpty(); }
  void Mark() { offset_ = QFileInfo(path_).size(); }
  // Those since Mark, in microseconds.
  std::vector<int64_t> Take() const {
    std::vector<int64_t> us;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset_)) return us;
    for (const QByteArray& line : file.readAll().split('\n'))
      if (!line.isEmpty()) us.push_back(line.toLongLong());
    return us;
  }

 private:
  QString path_;
  qint64 offset_ = 0;
};

double Percentile(std::vector<int64_t> us, double p) {
  if (us.empty()) return 0.0;
  std::sort(us.begin(), us.end());
  return static_cast<double>(us[static_cast<size_t>(p * static_cast<double>(us.size() - 1) + 0.5)]) / 1000.0;
}

// One kind of exchange, floor and program side by side.
struct SideBySide {
  std::vector<int64_t> floorUs, programUs;
  double floorRatio = 0, programRatio = 0, floorCpuPercent = 0, programCpuPercent = 0;
};

void PrintSideBySide(const char* what, const SideBySide& s) {
  std::printf("%s turnaround at the simulator (ms): floor p50 %.3f p90 %.3f (%zu) | program p50 %.3f p90 %.3f (%zu) | "
              "program - floor: p50 %+.3f p90 %+.3f\n",
              what, Percentile(s.floorUs, 0.5), Percentile(s.floorUs, 0.9), s.floorUs.size(),
              Percentile(s.programUs, 0.5), Percentile(s.programUs, 0.9), s.programUs.size(),
              Percentile(s.programUs, 0.5) - Percentile(s.floorUs, 0.5),
              Percentile(s.programUs, 0.9) - Percentile(s.floorUs, 0.9));
  std::printf("%s elapsed / wire time: floor %.3f | program %.3f; CPU time: floor %.1f %% | program %.1f %% of elapsed\n",
              what, s.floorRatio, s.programRatio, s.floorCpuPercent, s.programCpuPercent);
}

// The reads and writes of the program's runs below, done by the floor
// client; its elapsed / wire time and, when the simulator records them, the
// turnarounds it saw.
bool RunFloor(FloorClient& floor, SimTurnarounds& seen, const std::vector<QByteArray>& requests, SideBySide& into) {
  floor.written = floor.read = 0;
  seen.Mark();
  const int64_t start = NowUs();
  const double cpuStart = CpuSeconds();
  for (const QByteArray& request : requests)
    if (!floor.Exchange(request)) return false;
  const double elapsedMs = static_cast<double>(NowUs() - start) / 1000.0;
  into.floorRatio = elapsedMs / floor.WireMs();
  into.floorCpuPercent = 100.0 * (CpuSeconds() - cpuStart) * 1000.0 / elapsedMs;
  into.floorUs = seen.Take();
  return true;
}

QByteArray FloorRequest(char kind, int chip, int block, const QByteArray& data = {}) {
  QByteArray content(orvane::sim::kContentBytes, '\0');
  content[0] = kind;
  content[1] = static_cast<char>(chip);
  orvane::sim::PutBigEndian16(content, 2, block);
  content.replace(orvane::sim::kBlockDataOffset, data.size(), data);
  return content;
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
  if (header.isEmpty() || !orvane::ReadLogHeader(program, header, log.layout)) return false;
  program.transfer.jobControl = std::make_shared<orvane::JobControl>();
  program.ui.OpenProgressWindow({program.transfer.jobControl, {}},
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
  if (!orvane::WriteAreaCsv(program, log.layout, area, wrap, csv)) return false;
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
  const QCommandLineOption turnaroundsOption(
      QStringLiteral("turnarounds"), QStringLiteral("The file given to orvane-sim --turnarounds (with --port)."),
      QStringLiteral("file"));
  parser.addOption(turnaroundsOption);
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

  // The floor first, on the same terminal while the program's port rests.
  SimTurnarounds seen(parser.value(turnaroundsOption));
  std::unique_ptr<FloorClient> floor;
  if (realPort) floor = std::make_unique<FloorClient>(serial.DevicePath());
  SideBySide reads, writes;
  std::vector<QByteArray> floorReads;
  for (int block = 0; block < kReadBlocks; ++block) floorReads.push_back(FloorRequest('R', 0, block));
  if (floor && !RunFloor(*floor, seen, floorReads, reads)) {
    std::fprintf(stderr, "orvane-link-bench: the floor client's read failed\n");
    return 1;
  }

  port.Reset();
  seen.Mark();
  int64_t start = clock.MonotonicMs();
  double cpuStart = CpuSeconds();
  for (int block = 0; block < kReadBlocks; ++block) {
    const orvane::PacketResult read = orvane::RequestBlock(program, 0, block);
    if (read.failedAttempts != 0 || !read.ok) return 1;
  }
  const double readMs = static_cast<double>(clock.MonotonicMs() - start);
  const double cpuMs = (CpuSeconds() - cpuStart) * 1000.0;
  reads.programUs = seen.Take();
  reads.programRatio = readMs / port.WireMs();
  reads.programCpuPercent = 100.0 * cpuMs / readMs;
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
  cpuStart = CpuSeconds();
  orvane::DoUpload(program);
  const double backupMs = static_cast<double>(clock.MonotonicMs() - start);
  if (!program.transfer.job.out.jobSucceeded) return 1;
  PrintRun("backup", section.blocks, backupMs, port, 1.02);
  std::printf("CPU time during the backup: %.1f %% of elapsed\n", 100.0 * (CpuSeconds() - cpuStart) * 1000.0 / backupMs);
  PrintTurnarounds("backup", port.turnaroundsUs);

  std::vector<QByteArray> floorWrites;
  for (int i = 0; i < kWriteBlocks; ++i) {
    const orvane::WrittenBlock w = BenchWrite(section, i);
    floorWrites.push_back(FloorRequest('W', w.chip, w.block, w.bytes));
  }
  if (floor && !RunFloor(*floor, seen, floorWrites, writes)) {
    std::fprintf(stderr, "orvane-link-bench: the floor client's write failed\n");
    return 1;
  }
  port.Reset();
  seen.Mark();
  start = clock.MonotonicMs();
  cpuStart = CpuSeconds();
  if (!WriteBlocks(program, section, kWriteBlocks)) return 1;
  const double writeMs = static_cast<double>(clock.MonotonicMs() - start);
  writes.programUs = seen.Take();
  writes.programRatio = writeMs / port.WireMs();
  writes.programCpuPercent = 100.0 * (CpuSeconds() - cpuStart) * 1000.0 / writeMs;
  PrintRun("write", kWriteBlocks, writeMs, port, 1.02);
  PrintTurnarounds("write", port.turnaroundsUs);
  if (floor) {
    PrintSideBySide("floor vs program, read", reads);
    PrintSideBySide("floor vs program, write", writes);
  }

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
  const double sendMs = static_cast<double>(clock.MonotonicMs() - start);
  PrintRun("checklist send", imageBlocks, sendMs, port, 1.02);
  // The progress window waits before its job starts: a pause of the window,
  // not of the link.
  std::printf("checklist send without the window's %d ms start: %.0f ms, elapsed / wire time %.3f\n",
              orvane::kJobStartDelayMs, sendMs - orvane::kJobStartDelayMs,
              (sendMs - orvane::kJobStartDelayMs) / port.WireMs());

  if (program.link.linkConnected) orvane::Disconnect(program, true, false);
  program.port = nullptr;
  return 0;
}
