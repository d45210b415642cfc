/*
 * Wakes an instrument's loader over the serial link and queries its chips, reading each answering
 * chip's datamap into program.link. QueryChips walks the chips in order. It sends a query packet
 * to each, and on an answer reads and parses that chip's datamap. When learned values name a
 * different product type, it switches the expected product. It probes the product's magnetometer
 * chip, marked optional, quietly. A failed chip either aborts the operation with a message and a
 * forced disconnect, or, in power user mode, may be dropped at the user's choice so the query goes
 * on.
 */
#include "link/BusAccess.h"

#include "device/Products.h"
#include "link/Connection.h"
#include "link/DatamapReading.h"
#include "link/Packet.h"
#include "link/PortControl.h"
#include "link/Receiver.h"
#include "link/Requests.h"
#include "link/SafeMsgBox.h"
#include "shell/Catalogue.h"
#include "shell/Program.h"

namespace orvane {

namespace {

constexpr int kWakeAttempts = 7;

QString Advice() {
  return kNewLine + kNewLine + QStringLiteral("Please try again. If problems persist, close any other programs") + kNewLine +
         QStringLiteral("that might be using the comm port, double-check your wiring,") + kNewLine +
         QStringLiteral("and as a last resort, try a different PC.");
}

// Reads the chip's datamap blocks in order, appending each block's hex text. The first failed
// request returns false and leaves hex partly filled.
bool ReadDatamap(Program& program, int chip, QByteArray& hex) {
  LinkState& link = program.link;
  const ChipImage& image = link.chips[chip];
  for (int k = 0; k < image.datamapBlocks; ++k) {
    program.Log(PortPrefix() + QStringLiteral(": reading datamap block #%1/%2 on chip #%3")
                                   .arg(k + 1)
                                   .arg(image.datamapBlocks)
                                   .arg(chip + 1));
    if (!RequestBlock(program, chip, image.datamapStart + k).ok) return false;
    hex += BlockDataHex(program);
  }
  return true;
}

}  // namespace

int EdcChip(int productType) {
  const ProductRow* row = FindProduct(productType);
  return row ? row->magnetometer.chip : -1;
}

int EdcMasterChip(int productType) {
  const ProductRow* row = FindProduct(productType);
  return row ? row->magnetometer.masterChip : -1;
}

void MarkOptionalChips(Program& program, int productType) {
  auto& optional = program.link.optionalChip;
  optional.fill(false);
  // Only the product's magnetometer chip, when it has one, is optional; every other chip is
  // required.
  if (EdcChip(productType) >= 0) optional[EdcChip(productType)] = true;
}

bool WakeLoader(Program& program) {
  LinkState& link = program.link;
  link.loaderMode = false;
  bool answered = false;
  // A stopped search wakes nothing more.
  for (int n = 0; n < kWakeAttempts && !answered && !program.transfer.jobControl->Canceled(); ++n) {
    // Each wake character is sent raw and flushed, 10 ms apart. Input is discarded after a further
    // 16 ms, so bytes already received are not read as the acknowledgement.
    for (QChar c : link.loaderWakeText) {
      RawByteOutput(program, static_cast<uint8_t>(c.toLatin1()));
      FlushOutput(program);
      WaitMs(program, 10);
    }
    WaitMs(program, 16);
    DiscardInput(program);
    // loaderMode is true while the acknowledgement is awaited, and packetTimedOut tells whether
    // one came.
    link.loaderMode = true;
    link.packetTimedOut = false;
    link.awaitingAck = true;
    AwaitAcknowledgement(program);
    answered = !link.packetTimedOut;
    if (!answered) link.loaderMode = false;
  }
  // loaderMode ends true even when none of the seven attempts was answered.
  link.loaderMode = true;
  return answered;
}

bool ReadBackDatamaps(Program& program) {
  LinkState& link = program.link;
  // Both bounds are needed: chipCount may exceed the size of the chips array.
  for (int c = 0; c < link.chipCount && c < kMaxChips; ++c) {
    if (!link.chips[c].present) continue;
    QByteArray datamap;
    if (!ReadDatamap(program, c, datamap)) return false;
    ParseChipDatamap(program, datamap, c, true);
  }
  return true;
}

std::optional<QString> QueryChips(Program& program, int& productType, bool keepWindow, bool resetBus) {
  LinkState& link = program.link;
  link.learned = LearnedValues{};
  link.edcMasterReset = link.resettingChip = link.edcVerifyWrites = false;
  // The bus device list is cleared only for the main instrument (target index 0) and only when a
  // reset is asked. Entry 0 is filled again after the loop.
  if (link.targetQbxIndex == 0 && resetBus) {
    link.qbxDeviceCount = 0;
    link.qbxMasterChip = 0;
    for (int i = 0; i < kMaxBusDevices - 1; ++i) link.qbxDevices[i] = BusDevice{};
  }
  int t = productType;
  int edc = EdcChip(t);
  int master = EdcMasterChip(t);
  MarkOptionalChips(program, t);
  int i = 0;
  bool failed = false;
  for (; i < link.chipCount; ++i) {
    // When the learned values report a different product type, later chips are judged by it, with
    // the magnetometer chips and optional marks worked out again.
    if (link.learned.instrumentProductType > 0 && link.learned.instrumentProductType != t) {
      t = link.learned.instrumentProductType;
      edc = EdcChip(t);
      master = EdcMasterChip(t);
      MarkOptionalChips(program, t);
    }
    // A magnetometer chip whose master chip is absent is treated as absent too.
    if (edc >= 0 && master >= 0 && i == edc && !link.chips[master].present) link.chips[edc].present = false;
    if (!link.chips[i].present) continue;
    const bool optional = link.optionalChip[i];
    if (optional) link.quietProbe = true;
    program.Log(PortPrefix() + (optional ? QStringLiteral(": sending query packet to optional chip #")
                                         : QStringLiteral(": sending query packet to chip #")) +
                QString::number(i + 1));
    const bool answered = SendPacket(program, QueryRequest(NextRequest(link), i)).ok;
    link.quietProbe = false;
    if (link.operationAborted) return QStringLiteral("Operation aborted");
    // An optional chip found absent after its query is skipped without counting as a failure.
    if (optional && !link.chips[i].present) continue;
    if (answered) {
      // On the bus master chip, the device list is asked for 16 entries per packet. For example,
      // 20 devices take requests at offsets 0 and 16.
      if (i == link.qbxMasterChip && link.qbxDeviceCount > 0 && link.targetQbxIndex == 0) {
        for (int f = 0; f < link.qbxDeviceCount; f += 16) {
          SendPacket(program, DeviceListRequest(NextRequest(link), i, f));
          if (link.operationAborted) return QStringLiteral("Operation aborted");
        }
      }
      link.loaderAnswered = true;
      QByteArray datamap;
      if (!ReadDatamap(program, i, datamap)) {
        const QString lost = QStringLiteral("Connection with device has been lost!") + Advice();
        AbortOperation(program, ConnectErrorText(program, lost));
        ForceDisconnect(program, keepWindow);
        return lost;
      }
      ParseChipDatamap(program, datamap, i, keepWindow);
      continue;
    }
    // When no chip has answered, there is no instrument at all, and the message tells garbled data
    // apart from silence.
    if (!link.loaderAnswered)
      return (link.invalidCommandSeen ? QStringLiteral("Unintelligible data received")
                                      : QStringLiteral("No instrument detected.")) +
             Advice();
    // Without power user mode, an unanswered required chip ends the query. With it, the user may
    // drop the chip and go on.
    if (!program.settings.powerUserMode) {
      failed = true;
      break;
    }
    const int answer = SafeMsgBox(program,
                                  QStringLiteral("Unable to communicate with chip #%1").arg(i + 1) +
                                      QStringLiteral("\r\nAbort?"),
                                  Mb::YesNo | Mb::YesEnds, QStringLiteral("Abort?"));
    if (answer == MbAnswer::Yes) {
      failed = true;
      break;
    }
    link.chips[i].present = false;
    // Dropping the bus master chip also drops its device count, so no device list is asked for
    // later.
    if (i == link.qbxMasterChip) link.qbxDeviceCount = 0;
  }
  productType = t;
  if (failed) {
    const QString text = QStringLiteral("Unable to communicate with chip #%1").arg(i + 1) + Advice();
    AbortOperation(program, ConnectErrorText(program, text));
    ForceDisconnect(program, keepWindow);
    return text;
  }
  if (link.targetQbxIndex == 0) {
    // With neither type nor serial learned, the main instrument is given a fixed default product
    // type.
    if (link.learned.instrumentProductType == 0 && link.learned.instrumentSerial == 0)
      link.learned.instrumentProductType = kEfisR4ProductType;
    link.qbxDevices[0].productType = link.learned.instrumentProductType;
    link.qbxDevices[0].serialNumber = link.learned.instrumentSerial;
  }
  // On success the link is left connected and out of loader mode.
  link.linkConnected = true;
  link.loaderMode = false;
  return std::nullopt;
}

}  // namespace orvane
