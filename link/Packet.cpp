#include "link/Packet.h"

#include <cstdlib>

#include "link/BusAccess.h"
#include "link/Crc16.h"
#include "link/HexText.h"
#include "link/PortControl.h"
#include "link/Receiver.h"
#include "link/SafeMsgBox.h"
#include "shell/Program.h"

namespace orvane {

namespace {

constexpr int kClosePortRetries = 10;

struct SavedExchange {
  bool awaitingBlock, awaitingChipInfo, awaitingQbxInfo, receiving;
  std::array<uint8_t, kPacketContentBytes + 1> txBuffer;
};

SavedExchange Save(const LinkState& l) {
  return {l.awaitingBlock, l.awaitingChipInfo, l.awaitingQbxInfo, l.receiving, l.txBuffer};
}

void Restore(LinkState& l, const SavedExchange& s) {
  l.awaitingBlock = s.awaitingBlock;
  l.awaitingChipInfo = s.awaitingChipInfo;
  l.awaitingQbxInfo = s.awaitingQbxInfo;
  l.receiving = s.receiving;
  l.txBuffer = s.txBuffer;
}

void PacketTimeoutMessage(Program& program) {
  if (program.settings.hideNonFatalErrors) return;
  program.ui.MessageBox(QStringLiteral("Loader packet timeout. Click OK to retry . . . "), Mb::IconError,
                        QStringLiteral("Loader Packet Timeout"));
}

[[noreturn]] void EndProgram(Program& program, const QString& logLine, const QString& message) {
  program.Log(PortPrefix() + logLine);
  SafeMsgBox(program, message, Mb::IconError, QStringLiteral("Fatal Error"));
  std::_Exit(1);
}

void PauseAfterFailure(Program& program, int attempt) { WaitMs(program, attempt < 5 ? attempt * 100 : 500); }

void SwitchBusContext(Program& program) {
  LinkState& link = program.link;
  program.Log(QStringLiteral("QBX Context switch from QBX #%1 chip #%2 to QBX #%3 chip #%4")
                  .arg(link.lastQbxIndex)
                  .arg(link.lastQbxChip)
                  .arg(link.targetQbxIndex)
                  .arg(link.txBuffer[1]));
  const SavedExchange saved = Save(link);
  link.lastQbxChip = link.txBuffer[1];
  link.lastQbxIndex = link.targetQbxIndex;
  link.txBuffer[0] = 'X';
  link.txBuffer[1] = static_cast<uint8_t>(link.qbxMasterChip);
  link.txBuffer[2] = static_cast<uint8_t>(link.lastQbxIndex);
  link.txBuffer[3] = static_cast<uint8_t>(link.lastQbxChip);
  link.awaitingBlock = link.awaitingChipInfo = link.awaitingQbxInfo = false;
  SendPacket(program, false, true);
  Restore(link, saved);
  link.packetOk = false;
}

// Errors on the magnetometer's chip are often its master chip timing out:
// a write is checked by reading it back, other packets reset the master once.
void RecoverEdc(Program& program, int& attempt, bool quiet, bool& retryNoteShown) {
  LinkState& link = program.link;
  const int edc = EdcChip(program.currentProductType);
  const int master = EdcMasterChip(program.currentProductType);
  if (link.txBuffer[1] == edc) {
    const SavedExchange saved = Save(link);
    if (link.txBuffer[0] == 'W') {
      if (attempt == 7 || link.edcVerifyWrites) {
        WaitMs(program, 25);
        program.Log(PortPrefix() + QStringLiteral(" Reading EDC block to see if write was successful"));
        link.txBuffer[0] = 'R';
        link.awaitingBlock = link.receiving = true;
        SendPacket(program, true, false);
        if (!link.packetOk) {
          link.packetError = true;
          attempt = 7;
        } else {
          link.packetError = false;
          if (!std::equal(link.blockData.begin(), link.blockData.end(), saved.txBuffer.begin() + 6)) {
            program.Log(PortPrefix() + QStringLiteral(" EDC block did not match - this was not just a PSoC3 timeout"));
            link.packetError = true;
          } else {
            attempt = 0;
            link.edcVerifyWrites = true;
          }
        }
      } else {
        ShowStatus(program, QStringLiteral("Testing EDC Write Speed (%1)").arg(7 - attempt), false);
        retryNoteShown = true;
      }
    } else if (!link.edcMasterReset) {
      if (attempt == 7) {
        program.Log(PortPrefix() + QStringLiteral(" PSoC3 may need to be reset. Resetting PSoC3"));
        link.txBuffer[0] = kEot;
        link.txBuffer[1] = static_cast<uint8_t>(master);
        link.resettingChip = true;
        SendPacket(program, true, false);
        link.resettingChip = false;
        WaitMs(program, 1000);
        link.txBuffer[0] = 'R';
        link.txBuffer[2] = link.txBuffer[3] = 0;
        std::fill(link.txBuffer.begin() + 4, link.txBuffer.begin() + kPacketContentBytes, '*');
        SendPacket(program, true, false);
        if (link.packetOk) {
          program.Log(QStringLiteral("Successful reset of EDC master"));
          attempt = 0;
        } else {
          program.Log(QStringLiteral("Reset of EDC master failed"));
        }
        WaitMs(program, 50);
        link.packetError = true;
        link.edcMasterReset = true;
      }
      if (attempt < 7) {
        ShowStatus(program, QStringLiteral("Testing EDC Master (%1)").arg(7 - attempt), false);
        retryNoteShown = true;
      }
    }
    Restore(link, saved);
    link.packetOk = false;
  } else if (link.txBuffer[1] == master && quiet) {
    ShowStatus(program, QStringLiteral("Restarting EDC Master (%1)").arg((link.txBuffer[0] == kEot ? 14 : 7) - attempt),
               false);
  }
}

void ResetPortAfterFailure(Program& program, int& attempt, bool quiet, bool retryNoteShown) {
  LinkState& link = program.link;
  program.Log(PortPrefix() + QStringLiteral(" Closing comm port"));
  if (!ClosePortWithRetries(program, kClosePortRetries))
    EndProgram(program, QStringLiteral(" Could not close comm port. Ending program . . . "),
               QStringLiteral("Fatal Error: Could not close comm port. Please check serial port hardware and try "
                              "again."));
  if (attempt < 5) {
    program.Log(PortPrefix() + QStringLiteral(" Pause %1 ms before reopening comm port").arg(attempt * 100));
    WaitMs(program, attempt * 100);
  } else {
    program.Log(PortPrefix() + QStringLiteral(" Pause 500 ms before reopening comm port"));
    WaitMs(program, 500);
  }
  program.Log(PortPrefix() + QStringLiteral(" Reopening comm port"));
  if (!OpenPortWithRetries(program, kClosePortRetries))
    EndProgram(program, QStringLiteral(" Could not reopen comm port. Ending program . . . "),
               QStringLiteral("Fatal Error: Closed comm port could not be reopened. Please check serial port hardware "
                              "and try again."));
  program.Log(PortPrefix() + QStringLiteral(" Sending Cancel"));
  WaitMs(program, 100);
  SendControlCode(program, kCan);
  link.rxCount = 0;
  ++attempt;
  PauseAfterFailure(program, attempt);
  if (!quiet && !retryNoteShown) {
    program.Log(PortPrefix() + QStringLiteral(": error! Retrying . . . (%1)").arg(attempt));
    PacketTimeoutMessage(program);
    if (link.txBuffer[0] == kEot && link.resettingChip)
      ShowStatus(program, QStringLiteral("Resetting chip #%1 (%2)").arg(link.txBuffer[1] + 1).arg(attempt), false);
    else
      ShowStatus(program, QStringLiteral("Error! Retrying . . . (%1)").arg(attempt), false);
  }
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
    ServeReceivedBytes(program, static_cast<int>(left));
  }
}

void SendByteEscaped(Program& program, uint8_t byte) {
  RawByteOutput(program, byte);
  if (byte == kEsc) RawByteOutput(program, byte);
  program.link.txCrc = Crc16Step(program.link.txCrc, byte);
}

int SendPacket(Program& program, bool quiet, bool noSwitch) {
  LinkState& link = program.link;
  const int64_t t0 = program.clock.MonotonicMs();
  link.packetOk = false;
  program.Log(QStringLiteral("SendPacket on port #1"));
  int attempt = 0;
  bool retryNoteShown = false;
  bool sentOnce = false;
  for (;;) {
    // Once the operation has been aborted a packet goes out once, without
    // retries: what still gets sent is the ending of the loader.
    if (link.packetOk || attempt > kMaxPacketAttempts - 1 || (link.operationAborted && sentOnce)) {
      link.receiving = link.awaitingBlock = link.awaitingChipInfo = link.awaitingQbxInfo = false;
      return attempt;
    }
    if (!noSwitch && (link.targetQbxIndex != link.lastQbxIndex ||
                      (link.targetQbxIndex > 0 && link.txBuffer[1] != link.lastQbxChip)))
      SwitchBusContext(program);

    link.txCrc = 0;
    link.qbxConfiguring = false;
    const bool readdress = link.targetQbxIndex > 0 && !noSwitch;
    if (readdress) link.txBuffer[1] = static_cast<uint8_t>(link.qbxMasterChip);
    std::array<uint8_t, kPacketBytes> sent{};
    for (int offset = 0; offset < kPacketContentBytes; ++offset) {
      SendByteEscaped(program, link.txBuffer[offset]);
      sent[offset] = link.txBuffer[offset];
      // Old firmware needs a moment before chip 2 of a five-chip unit takes a query.
      if (offset == 0 && link.txBuffer[0] == 'Q' && link.txBuffer[1] == 2 && link.chipCount == 5 &&
          link.learned.instrumentVersion.major < 3) {
        WaitMs(program, 600);
      }
    }
    if (readdress) link.txBuffer[1] = static_cast<uint8_t>(link.lastQbxChip);
    const uint16_t crc = link.txCrc;
    SendByteEscaped(program, static_cast<uint8_t>(crc >> 8));
    SendByteEscaped(program, static_cast<uint8_t>(crc & 0xFF));
    sent[70] = static_cast<uint8_t>(crc >> 8);
    sent[71] = static_cast<uint8_t>(crc & 0xFF);
    FlushOutput(program);
    sentOnce = true;
    program.Log(PortPrefix() + QStringLiteral(" loader packet sent: ") +
                QString::fromLatin1(BytesToHex(QByteArray(reinterpret_cast<const char*>(sent.data()), kPacketBytes))));

    link.packetTimedOut = false;
    link.packetError = false;
    link.awaitingAck = true;
    AwaitAcknowledgement(program);

    if (link.packetError && link.targetQbxIndex == 0 && EdcChip(program.currentProductType) >= 0)
      RecoverEdc(program, attempt, quiet, retryNoteShown);

    const int64_t elapsed = program.clock.MonotonicMs() - t0;
    const bool configuringTooLong = link.qbxConfiguring && elapsed > kBusConfiguringTimeoutMs;
    const bool failed = link.awaitingQbxInfo || configuringTooLong || link.packetError || link.packetTimedOut ||
                        link.awaitingBlock || link.awaitingChipInfo;
    if (!failed) {
      if (link.qbxConfiguring) {
        program.Log(PortPrefix() + QStringLiteral(": QBX Still configuring. Try again in 100 ms. Timeout in %1 ms")
                                       .arg(kBusConfiguringTimeoutMs - elapsed));
        attempt = 0;
        ShowStatus(program, QStringLiteral("Loader configuring . . ."), true);
        WaitMs(program, 100);
        continue;
      }
      link.packetOk = true;
      if (link.txBuffer[1] == EdcChip(program.currentProductType) && link.edcMasterReset && link.targetQbxIndex == 0 &&
          !quiet)
        link.edcMasterReset = false;
      continue;
    }
    if (link.operationAborted) continue;
    const QString prefix = PortPrefix() + QStringLiteral(" transmission failed: ");
    if (link.packetTimedOut) program.Log(prefix + QStringLiteral("transmission timed out"));
    if (link.packetError) program.Log(prefix + QStringLiteral("transmission error"));
    if (link.awaitingBlock) program.Log(prefix + QStringLiteral("no block contents packet received"));
    if (link.awaitingChipInfo) program.Log(prefix + QStringLiteral("no chip info packet received"));
    if (configuringTooLong) program.Log(prefix + QStringLiteral("timed out waiting for QBX configuration"));
    if (link.awaitingQbxInfo) program.Log(prefix + QStringLiteral("no QBX info packet received"));
    ResetPortAfterFailure(program, attempt, quiet, retryNoteShown);
  }
}

void SendEotToChips(Program& program) {
  LinkState& link = program.link;
  link.txBuffer[0] = kEot;
  for (int i = link.chipCount - 1; i >= 1; --i) {
    if (!link.chips[i].present || !link.chips[i].needsEot) continue;
    link.txBuffer[1] = static_cast<uint8_t>(i);
    program.Log(QStringLiteral("Sending EOT to chip #%1 on port #1").arg(i + 1));
    SendPacket(program, false, false);
  }
  WaitMs(program, 500);
  link.txBuffer[0] = kEot;
  link.txBuffer[1] = 0;
  program.Log(QStringLiteral("Sending EOT to chip #1 on port #1"));
  SendPacket(program, false, false);
}

bool CloseLoaderLink(Program& program, QString& failedChips, bool final) {
  SendEotToChips(program);
  LinkState& link = program.link;
  const bool ok = link.packetOk;
  if (!ok) {
    if (!failedChips.isEmpty()) failedChips += QStringLiteral(", ");
    failedChips += QLatin1Char('1');
  }
  for (ChipImage& chip : link.chips) chip.sections.clear();
  if (final) {
    ClosePort(program);
    WaitMs(program, 500);
    if (program.port && !program.port->IsOpen()) OpenPort(program, program.settings.commPortNumber);
    WaitMs(program, 2000);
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

int RequestBlock(Program& program, int chip, int block) {
  LinkState& link = program.link;
  link.txBuffer[0] = 'R';
  link.txBuffer[1] = static_cast<uint8_t>(chip);
  link.txBuffer[2] = static_cast<uint8_t>(block >> 8);
  link.txBuffer[3] = static_cast<uint8_t>(block & 0xFF);
  link.awaitingBlock = link.receiving = true;
  return SendPacket(program, false, false);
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
