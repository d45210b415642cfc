#include "link/Packet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "link/BusAccess.h"
#include "link/Connection.h"
#include "link/Crc16.h"
#include "link/HexText.h"
#include "link/PortControl.h"
#include "link/Receiver.h"
#include "link/Requests.h"
#include "link/SafeMsgBox.h"
#include "shell/Catalogue.h"
#include "shell/Program.h"

namespace orvane {

namespace {

constexpr int kClosePortRetries = 10;
// The last of the attempts, counted from 0; the magnetometer's recovery
// steps in on it and counts its status down towards it.
constexpr int kLastAttempt = kMaxPacketAttempts - 1;
// After a failed attempt the pause grows by a step per failure up to a limit.
constexpr int kRetryPauseStepMs = 100;
constexpr int kLongestRetryPauseMs = 500;
constexpr int kCancelPauseMs = 100;
constexpr int kBusConfiguringPollMs = 100;
// Old firmware needs a moment before chip 2 of a five-chip unit takes a query.
constexpr int kOldChip2QueryPauseMs = 600;
constexpr int kEdcReadBackPauseMs = 25;
constexpr int kEdcMasterRestartMs = 1000;
constexpr int kEdcMasterSettleMs = 50;
// Ending the loader: the other chips restart before chip 1 is told to; a
// final disconnection resets the port and gives the instrument time to start.
constexpr int kBeforeChip1EotMs = 500;
constexpr int kPortResetPauseMs = 500;
constexpr int kInstrumentStartMs = 2000;

// What the answer showed wrong comes first; then the silence, then the
// reply packet that did not come.
PacketCause CauseOfFailure(const LinkState& link, const PacketRequest& request, bool configuringTooLong) {
  if (link.packetError != PacketCause::None) return link.packetError;
  if (link.packetTimedOut) return PacketCause::TimedOut;
  if (request.awaitingBlock) return PacketCause::NoBlock;
  if (request.awaitingChipInfo) return PacketCause::NoChipInfo;
  if (configuringTooLong) return PacketCause::BusConfiguring;
  return PacketCause::NoBusInfo;
}

int RetryPauseMs(int failedAttempts) { return std::min(failedAttempts * kRetryPauseStepMs, kLongestRetryPauseMs); }

void PacketTimeoutMessage(Program& program) {
  if (program.settings.hideNonFatalErrors) return;
  program.ui.MessageBox(QStringLiteral("Loader packet timeout. Click OK to retry . . . "), Mb::IconError,
                        QStringLiteral("Loader Packet Timeout"));
}

// What an upload cut off here leaves to the next connection, which finds it
// in the upload state file; empty when no upload is unfinished.
QString UnfinishedUploadNote(const Program& program) {
  const BusDevice& target = program.link.qbxDevices[program.link.targetQbxIndex];
  const std::optional<UploadState> state = FindUnfinishedUpload(program, target.productType, target.serialNumber);
  if (!state) return {};
  return QStringLiteral("The upload to ") + ProductName(state->deviceType) + QStringLiteral(" serial number ") +
         QString::number(state->deviceSerial) + QStringLiteral(" is unfinished. Leave the instrument powered on.") +
         kNewLine + QStringLiteral("The next upload to it, on any serial port, will offer to continue that upload ") +
         QStringLiteral("(\"Continue last upload?\").");
}

// The port is gone for good: say so (and what becomes of an upload cut off),
// keep the log as an aborted operation's and name the partial backup that
// stays behind; the front end ends the process.
[[noreturn]] void EndProgram(Program& program, const QString& logLine, const QString& message) {
  program.Log(PortPrefix() + logLine);
  if (!program.transfer.partialBackup.isEmpty())
    program.Log(QStringLiteral("Partial backup file left behind: ") + program.transfer.partialBackup);
  const QString unfinished = UnfinishedUploadNote(program);
  if (!unfinished.isEmpty()) program.Log(unfinished);
  SafeMsgBox(program, unfinished.isEmpty() ? message : message + kNewLine + kNewLine + unfinished, Mb::IconError,
             QStringLiteral("Fatal Error"));
  program.log.ArchiveAbortedUpload();
  program.fatalEnd();
  std::abort();  // a front end that came back has left nothing to go on with
}

// The progress window's speed line would go on promising a time left while
// the port is reset; it tells of the retry instead until blocks move again,
// counting retries as the status line beside it does.
void ShowRetryOnProgressLine(Program& program, int failedAttempts) {
  if (!program.transfer.statusLineActive) return;
  program.ui.SetProgressRate(failedAttempts < kMaxPacketAttempts
                                 ? QStringLiteral("Retrying . . . (%1 of %2)").arg(failedAttempts).arg(kMaxPacketAttempts - 1)
                                 : QStringLiteral("No answer after %1 attempts").arg(kMaxPacketAttempts));
}

void SwitchBusContext(Program& program) {
  LinkState& link = program.link;
  program.Log(QStringLiteral("QBX Context switch from QBX #%1 chip #%2 to QBX #%3 chip #%4")
                  .arg(link.lastQbxIndex)
                  .arg(link.lastQbxChip)
                  .arg(link.targetQbxIndex)
                  .arg(link.Current().bytes[1]));
  link.lastQbxChip = link.Current().bytes[1];
  link.lastQbxIndex = link.targetQbxIndex;
  SendPacket(program, SwitchRequest(NextRequest(link), link.qbxMasterChip, link.lastQbxIndex, link.lastQbxChip),
             {.noBusSwitch = true});
}

// Errors on the magnetometer's chip are often its master chip timing out:
// a write is checked by reading it back, other packets reset the master once.
void RecoverEdc(Program& program, int& attempt, bool quiet, bool& retryNoteShown) {
  LinkState& link = program.link;
  const int edc = EdcChip(program.currentProductType);
  const int master = EdcMasterChip(program.currentProductType);
  const PacketRequest& failing = link.Current();
  // The packets of the recovery have their own answers; the attempt keeps
  // the fault its answer showed unless the recovery finds the write done.
  const PacketCause cause = link.packetError;
  const QString errorCode = link.errorCode;
  auto keepFault = [&] {
    link.packetError = cause;
    link.errorCode = errorCode;
  };
  if (failing.bytes[kChipOffset] == edc) {
    if (failing.bytes[kKindOffset] == kWritePacket) {
      if (attempt == kLastAttempt || link.edcVerifyWrites) {
        WaitMs(program, kEdcReadBackPauseMs);
        program.Log(PortPrefix() + QStringLiteral(" Reading EDC block to see if write was successful"));
        const PacketResult read = SendPacket(program, ReadBackRequest(NextRequest(link)), {.quiet = true});
        if (!read.ok) {
          keepFault();
          attempt = kLastAttempt;
        } else {
          link.packetError = PacketCause::None;
          if (!std::equal(read.blockData.begin(), read.blockData.end(), failing.bytes.begin() + kBlockDataOffset)) {
            program.Log(PortPrefix() + QStringLiteral(" EDC block did not match - this was not just a PSoC3 timeout"));
            keepFault();
          } else {
            attempt = 0;
            link.edcVerifyWrites = true;
          }
        }
      } else {
        ShowStatus(program, QStringLiteral("Testing EDC Write Speed (%1)").arg(kLastAttempt - attempt), false);
        retryNoteShown = true;
      }
    } else if (!link.edcMasterReset) {
      if (attempt == kLastAttempt) {
        program.Log(PortPrefix() + QStringLiteral(" PSoC3 may need to be reset. Resetting PSoC3"));
        // The reset goes out with the reply flags of the packet that failed,
        // the read after it with the reset's bytes and no reply flags.
        const PacketRequest reset = EotRequest(failing, master);
        link.resettingChip = true;
        SendPacket(program, reset, {.quiet = true});
        link.resettingChip = false;
        WaitMs(program, kEdcMasterRestartMs);
        // Block 0 is asked for only to see the master answer again: its
        // contents are not waited for.
        PacketRequest read = ReadBlockRequest(reset, master, 0);
        ExpectNoReply(read);
        std::fill(read.bytes.begin() + kBlockOffset + 2, read.bytes.begin() + kPacketContentBytes, '*');
        if (SendPacket(program, read, {.quiet = true}).ok) {
          program.Log(QStringLiteral("Successful reset of EDC master"));
          attempt = 0;
        } else {
          program.Log(QStringLiteral("Reset of EDC master failed"));
        }
        WaitMs(program, kEdcMasterSettleMs);
        keepFault();
        link.edcMasterReset = true;
      }
      if (attempt < kLastAttempt) {
        ShowStatus(program, QStringLiteral("Testing EDC Master (%1)").arg(kLastAttempt - attempt), false);
        retryNoteShown = true;
      }
    }
  } else if (failing.bytes[kChipOffset] == master && quiet) {
    // The master's reset (an EOT) counts down over two rounds of attempts.
    const int countdown = failing.bytes[kKindOffset] == kEot ? 2 * kLastAttempt : kLastAttempt;
    ShowStatus(program, QStringLiteral("Restarting EDC Master (%1)").arg(countdown - attempt), false);
  }
}

void ResetPortAfterFailure(Program& program, int& attempt, bool quiet, bool retryNoteShown) {
  LinkState& link = program.link;
  ShowRetryOnProgressLine(program, attempt + 1);
  program.Log(PortPrefix() + QStringLiteral(" Closing comm port"));
  if (!ClosePortWithRetries(program, kClosePortRetries))
    EndProgram(program, QStringLiteral(" Could not close comm port. Ending program . . . "),
               QStringLiteral("Fatal Error: Could not close comm port. Please check serial port hardware and try "
                              "again."));
  program.Log(PortPrefix() + QStringLiteral(" Pause %1 ms before reopening comm port").arg(RetryPauseMs(attempt)));
  WaitMs(program, RetryPauseMs(attempt));
  program.Log(PortPrefix() + QStringLiteral(" Reopening comm port"));
  if (!OpenPortWithRetries(program, kClosePortRetries))
    EndProgram(program, QStringLiteral(" Could not reopen comm port. Ending program . . . "),
               QStringLiteral("Fatal Error: Closed comm port could not be reopened. Please check serial port hardware "
                              "and try again."));
  program.Log(PortPrefix() + QStringLiteral(" Sending Cancel"));
  WaitMs(program, kCancelPauseMs);
  SendControlCode(program, kCan);
  link.rxCount = 0;
  ++attempt;
  WaitMs(program, RetryPauseMs(attempt));
  if (!quiet && !retryNoteShown) {
    program.Log(PortPrefix() + QStringLiteral(": error! Retrying . . . (%1)").arg(attempt));
    PacketTimeoutMessage(program);
    const PacketRequest& request = link.Current();
    if (request.bytes[kKindOffset] == kEot && link.resettingChip)
      ShowStatus(program, QStringLiteral("Resetting chip #%1 (%2)").arg(request.bytes[kChipOffset] + 1).arg(attempt),
                 false);
    else
      ShowStatus(program, QStringLiteral("Error! Retrying . . . (%1)").arg(attempt), false);
  }
}

// The bytes the answer is still expected to bring: the rest of a packet
// under way with the ACK behind it (an error packet has none), else a control
// code with its escape or the first two bytes of a packet. What the port may
// sleep through before it looks; a NAK is never kept waiting by it.
qsizetype BytesExpected(const LinkState& link) {
  if (link.escapePending) return 1;
  if (link.rxCount > 0)
    return kPacketBytes - link.rxCount + (link.rxBuffer[kKindOffset] == kErrorPacket ? 0 : 2);
  return 2;
}

}  // namespace

void AwaitAcknowledgement(Program& program) {
  LinkState& link = program.link;
  const int64_t deadline = program.clock.MonotonicMs() + kAckTimeoutMs;
  while (link.awaitingAck) {
    const int64_t left = deadline - program.clock.MonotonicMs();
    if (left <= 0) {
      link.packetTimedOut = true;
      link.awaitingAck = false;
      break;
    }
    ServeReceivedBytes(program, static_cast<int>(left), BytesExpected(link));
  }
}

void SendByteEscaped(Program& program, uint8_t byte) {
  RawByteOutput(program, byte);
  if (byte == kEsc) RawByteOutput(program, byte);
  program.link.txCrc = Crc16Step(program.link.txCrc, byte);
}

PacketRequest NextRequest(const LinkState& link) { return link.Current(); }

PacketResult SendPacket(Program& program, const PacketRequest& request, SendFlags flags) {
  LinkState& link = program.link;
  // The one place a stop is acted on: a stopped job sends nothing more, and
  // the loop that asked takes the cause as the stop. The packets of the way
  // out (the instrument let go) come after the job has ended and go out.
  if (program.transfer.jobControl->Canceled()) {
    program.Log(QStringLiteral("Packet not sent: the job was stopped"));
    link.packetOk = false;
    return {.cause = PacketCause::Canceled};
  }
  const int64_t t0 = program.clock.MonotonicMs();
  PacketRequest mine = request;
  PacketRequest* const outer = link.exchange;  // the exchange this one runs inside, if any
  link.exchange = &mine;
  bool ok = false;
  PacketCause cause = PacketCause::None;
  QString errorCode;
  program.Log(QStringLiteral("SendPacket on port #1"));
  int attempt = 0;
  bool retryNoteShown = false;
  const int abortsBefore = link.abortCount;
  for (;;) {
    // An abort in the middle of this exchange (a chip answering in another
    // chip's place) ends it: its answer no longer matters.
    const bool abortedMeanwhile = link.abortCount != abortsBefore;
    // So does a stop taken while it is tried again: the retries of a packet
    // nothing answers (a search over silent ports) take many seconds.
    const bool stoppedMeanwhile = !ok && attempt > 0 && program.transfer.jobControl->Canceled();
    if (stoppedMeanwhile) cause = PacketCause::Canceled;
    if (ok || attempt > kLastAttempt || abortedMeanwhile || stoppedMeanwhile) {
      mine.receiving = mine.awaitingBlock = mine.awaitingChipInfo = mine.awaitingQbxInfo = false;
      link.lastRequest = mine;
      link.exchange = outer;
      link.packetOk = ok;
      return {ok, attempt, link.blockData, cause, errorCode};
    }
    if (!flags.noBusSwitch && (link.targetQbxIndex != link.lastQbxIndex ||
                               (link.targetQbxIndex > 0 && mine.bytes[kChipOffset] != link.lastQbxChip)))
      SwitchBusContext(program);

    link.txCrc = 0;
    link.qbxConfiguring = false;
    const bool readdress = link.targetQbxIndex > 0 && !flags.noBusSwitch;
    if (readdress) mine.bytes[kChipOffset] = static_cast<uint8_t>(link.qbxMasterChip);
    std::array<uint8_t, kPacketBytes> sent{};
    for (int offset = 0; offset < kPacketContentBytes; ++offset) {
      SendByteEscaped(program, mine.bytes[offset]);
      sent[offset] = mine.bytes[offset];
      if (offset == kKindOffset && mine.bytes[kKindOffset] == kQueryPacket && mine.bytes[kChipOffset] == 2 &&
          link.chipCount == 5 && link.learned.instrumentVersion.major < 3) {
        WaitMs(program, kOldChip2QueryPauseMs);
      }
    }
    if (readdress) mine.bytes[kChipOffset] = static_cast<uint8_t>(link.lastQbxChip);
    const uint16_t crc = link.txCrc;
    SendByteEscaped(program, static_cast<uint8_t>(crc >> 8));
    SendByteEscaped(program, static_cast<uint8_t>(crc & 0xFF));
    sent[70] = static_cast<uint8_t>(crc >> 8);
    sent[71] = static_cast<uint8_t>(crc & 0xFF);
    FlushOutput(program);
    program.Log(PortPrefix() + QStringLiteral(" loader packet sent: ") +
                QString::fromLatin1(BytesToHex(QByteArray(reinterpret_cast<const char*>(sent.data()), kPacketBytes))));

    link.packetTimedOut = false;
    link.packetError = PacketCause::None;
    link.awaitingAck = true;
    AwaitAcknowledgement(program);

    if (link.packetError != PacketCause::None && link.targetQbxIndex == 0 && EdcChip(program.currentProductType) >= 0)
      RecoverEdc(program, attempt, flags.quiet, retryNoteShown);

    const int64_t elapsed = program.clock.MonotonicMs() - t0;
    const bool configuringTooLong = link.qbxConfiguring && elapsed > kBusConfiguringTimeoutMs;
    const bool failed = mine.awaitingQbxInfo || configuringTooLong || link.packetError != PacketCause::None ||
                        link.packetTimedOut || mine.awaitingBlock || mine.awaitingChipInfo;
    if (!failed) {
      if (link.qbxConfiguring) {
        program.Log(PortPrefix() + QStringLiteral(": QBX Still configuring. Try again in 100 ms. Timeout in %1 ms")
                                       .arg(kBusConfiguringTimeoutMs - elapsed));
        attempt = 0;
        ShowStatus(program, QStringLiteral("Loader configuring . . ."), true);
        WaitMs(program, kBusConfiguringPollMs);
        continue;
      }
      ok = true;
      if (mine.bytes[kChipOffset] == EdcChip(program.currentProductType) && link.edcMasterReset &&
          link.targetQbxIndex == 0 && !flags.quiet)
        link.edcMasterReset = false;
      continue;
    }
    cause = CauseOfFailure(link, mine, configuringTooLong);
    errorCode = cause == PacketCause::ErrorPacket ? link.errorCode : QString();
    if (link.abortCount != abortsBefore) continue;
    const QString prefix = PortPrefix() + QStringLiteral(" transmission failed: ");
    if (link.packetTimedOut) program.Log(prefix + QStringLiteral("transmission timed out"));
    if (link.packetError != PacketCause::None) program.Log(prefix + QStringLiteral("transmission error"));
    if (mine.awaitingBlock) program.Log(prefix + QStringLiteral("no block contents packet received"));
    if (mine.awaitingChipInfo) program.Log(prefix + QStringLiteral("no chip info packet received"));
    if (configuringTooLong) program.Log(prefix + QStringLiteral("timed out waiting for QBX configuration"));
    if (mine.awaitingQbxInfo) program.Log(prefix + QStringLiteral("no QBX info packet received"));
    ResetPortAfterFailure(program, attempt, flags.quiet, retryNoteShown);
  }
}

bool SendEotToChips(Program& program) {
  LinkState& link = program.link;
  for (int i = link.chipCount - 1; i >= 1; --i) {
    if (!link.chips[i].present || !link.chips[i].needsEot) continue;
    program.Log(QStringLiteral("Sending EOT to chip #%1 on port #1").arg(i + 1));
    SendPacket(program, EotRequest(NextRequest(link), i));
  }
  WaitMs(program, kBeforeChip1EotMs);
  program.Log(QStringLiteral("Sending EOT to chip #1 on port #1"));
  return SendPacket(program, EotRequest(NextRequest(link), 0)).ok;
}

bool CloseLoaderLink(Program& program, QString& failedChips, bool final) {
  const bool ok = SendEotToChips(program);
  LinkState& link = program.link;
  if (!ok) {
    if (!failedChips.isEmpty()) failedChips += QStringLiteral(", ");
    failedChips += QLatin1Char('1');
  }
  for (ChipImage& chip : link.chips) chip.sections.clear();
  if (final) {
    ClosePort(program);
    WaitMs(program, kPortResetPauseMs);
    if (program.port && !program.port->IsOpen()) OpenPort(program, program.settings.commPortNumber);
    WaitMs(program, kInstrumentStartMs);
  }
  link.loaderMode = false;
  link.linkConnected = false;
  return ok;
}

void ShowStatus(Program& program, const QString& text, bool toMainWindow) {
  program.Log(QStringLiteral("Status: ") + text);
  if (toMainWindow)
    program.ui.SetCommStatus(text);
  else if (program.transfer.statusLineActive)
    program.ui.SetProgressStatus(QStringLiteral("Status: ") + text);
  else
    program.ui.ShowUnseenStatus(text);
}

void NonFatalError(Program& program, const QString& text) {
  if (!program.settings.hideNonFatalErrors) SafeMsgBox(program, text, Mb::IconError, QStringLiteral("Non-fatal error"));
}

PacketResult RequestBlock(Program& program, int chip, int block) {
  return SendPacket(program, ReadBlockRequest(NextRequest(program.link), chip, block));
}

QByteArray BlockDataHex(const Program& program) {
  const auto& data = program.link.blockData;
  return BytesToHex(QByteArray(reinterpret_cast<const char*>(data.data()), kBlockBytes));
}

void StoreBlock(Program& program, int chip, int block, bool mark) {
  ChipImage& image = program.link.chips[chip];
  if (block < 0 || block >= static_cast<int>(image.blocks.size())) return;
  CachedBlock& entry = image.blocks[block];
  entry.data = program.link.blockData;
  entry.loaded = true;
  if (mark) entry.marked = true;
}

}  // namespace orvane
