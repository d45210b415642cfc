/*
 * Downloads an instrument's data logs over the link and saves them as CSV files.
 * RetrieveLoggedData connects first. FindLogSection must then find exactly one log section, and
 * its format must be supported. Next, a file is chosen. DownloadLogs reads the header area and
 * lets ReadLogHeader fill the layout. The user is asked about the optional min/max and snapshot
 * areas before any is read. Each chosen area is fetched block by block by DownloadLogArea, which
 * reads program.link.blockData after each request, and is then written through DownloadArea. Last,
 * the primary log may be cleared, and the link is always disconnected at the end.
 */
#include "datalog/LogDownload.h"

#include <QFileInfo>

#include "datalog/LogCsv.h"
#include "datalog/ParseDatalog.h"
#include "link/Connection.h"
#include "link/HexText.h"
#include "link/Packet.h"
#include "link/Requests.h"
#include "link/SafeMsgBox.h"
#include "shell/Catalogue.h"
#include "shell/FileRoutines.h"
#include "shell/Program.h"
#include "transfer/TransferJob.h"

namespace orvane {

namespace {

constexpr int kLogSectionType = 43;
constexpr int kStatusEveryBlocks = 10;
// Two hex digits per byte of a block.
constexpr int kHexPerBlock = 2 * kBlockBytes;
constexpr int kTypeBits = 0x3F;
const QByteArray kClearPattern = QByteArray("REINITIALIZE ME ").repeated(4);

struct AreaPlace {
  int start = 0;
  int blocks = 0;
};

// Header spans whole blocks of HeaderBytes(); an unknown name gives an empty place at block 0.
AreaPlace PlaceOf(const LogLayout& layout, const QString& name) {
  if (name == QLatin1String("Header")) return {layout.sectionStart, layout.HeaderBytes() / kBlockBytes};
  if (name == QLatin1String("Log")) return {layout.logStart, layout.logLength};
  if (name == QLatin1String("MinMax")) return {layout.minMaxStart, layout.minMaxLength};
  if (name == QLatin1String("Nanny")) return {layout.snapshotStart, layout.snapshotLength};
  return {};
}

// An area counts as absent only when both its start and its length are the no-area value.
bool AreaExists(int start, int length) { return start != kNoLogArea || length != kNoLogArea; }

void InvalidLog(Program& program, const QString& name, const QString& why) {
  program.ui.CloseProgressWindow();
  SafeMsgBox(program, QStringLiteral("Data log \"") + name + QStringLiteral("\" is invalid or corrupt (") + why +
                          QLatin1Char(')'),
             Mb::IconError, QStringLiteral("Invalid Log"));
}

// A block that did not come: the user's stop (its packet was not sent), else
// a lost connection.
void StopForFailedRead(Program& program, const QString& area, PacketCause cause) {
  // Canceled goes through AbortOperation and shows no lost-connection box.
  if (cause == PacketCause::Canceled) {
    AbortOperation(program,
                   QStringLiteral("Data log download canceled; no file was written for \"") + area + QLatin1Char('"'),
                   AbortKind::Canceled);
    return;
  }
  program.ui.CloseProgressWindow();
  SafeMsgBox(program,
             QStringLiteral("Connection with device has been lost!") + kNewLine +
                 QStringLiteral("Please check to make sure the device is properly connected and try again."),
             Mb::IconError, QStringLiteral("Connection lost"));
}

// Looks at the record starts that the latest block completed: a free slot
// ends the log, any other record marks its type as seen, and the first record
// behind a free slot is the oldest of a wrapped ring.
struct RecordScan {
  // Kept across calls, so each record start is read once while hex grows block by block.
  qsizetype next = 0;  // hex index of the next record start to look at
  bool terminatorSeen = false;

  void Scan(const QByteArray& hex, int recordSize, LogLayout& layout, int& wrapPosition) {
    for (; next + 1 < hex.size(); next += 2 * qsizetype(recordSize)) {
      const int first = HexToLong(hex.mid(next, 2));
      if (first == 0xFF) {
        terminatorSeen = true;
        continue;
      }
      for (LogRecordType& type : layout.types)
        if (type.typeId == (first & kTypeBits)) type.seen = true;
      // A wrap position of 1 or more is kept, so a caller that chose 1 is never moved.
      if (terminatorSeen && wrapPosition < 1) wrapPosition = int(next + 1);
    }
  }
};

// The path with a suffix before its three-letter extension; empty when the
// path has no such extension.
QString VariantPath(const QString& path, const QString& suffix) {
  // E.g. "log.csv" with "_min_max" gives "log_min_max.csv"; "log" gives empty, and then no
  // question is asked.
  if (path.size() < 4 || path[path.size() - 4] != QLatin1Char('.')) return {};
  return path.left(path.size() - 4) + suffix + path.right(4);
}

// Asks whether to download an optional area; its file, or empty for no.
QString AskForArea(Program& program, const QString& path, const QString& suffix, const QString& what,
                   const QString& title) {
  const QString file = VariantPath(path, suffix);
  if (file.isEmpty()) return {};
  const int answer = SafeMsgBox(program,
                                QStringLiteral("Your instrument also has a ") + what +
                                    QStringLiteral(" log. Do you want to download it? ") + kNewLine +
                                    QStringLiteral("(File will be saved as \"") + file + QStringLiteral("\")"),
                                Mb::YesNo, title);
  program.Log(QStringLiteral("User chose ") + (answer == MbAnswer::Yes ? QStringLiteral("to download") : QStringLiteral("not to download")) +
              QStringLiteral(" the ") + what + QStringLiteral(" log"));
  return answer == MbAnswer::Yes ? file : QString();
}

// Downloads one area, puts it in time order and writes its CSV file.
bool DownloadArea(Program& program, LogDownload& log, const QString& name, const QString& file) {
  int wrap = 0;
  const QByteArray hex = DownloadLogArea(program, log, name, wrap);
  // An empty download means a message was already shown.
  if (hex.isEmpty()) return false;
  return WriteAreaCsv(program, log.layout, hex, wrap, file);
}

// Writes the clearing pattern into the primary log's first block; the
// instrument empties the log when it next starts.
bool ClearPrimaryLog(Program& program, const LogDownload& log) {
  return SendPacket(program, WriteBlockRequest(NextRequest(program.link), log.chip, log.layout.logStart, kClearPattern))
      .ok;
}

}  // namespace

// E.g. serial 42 gives the product name, "_sn42_", the date as yyyyMMdd, then "_datalog.csv".
QString DefaultDatalogName(int productType, int serial, const QDate& date) {
  return ProductName(productType) + QStringLiteral("_sn") + QString::number(serial) + QLatin1Char('_') +
         date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_datalog.csv");
}

bool FindLogSection(Program& program, LogDownload& log) {
  int found = 0;
  // The chip count from the link is clamped to the chips array.
  for (int c = 0; c < std::clamp(program.link.chipCount, 0, kMaxChips); ++c) {
    for (const SectionRecord& s : program.link.chips[c].sections) {
      if (s.sectionType != kLogSectionType) continue;
      ++found;
      log.chip = c;
      log.layout.sectionStart = s.startBlock;
      log.layout.sectionBlocks = s.blockTotal;
      log.layout.formatVersion = s.version;
    }
  }
  // Only exactly one log section is usable. With more than one, the place of the last one found
  // stays in log, but false is returned.
  if (found == 1) return true;
  if (found == 0)
    SafeMsgBox(program, QStringLiteral("The firmware on this device needs to be upgraded to support data logging."),
               Mb::IconError, QStringLiteral("Please upgrade firmware"));
  else
    SafeMsgBox(program, QStringLiteral("Warning: Device contains ambiguous information about where data log is stored"),
               Mb::IconError, QStringLiteral("Two datalog areas!"));
  return false;
}

bool LogFormatSupported(Program& program, int formatVersion) {
  if (formatVersion >= 0 && formatVersion <= kMaxLogFormatVersion) return true;
  SafeMsgBox(program,
             QStringLiteral("This datalog format is not recognized. ") + kNewLine + kNewLine +
                 QStringLiteral("Please upgrade your Orvane Support Program (this program) ") + kNewLine +
                 QStringLiteral("to the latest version and try again."),
             Mb::Ok, QStringLiteral("Unrecognized DataLog Format"));
  return false;
}

QByteArray DownloadLogArea(Program& program, LogDownload& log, const QString& name, int& wrapPosition) {
  LogLayout& layout = log.layout;
  const AreaPlace place = PlaceOf(layout, name);
  const int chipBlocks = program.link.chips[log.chip].blockCount;
  // The places come from the instrument's own header: one that does not lie
  // within the chip is never read.
  if (place.start < 0 || place.blocks < 0 || qint64(place.start) + place.blocks > chipBlocks) {
    InvalidLog(program, name,
               QStringLiteral("it would lie at blocks %1 to %2 of a chip of %3 blocks")
                   .arg(place.start)
                   .arg(qint64(place.start) + place.blocks - 1)
                   .arg(chipBlocks));
    return {};
  }
  const bool header = name == QLatin1String("Header");
  const int r = layout.recordSize;
  int blocks = place.blocks;
  bool stopAtTerminator = false;
  if (!header) {
    if (r <= 0 || qint64(place.blocks) * kBlockBytes < r) {
      InvalidLog(program, name, QStringLiteral("it is smaller than one record"));
      return {};
    }
    // Byte offset of the last whole record slot. For a 128-byte area and 12-byte records: 128 - 8
    // - 12 = 108.
    const int lastSlot = blocks * kBlockBytes - (blocks * kBlockBytes) % r - r;
    if (const PacketResult read = RequestBlock(program, log.chip, place.start + lastSlot / kBlockBytes); !read.ok) {
      StopForFailedRead(program, name, read.cause);
      return {};
    }
    // A free last slot means reading starts at position 1 and ends at the first free slot.
    // Otherwise the whole area is read and the scan finds the oldest record.
    stopAtTerminator = program.link.blockData[size_t(lastSlot % kBlockBytes)] == 0xFF;
    wrapPosition = stopAtTerminator ? 1 : 0;
    // Seen flags are reset so only types in this area get columns.
    for (LogRecordType& type : layout.types) type.seen = false;
  }
  SetProgressRange(program, 0, blocks);
  QByteArray hex;
  hex.reserve(qsizetype(blocks) * kHexPerBlock);
  RecordScan scan;
  for (int i = 0; i < blocks; ++i) {
    if (i % kStatusEveryBlocks == 0) {
      const QString status = QStringLiteral("Downloading ") + name + QStringLiteral(" (") + QString::number(i) +
                             QLatin1Char('/') + QString::number(blocks) + QLatin1Char(')');
      program.ui.SetCommStatus(status);
      program.ui.SetProgressStatus(QStringLiteral("Status: ") + status);
    }
    if (const PacketResult read = RequestBlock(program, log.chip, place.start + i); !read.ok) {
      StopForFailedRead(program, name, read.cause);
      return {};
    }
    hex += BlockDataHex(program);
    SetProgressValue(program, i + 1);
    if (header) continue;
    scan.Scan(hex, r, layout, wrapPosition);
    // Blocks after the terminator are not read.
    if (stopAtTerminator && scan.terminatorSeen) break;
  }
  // Completes the bar even after an early stop.
  SetProgressValue(program, blocks);
  // A record area with no free slot anywhere is refused as corrupt.
  if (header || scan.terminatorSeen) return hex;
  InvalidLog(program, name, QStringLiteral("Missing end-of-log terminator"));
  return {};
}

bool DownloadLogs(Program& program, LogDownload& log, const QString& path, QStringList* written) {
  TransferState& transfer = program.transfer;
  // A fresh job control per download; the progress window's stop question acts on it.
  transfer.jobControl = std::make_shared<JobControl>();
  program.ui.OpenProgressWindow({transfer.jobControl, {},
                                 QStringLiteral("Stop the download? The blocks read so far are lost."),
                                 QStringLiteral("Stop the download?")},
                                DeviceCaption(program, QStringLiteral(" Data log download from ")));
  // The header is not a ring, so its wrap position is not used.
  int unused = 0;
  const QByteArray header = DownloadLogArea(program, log, QStringLiteral("Header"), unused);
  bool ok = !header.isEmpty() && ReadLogHeader(program, header, log.layout);
  const LogLayout& layout = log.layout;
  QString minMaxFile, snapshotFile;
  // Both optional areas are asked about before any download, so the user answers up front.
  if (ok && AreaExists(layout.minMaxStart, layout.minMaxLength))
    minMaxFile = AskForArea(program, path, QStringLiteral("_min_max"), QStringLiteral("min/max"),
                            QStringLiteral("Download min/max log?"));
  if (ok && AreaExists(layout.snapshotStart, layout.snapshotLength))
    snapshotFile = AskForArea(program, path, QStringLiteral("_snapshot"), QStringLiteral("snapshot"),
                              QStringLiteral("Download snapshot log?"));
  QString created;
  const auto area = [&](const QString& name, const QString& file) {
    // A failed area sets ok false, and the areas after it are skipped.
    ok = DownloadArea(program, log, name, file);
    if (!ok) return;
    created += kNewLine + file;
    program.trail.File(file);
    if (written) written->append(file);
  };
  if (ok && !(layout.logStart == kNoLogArea && layout.logLength == kNoLogArea)) area(QStringLiteral("Log"), path);
  if (ok && !minMaxFile.isEmpty()) area(QStringLiteral("MinMax"), minMaxFile);
  if (ok && !snapshotFile.isEmpty()) area(QStringLiteral("Nanny"), snapshotFile);
  // A stop that came after the last block holds back no packet that follows.
  transfer.jobControl->Finish();
  program.ui.CloseProgressWindow();
  // Clearing is offered only when every area succeeded, at least one file was written and the
  // format version is above 3.
  if (created.isEmpty() || !ok || layout.formatVersion <= 3) return ok;
  const int answer = SafeMsgBox(
      program,
      QStringLiteral("Log file(s) created: ") + kNewLine + created + kNewLine + kNewLine +
          QStringLiteral("Do you want to clear the instrument's copy of the primary log file?") + kNewLine +
          QStringLiteral("(min/max and snapshot logs will not be cleared)") + kNewLine + kNewLine +
          QStringLiteral("(Clearing data may help reduce the time required for your next download)"),
      Mb::YesNo | Mb::DefaultButton2, QStringLiteral("Clear instrument data?"));
  if (answer != MbAnswer::Yes) {
    program.Log(QStringLiteral("User chose not to clear the instrument's log"));
    return ok;
  }
  program.Log(QStringLiteral("User chose to clear the instrument's log"));
  // Said only when the instrument took the write: a log that is still there
  // must not be reported as gone.
  if (ClearPrimaryLog(program, log)) {
    SafeMsgBox(program, QStringLiteral("Instrument log cleared"), Mb::Ok, QStringLiteral("Instrument log cleared "));
  } else {
    SafeMsgBox(program,
               QStringLiteral("The instrument did not accept the write that clears its log; the log is still on the "
                              "instrument.") +
                   kNewLine + QStringLiteral("The downloaded files are complete."),
               Mb::IconError, QStringLiteral("Instrument log not cleared"));
  }
  return ok;
}

bool RetrieveLoggedData(Program& program, const QString& file, QStringList* written) {
  // Every path after a successful connect ends in the Disconnect below.
  if (!Connect(program, {.newConnection = true, .reporting = true})) return false;
  LogDownload log;
  bool ok = false;
  if (FindLogSection(program, log) && LogFormatSupported(program, log.layout.formatVersion)) {
    // The target device index is clamped into the device array before its product and serial name
    // the file.
    const BusDevice& device = program.link.qbxDevices[std::clamp(program.link.targetQbxIndex, 0, kMaxBusDevices - 1)];
    const QString path =
        !file.isEmpty() ? file
                        : ShowSaveDialog(program.ui, program.settings.datalogFolder, kCsvFileFilter,
                                         DefaultDatalogName(device.productType, device.serialNumber, QDate::currentDate()));
    if (path.isEmpty()) {
      program.Log(QStringLiteral("User chose \"cancel\" when asked to choose a file name for the data log"));
    } else if (ConfirmOverwrite(program, path) && DownloadLogs(program, log, path, written)) {
      SafeMsgBox(program, QStringLiteral("Datalog(s) downloaded successfully."), Mb::Ok,
                 QStringLiteral("Datalog(s) downloaded successfully."));
      // The plot shows the primary log's file.
      program.ui.ShowLogPlot(path);
      ok = true;
    }
  }
  Disconnect(program, true, false);
  return ok;
}

}  // namespace orvane
