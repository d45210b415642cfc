// The upload plan "UpdateBatch" and its programming: the plan written from
// the marked blocks (after the writes of a loader update and their reset),
// the upload state file that makes an interrupted upload repeatable, and the
// loop that sends the plan block by block.
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "history/UploadMarks.h"
#include "link/HexText.h"
#include "link/Packet.h"
#include "link/PortControl.h"
#include "link/Requests.h"
#include "link/SafeMsgBox.h"
#include "platform/AtomicFile.h"
#include "shell/Catalogue.h"
#include "shell/Program.h"
#include "transfer/PackageFile.h"
#include "transfer/UploadSummary.h"
#include "transfer/UploadWork.h"

namespace orvane {

namespace {

// A first sector whose last block needed a repetition is written again from
// its start; a line that keeps failing there is treated as lost.
constexpr int kMaxFirstSectorRewrites = 3;
constexpr int kBlockHexDigits = 2 * kBlockBytes;

const QByteArray kEotLine = "EOT";
const QString kStartOfLpcData = QStringLiteral("StartOfLPCData");
const QString kLastBlockOfFirstSector = QStringLiteral("LastBlockOfFirstLPCSector");
const QString kReadLastBlock = QStringLiteral("ReadLastBlock");
const QString kMsgBox = QStringLiteral("MSGBOX");

int ChipsOfPort(const LinkState& link) { return std::clamp(link.chipCount, 0, kMaxChips); }

QString PlanPath(const Program& program) {
  return program.dataFolder + QStringLiteral("UpdateBatch") + QString::number(program.log.InstanceSlot()) +
         QStringLiteral(".txt");
}

struct Plan {
  std::vector<PlanItem> items;
  int writes = 0;
};

// Reads and checks a whole plan before anything of it is sent: every command
// complete, chips present, blocks on the chip, 64 bytes of data each, the
// first-sector markers paired, and as many writes as were recorded. Nothing
// with the reason otherwise.
std::optional<Plan> ReadPlan(const Program& program, const QString& path, int expectedWrites, QString& reason) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    reason = QStringLiteral("cannot be read: ") + file.errorString();
    return std::nullopt;
  }
  PackageLineReader reader(file.readAll());
  const LinkState& link = program.link;
  Plan plan;
  int openSector = -1;  // chip whose first sector has begun
  bool lastBlockPending = false;
  auto number = [](const QString& text, int& value) {
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
  };
  auto fail = [&reason](const QString& why) {
    reason = why;
    return std::nullopt;
  };
  while (!reader.AtEnd()) {
    const QString line = reader.ReadPackageLine();
    int chip = 0;
    if (!number(line, chip)) {
      PlanItem marker;
      if (line == kMsgBox) {
        marker.kind = PlanItem::Kind::MsgBox;
      } else if (line.startsWith(kReadLastBlock)) {
        marker.kind = PlanItem::Kind::ReadLastBlock;
      } else if (line.startsWith(kStartOfLpcData) && number(line.mid(kStartOfLpcData.size()), marker.chip) &&
                 marker.chip >= 0 && marker.chip < kMaxChips) {
        marker.kind = PlanItem::Kind::StartOfLpcData;
        openSector = marker.chip;
      } else if (line.startsWith(kLastBlockOfFirstSector) &&
                 number(line.mid(kLastBlockOfFirstSector.size()), marker.chip)) {
        if (marker.chip != openSector) return fail(QStringLiteral("has \"") + line + QStringLiteral("\" without its start"));
        marker.kind = PlanItem::Kind::LastBlockOfFirstSector;
        lastBlockPending = true;
      } else {
        continue;  // text without a meaning for programming
      }
      plan.items.push_back(marker);
      continue;
    }
    if (chip < 1 || chip > kMaxChips)
      return fail(QStringLiteral("names chip ") + line + QStringLiteral(", which no instrument has"));
    if (reader.AtEnd()) return fail(QStringLiteral("ends in the middle of a command"));
    const QString second = reader.ReadPackageLine();
    PlanItem item;
    item.chip = chip - 1;
    // A reset names the chip of the package's last record, which may be one
    // this instrument lacks; only writes need a chip that is there.
    if (second.toLatin1() == kEotLine) {
      item.kind = PlanItem::Kind::Reset;
      if (reader.AtEnd() || !number(reader.ReadPackageLine(), item.delayMs) || item.delayMs < 0 ||
          item.delayMs > kLoaderUpdateResetMs)
        return fail(QStringLiteral("has a reset without a valid delay"));
      plan.items.push_back(item);
      continue;
    }
    if (chip > ChipsOfPort(link) || !link.chips[chip - 1].present)
      return fail(QStringLiteral("names chip ") + line + QStringLiteral(", which this instrument does not have"));
    if (!number(second, item.block) || item.block < 0 || item.block >= link.chips[chip - 1].blockCount)
      return fail(QStringLiteral("names block ") + second + QStringLiteral(" of chip ") + line +
                  QStringLiteral(", which is not on the chip"));
    const QByteArray hex = reader.AtEnd() ? QByteArray() : reader.ReadPackageLine().toLatin1();
    if (hex.size() != kBlockHexDigits || !std::all_of(hex.begin(), hex.end(), IsHexDigit))
      return fail(QStringLiteral("has no 128 hex digits for block ") + second + QStringLiteral(" of chip ") + line);
    if (lastBlockPending && item.chip != openSector)
      return fail(QStringLiteral("marks the last block of a first sector on another chip"));
    lastBlockPending = false;
    item.hex = hex;
    plan.items.push_back(item);
    ++plan.writes;
  }
  if (lastBlockPending) return fail(QStringLiteral("ends after a first-sector marker"));
  if (plan.writes != expectedWrites)
    return fail(QStringLiteral("holds %1 writes instead of the %2 recorded").arg(plan.writes).arg(expectedWrites));
  return plan;
}

// The plan's text; steps counts the writes. The loader update's writes carry
// their numbers as plain decimal text, the planner's as printed numbers.
QByteArray PlanText(const std::vector<PlanItem>& items, int& steps) {
  QByteArray text;
  auto line = [&text](const QByteArray& l) { text += l + "\r\n"; };
  steps = 0;
  for (const PlanItem& item : items) {
    switch (item.kind) {
      case PlanItem::Kind::Write:
        line(item.loadWith ? QByteArray::number(item.chip + 1) : PrintedNumber(item.chip + 1));
        line(item.loadWith ? QByteArray::number(item.block) : PrintedNumber(item.block));
        line(item.hex);
        ++steps;
        break;
      case PlanItem::Kind::Reset:
        line(PrintedNumber(item.chip + 1));
        line(kEotLine);
        line(QByteArray::number(item.delayMs));
        break;
      case PlanItem::Kind::StartOfLpcData: line(kStartOfLpcData.toLatin1() + QByteArray::number(item.chip)); break;
      case PlanItem::Kind::LastBlockOfFirstSector:
        line(kLastBlockOfFirstSector.toLatin1() + QByteArray::number(item.chip));
        break;
      case PlanItem::Kind::ReadLastBlock: line(kReadLastBlock.toLatin1()); break;
      case PlanItem::Kind::MsgBox: line(kMsgBox.toLatin1()); break;
    }
  }
  return text;
}

// The plan and the state file, both on disk before the first block is sent.
// False when the job stopped (nothing sent).
bool WritePlan(Program& program, UploadWork& work, const QString& path, int& steps) {
  const QByteArray text = PlanText(PlanItems(program, work), steps);
  // Every marked block is in the plan now.
  LinkState& link = program.link;
  for (int c = 0; c < ChipsOfPort(link); ++c) {
    ChipImage& chip = link.chips[c];
    for (int b = 0; chip.present && b < chip.blockCount; ++b) chip.blocks[b].marked = false;
  }
  if (!work.loadWith.empty()) ShowResetNotice(program);
  QString error;
  if (!WriteFileAtomically(path, text, &error)) {
    StopTransferJob(program, QStringLiteral("Error writing upload plan ") + path + QStringLiteral(": ") + error);
    return false;
  }
  const BusDevice& target = link.qbxDevices[link.targetQbxIndex];
  const BusDevice& local = link.qbxDevices[0];
  const UploadState state{steps, target.productType, target.serialNumber, local.productType, local.serialNumber, path};
  if (!WriteUploadState(program, state, &error)) {
    StopTransferJob(program, QStringLiteral("Error writing upload state file ") + UploadStatePath(program) +
                                 QStringLiteral(": ") + error);
    return false;
  }
  return true;
}

// A shop's shared service history notes the start of the programming and its
// end, so that another workstation meeting the instrument half-written can
// say where to continue it. A database that cannot be reached does not stop
// the upload.
void NoteUpload(Program& program, bool started) {
  const HistoryPlace place = HistoryPlaceOf(program);
  if (!place.shared) return;
  const BusDevice& target = program.link.qbxDevices[program.link.targetQbxIndex];
  QString error;
  const bool noted =
      started ? NoteUploadStarted(place,
                                  {.productType = target.productType,
                                   .serial = target.serialNumber,
                                   .workstation = program.workstation,
                                   .firmware = QFileInfo(program.transfer.job.in.newUploadFileName).fileName(),
                                   .started = QDateTime::currentDateTime()},
                                  &error)
              : NoteUploadEnded(place, target.productType, target.serialNumber, program.workstation, &error);
  if (!noted)
    program.Log(QStringLiteral("Service history: the upload's ") +
                (started ? QStringLiteral("start") : QStringLiteral("end")) + QStringLiteral(" was not noted: ") + error);
}

// Every packet was answered, but the chip kept needing a repetition of the
// block whose write may meet the sector's erase: say so, not that the line
// was lost.
void GiveUpFirstSector(Program& program, int chip, int writes) {
  program.Log(QStringLiteral("First sector of chip #%1 written %2 times, its last block repeated each time")
                  .arg(chip + 1)
                  .arg(writes));
  EndUnfinished(program, QStringLiteral("Error!!! The first sector of chip #%1 of the %2 could not be written: the "
                                        "write of its last block had to be repeated each of the %3 times the sector "
                                        "was written.")
                                 .arg(chip + 1)
                                 .arg(ProductName(program.link.learned.instrumentProductType))
                                 .arg(writes) +
                             kNewLine + kNewLine +
                             QStringLiteral("The upload is unfinished. It will be offered to continue at the next "
                                            "connection."));
}

// Sends the plan. True when its last block was acknowledged; otherwise the
// job has ended through the lost-connection path.
bool SendPlan(Program& program, const Plan& plan, int steps) {
  LinkState& link = program.link;
  // The re-reads and resets of the plan go out from the block last written,
  // with what it left in the bytes they do not define.
  PacketRequest request = NextRequest(link);
  ExpectNoReply(request);
  std::array<bool, kMaxChips> touched{};
  std::map<int, size_t> sectorStart;  // chip -> index of its "StartOfLPCData"
  int k = 0;
  int savedK = 0;
  bool lastBlockPending = false;
  int markerChip = 0;
  FirstSectorRewrites rewrites;
  for (size_t i = 0; i < plan.items.size(); ++i) {
    const PlanItem& item = plan.items[i];
    switch (item.kind) {
      case PlanItem::Kind::MsgBox:
        SafeMsgBox(program, QStringLiteral("Warning: Buggy firmware detected. Please investigate, then click OK when finished."),
                   Mb::Ok, QStringLiteral("Buggy firmware detected"));
        continue;
      case PlanItem::Kind::StartOfLpcData:
        savedK = k;
        sectorStart[item.chip] = i;
        continue;
      case PlanItem::Kind::LastBlockOfFirstSector:
        lastBlockPending = true;
        markerChip = item.chip;
        continue;
      case PlanItem::Kind::ReadLastBlock: {
        program.Log(
            QStringLiteral("Re-reading last written block on chip #%1 on port #1").arg(request.bytes[kChipOffset] + 1));
        CountRetries(program, SendPacket(program, ReadBackRequest(request)).failedAttempts);
        continue;
      }
      case PlanItem::Kind::Reset: {
        touched[item.chip] = true;
        ShowStatus(program, QStringLiteral("Resetting Instrument . . . "), false);
        for (int c = ChipsOfPort(link) - 1; c >= 0; --c) {
          // A chip that is not there cannot be reset; asking it would only
          // cost the retries of a packet nobody answers.
          if (!touched[c] || !link.chips[c].present) continue;
          program.Log(QStringLiteral("Sending EOT to chip #%1 on port #1").arg(c + 1));
          CountRetries(program, SendPacket(program, EotRequest(request, c)).failedAttempts);
        }
        WaitMs(program, item.delayMs);
        continue;
      }
      case PlanItem::Kind::Write:
        break;
    }
    touched[item.chip] = true;
    ShowStatus(program, QStringLiteral("Programming Block #%1/%2").arg(k + 1).arg(steps), false);
    SetProgressValue(program, k + 1);
    const PacketResult sent = WriteBlock(program, request, item.chip, item.block, HexToBytes(item.hex));
    if (!sent.ok) {
      LoseConnection(program);
      return false;
    }
    if (lastBlockPending && sent.failedAttempts >= 1 && sectorStart.count(markerChip)) {
      if (!rewrites.Again(program, markerChip)) return false;
      i = sectorStart[markerChip];
      k = savedK;
      lastBlockPending = false;
      continue;
    }
    ++k;
    lastBlockPending = false;
  }
  return true;
}

}  // namespace

std::vector<PlanItem> PlanItems(const Program& program, const UploadWork& work) {
  std::vector<PlanItem> items;
  using Kind = PlanItem::Kind;
  if (!work.loadWith.empty()) {
    for (const PlanWrite& w : work.loadWith)
      items.push_back({.kind = Kind::Write, .chip = w.chip, .block = w.block, .hex = w.hex, .loadWith = true});
    items.push_back({.kind = Kind::Reset, .chip = work.lastWhichChip - 1, .delayMs = kLoaderUpdateResetMs});
  }
  const LinkState& link = program.link;
  for (int c = 0; c < ChipsOfPort(link); ++c) {
    const ChipImage& chip = link.chips[c];
    if (!chip.present) continue;
    const bool firstSector = chip.variableBlocks && !chip.blockSizes.isEmpty() && chip.blockSizes.front().flag;
    const int lastOfFirstSector = firstSector ? chip.blockSizes.front().bytes / kBlockBytes - 1 : -1;
    if (firstSector) items.push_back({.kind = Kind::StartOfLpcData, .chip = c});
    for (int b = 0; b < chip.blockCount; ++b) {
      if (b == lastOfFirstSector) items.push_back({.kind = Kind::LastBlockOfFirstSector, .chip = c});
      const CachedBlock& block = chip.blocks[b];
      if (!block.marked) continue;
      items.push_back({.kind = Kind::Write, .chip = c, .block = b,
                       .hex = BytesToHex(QByteArray(reinterpret_cast<const char*>(block.data.data()), kBlockBytes))});
    }
    items.push_back({.kind = Kind::ReadLastBlock, .chip = c});
  }
  return items;
}

PacketResult WriteBlock(Program& program, PacketRequest& request, int chip, int block, const QByteArray& bytes,
                        const QString& logTail) {
  request = WriteBlockRequest(request, chip, block, bytes);
  program.Log(QStringLiteral("Writing block #%1 on chip #%2").arg(block).arg(chip + 1) + logTail);
  const PacketResult sent = SendPacket(program, request);
  CountRetries(program, sent.failedAttempts);
  return sent;
}

bool FirstSectorRewrites::Again(Program& program, int chip) {
  if (++count_[chip] > kMaxFirstSectorRewrites) {
    GiveUpFirstSector(program, chip, count_[chip]);
    return false;
  }
  program.Log(QStringLiteral("Writing the first sector of chip #%1 again").arg(chip + 1));
  return true;
}

void EndUnfinished(Program& program, const QString& text) {
  AbortOperation(program, text);
  CancelConnection(program);
}

void LoseConnection(Program& program) {
  const LinkState& link = program.link;
  const bool datamapRead = std::any_of(link.chips.begin(), link.chips.end(),
                                       [](const ChipImage& chip) { return chip.present && !chip.sections.isEmpty(); });
  EndUnfinished(program, datamapRead && program.transfer.job.in.resumeUpload
                             ? QStringLiteral("Error!!! Connection with instrument has been lost.")
                             : QStringLiteral("Error!!! Connection with ") +
                                   ProductName(link.learned.instrumentProductType) + QStringLiteral(" has been lost."));
}

void ShowResetNotice(Program& program) {
  if (program.transfer.resetNoticeShown) return;
  program.transfer.resetNoticeShown = true;
  SafeMsgBox(program,
             QStringLiteral("During this update, your instrument will be reset one or more times.") + kNewLine +
                 QStringLiteral("While resetting, the instrument will display its run-time screen for ") + kNewLine +
                 QStringLiteral("about 10 seconds. During this time it may display an error message.") + kNewLine +
                 kNewLine + QStringLiteral("Do not remove power, disconnect your instrument from the PC, or ") +
                 kNewLine + QStringLiteral("otherwise disturb the update until the Support Program reports that ") +
                 kNewLine + QStringLiteral("the upload has successfully completed."),
             Mb::Ok, QStringLiteral("Instrument will be reset"));
}

void ProgramUpload(Program& program, UploadWork& work) {
  TransferState& transfer = program.transfer;
  const bool resume = transfer.job.in.resumeUpload;
  QString path = PlanPath(program);
  // A continued upload is recorded where it ran, on whichever port that was.
  QString stateFile = UploadStatePath(program);
  int steps = 0;
  // The hand-over: a stop taken until now ends the job before the plan is
  // recorded and before one block is written; from here on the upload goes
  // on to its end and a stop is refused.
  if (!transfer.jobControl->StartProgramming()) {
    program.Log(QStringLiteral("Job stopped before programming; nothing was written"));
    StopTransferJob(program, QStringLiteral("Upload Canceled"), AbortKind::Canceled);
    return;
  }
  if (resume) {
    steps = transfer.job.in.resumeCount;
    const BusDevice& target = program.link.qbxDevices[program.link.targetQbxIndex];
    const std::optional<UploadState> state = FindUnfinishedUpload(program, target.productType, target.serialNumber);
    if (state) stateFile = state->file;
    if (state && !state->planPath.isEmpty()) path = state->planPath;
  } else if (!WritePlan(program, work, path, steps)) {
    return;
  }
  // Checked before anything is sent: a plan left by another upload, cut
  // short or edited by hand is not programmed.
  auto readPlan = [&]() -> std::optional<Plan> {
    QString reason;
    std::optional<Plan> plan = ReadPlan(program, path, steps, reason);
    if (plan) return plan;
    program.Log(QStringLiteral("Upload plan ") + path + QStringLiteral(" refused: ") + reason);
    // Nothing of a new plan has been written: no upload is left unfinished.
    if (!resume) ClearUploadState(stateFile);
    StopTransferJob(program, (resume ? QStringLiteral("Cannot continue the last upload: its plan \"")
                                     : QStringLiteral("Cannot upload: the plan \"")) +
                                 path + QStringLiteral("\" ") + reason + QStringLiteral(". Nothing was written."));
    return std::nullopt;
  };
  std::optional<Plan> plan = readPlan();
  if (!plan) return;

  ShowStatus(program, QStringLiteral("Uploading . . . "), false);
  program.ui.DisableProgressWindow();
  if (program.settings.powerUserDev) {
    SafeMsgBox(program,
               QStringLiteral("File \"") + path + QStringLiteral("\" has been prepared.") + kNewLine + kNewLine +
                   QStringLiteral("Click \"ok\" to start the upload.") + kNewLine + kNewLine +
                   QStringLiteral("(This message is only displayed if power-user mode is enabled)"),
               Mb::Ok, QStringLiteral("File ready for upload"));
    plan = readPlan();
    if (!plan) return;
  }
  // A continued upload was noted when it began.
  if (!resume) NoteUpload(program, true);
  // With verification the bar and the time left cover the reads too, each
  // weighed as the line bytes it takes against a write.
  const bool verify = transfer.job.in.verifyAfterWrite;
  std::vector<WrittenBlock> written;
  if (verify) {
    bool lastBlockPending = false;
    for (const PlanItem& item : plan->items) {
      if (item.kind == PlanItem::Kind::LastBlockOfFirstSector) lastBlockPending = true;
      if (item.kind != PlanItem::Kind::Write) continue;
      written.push_back({item.chip, item.block, HexToBytes(item.hex), lastBlockPending});
      lastBlockPending = false;
    }
    SetProgressPhases(program, {{QStringLiteral("Writing"), std::max(steps, 1), BlockWriteLineBytes()},
                                {QStringLiteral("Verifying"), BlocksToVerify(written), BlockReadLineBytes()}});
  } else {
    SetProgressRange(program, 0, steps > 0 ? steps : 1);
  }
  if (!SendPlan(program, *plan, steps)) return;
  if (verify && !VerifyWrittenBlocks(program, written)) return;

  QString error;
  if (!ClearUploadState(stateFile, &error)) {
    AbortOperation(program, QStringLiteral("Every block was written, but the upload state file ") + stateFile +
                                QStringLiteral(" could not be updated: ") + error);
    return;
  }
  NoteUpload(program, false);
  ShowStatus(program, QStringLiteral("Upload Complete."), false);
  EndTransferJob(program);
}

}  // namespace orvane
