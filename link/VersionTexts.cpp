/*
 * Turns what the link learned about the connected instrument into text: padded section names, a
 * datamap report, and per-device version texts that ShowVersionTexts joins for the version box.
 * SetVersionTexts assigns the target device's text and EdcCheck appends magnetometer lines to it.
 * EdcCheck with reporting must therefore follow SetVersionTexts, or its lines are overwritten.
 */
#include "link/VersionTexts.h"

#include "link/BusAccess.h"
#include "link/HexText.h"
#include "link/SafeMsgBox.h"
#include "shell/Catalogue.h"
#include "shell/Program.h"

namespace orvane {

namespace {

constexpr int kNamePadding = 20;
constexpr int kEdcCheckSectionType = 11;
constexpr int kNewEdcProductType = 2;
constexpr int kPlainVersionBoxLines = 5;

// A serial of 0 reads as no serial: 1234 gives " (Serial #1234)", and 0 gives " (No Serial #)".
QString SerialText(int serial) {
  return serial != 0 ? QStringLiteral(" (Serial #") + QString::number(serial) + QLatin1Char(')')
                     : QStringLiteral(" (No Serial #)");
}

}  // namespace

// Pads each name with spaces to 20 characters so the tab-separated report columns line up; a
// longer name is kept whole.
void ListSections(Program& program) {
  for (ChipImage& chip : program.link.chips)
    for (SectionRecord& s : chip.sections)
      s.name = program.sectionTypes.Name(s.sectionType).leftJustified(kNamePadding, QLatin1Char(' '));
}

QString DatamapTableHeader() {
  return QStringLiteral("Chip\tID\tName\t\t\tVersion\tStart\tLength\tCrc\tHex CRC") + kNewLine + kNewLine;
}

// Writes one row per section of the chip, in the header's column order, each ending in kNewLine.
QString DatamapTableRows(Program& program, int chip, const QString& chipLabel) {
  QString rows;
  for (const SectionRecord& s : program.link.chips[chip].sections)
    rows += chipLabel + QLatin1Char('\t') + QString::number(s.sectionType) + QLatin1Char('\t') + s.name +
            QLatin1Char('\t') + QString::number(s.version) + QLatin1Char('\t') + QString::number(s.startBlock) +
            QLatin1Char('\t') + QString::number(s.blockTotal) + QLatin1Char('\t') + QString::number(s.sectionCrc) +
            QLatin1Char('\t') + QString::fromLatin1(LongToHex(s.sectionCrc, 2)) + kNewLine;
  return rows;
}

// Appends to datamapReport rather than replacing it. Chips are labelled from 1, at most kMaxChips
// are listed, and each chip's rows are followed by a blank line.
void AppendDatamapReport(Program& program) {
  const LinkState& link = program.link;
  QString& report = program.datamapReport;
  report += QStringLiteral("Datamap Report for ") + ProductName(link.learned.instrumentProductType) +
            QStringLiteral(" Serial #") + QString::number(link.learned.instrumentSerial);
  if (link.targetQbxIndex > 0) report += QStringLiteral(" (Connected Via QBX)");
  report += QLatin1Char(':') + kNewLine + kNewLine + DatamapTableHeader();
  for (int c = 0; c < link.chipCount && c < kMaxChips; ++c)
    report += DatamapTableRows(program, c, QString::number(c + 1)) + kNewLine;
  report += kNewLine + kNewLine;
}

void SetVersionTexts(Program& program) {
  LinkState& link = program.link;
  // Only when the target is device 0 are all devices, 0 through BusDeviceCount inclusive, given a
  // name-and-serial text; otherwise the other devices keep their earlier texts.
  if (link.targetQbxIndex == 0) {
    for (int i = 0; i <= BusDeviceCount(link); ++i) {
      BusDevice& d = link.qbxDevices[i];
      d.versionText = ProductName(d.productType) + QStringLiteral(" (Serial #") + QString::number(d.serialNumber) + QLatin1Char(')');
      d.versionLines = 1;
    }
  }
  // The target's text is then replaced with the full version line, overwriting what the loop gave
  // it.
  BusDevice& current = link.qbxDevices[link.targetQbxIndex];
  current.versionText = ProductName(link.learned.instrumentProductType) + QStringLiteral(" v") +
                        FormatVersion(link.learned.instrumentVersion) + SerialText(link.learned.instrumentSerial);
  current.versionLines = 1;
}

bool EdcCheck(Program& program, bool reporting) {
  LinkState& link = program.link;
  const int type = link.learned.instrumentProductType;
  const int edc = EdcChip(type);
  // A negative chip number means this product type has no magnetometer chip to check.
  if (edc < 0) return true;
  BusDevice& current = link.qbxDevices[link.targetQbxIndex];
  if (!link.chips[edc].present) {
    if (!reporting) return true;
    current.versionText += kNewLine + QStringLiteral("No EDC detected");
    ++current.versionLines;
    // Power user mode notes the missing magnetometer in the version text but asks nothing;
    // otherwise only a Yes continues.
    if (program.settings.powerUserMode) return true;
    return SafeMsgBox(program,
                      QStringLiteral("Warning: EDC (External Magnetometer) Not Detected. ") + kNewLine +
                          QStringLiteral("If you have an EDC, it must be connected for operations which back up or "
                                         "change firmware.") +
                          kNewLine + QStringLiteral("Do you wish to continue this operation?"),
                      Mb::YesNo | Mb::IconError, QStringLiteral("EDC Not Detected - Continue?")) == MbAnswer::Yes;
  }
  if (!reporting) return true;
  // The older magnetometer's version comes from the first section of type 11, padded to two digits
  // (7 gives "07"). The new type uses the learned version and serial.
  if (link.learned.edcProductType != kNewEdcProductType) {
    for (const SectionRecord& s : link.chips[edc].sections) {
      if (s.sectionType != kEdcCheckSectionType) continue;
      current.versionText += kNewLine + QStringLiteral("EDC-R4 v") + QStringLiteral("%1").arg(s.version, 2, 10, QLatin1Char('0'));
      ++current.versionLines;
      break;
    }
  } else {
    current.versionText += kNewLine + QStringLiteral("EDC-R4A v") + FormatVersion(link.learned.edcVersion) +
                           SerialText(link.learned.edcSerial);
    ++current.versionLines;
  }
  // A present magnetometer never stops the operation.
  return true;
}

void ShowVersionTexts(Program& program) {
  const LinkState& link = program.link;
  QString text = link.qbxDevices[0].versionText;
  int lines = link.qbxDevices[0].versionLines;
  for (int i = 1; i <= BusDeviceCount(link); ++i) {
    text += kNewLine + QStringLiteral("QBX: ") + link.qbxDevices[i].versionText;
    lines += link.qbxDevices[i].versionLines;
  }
  program.versionText = text;
  // The flag is true when the texts span more than five lines: device 0 with two lines plus four
  // QBX devices gives six.
  program.ui.ShowVersionText(text, lines > kPlainVersionBoxLines);
}

}  // namespace orvane
