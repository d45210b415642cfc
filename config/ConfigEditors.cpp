/*
 * Retrieves and sends the airspeed color limits and the magnetic inclination of an instrument.
 * Retrieving connects and disconnects at once, because the connection itself refreshes the learned
 * values, then shows them and names any the instrument lacks. Sending checks the values before
 * connecting, refuses firmware that sets the constants itself, updates the chip's section records
 * and writes them as a checksummed settings package that a transfer job uploads. Whatever the
 * outcome, the chosen values are then written back to the settings on the window thread, since the
 * connection replaced them with the instrument's.
 */
#include "config/ConfigEditors.h"

#include <QStringList>

#include "config/MagneticInclination.h"
#include "device/Datamap.h"
#include "link/Connection.h"
#include "link/SafeMsgBox.h"
#include "shell/Program.h"
#include "transfer/PackageFile.h"
#include "transfer/TransferJob.h"

namespace orvane {

namespace {

constexpr ConnectFlags kEditorConnection{.newConnection = true, .reporting = true};
constexpr int kAirspeedChip = 3;      // chip index: the fourth chip
constexpr int kInclinationChip = 0;

// What tells the two editors apart in their messages.
struct EditorTexts {
  QString what;      // "airspeed colors"
  QString menuPath;  // where the newer firmware's menu has it
  QString uploadSucceeded;
  QString uploadFailed;
};

const EditorTexts& AirspeedTexts() {
  // Function-local static, built once on first call and shared by every later caller.
  static const EditorTexts texts{
      QStringLiteral("airspeed colors"), QStringLiteral("(SETUP->IASCLR)"),
      QStringLiteral("Upload of airspeed constants successfully completed."),
      QStringLiteral("Upload of airspeed constants failed. Please check your connection and try again.")};
  return texts;
}

const EditorTexts& InclinationTexts() {
  static const EditorTexts texts{
      QStringLiteral("magnetic inclination"), QStringLiteral("(SETUP->MAGINC)"),
      QStringLiteral("Magnetic Inclination upload successfully completed."),
      QStringLiteral("Magnetic Inclination upload failed. Please check your connection and try again.")};
  return texts;
}

void ShowNewerFirmware(Program& program, const EditorTexts& texts) {
  SafeMsgBox(program,
             QStringLiteral("Your EFIS has updated firmware which can set ") + kNewLine + texts.what +
                 QStringLiteral(" via the EFIS menu. ") + texts.menuPath + QLatin1Char(' ') + kNewLine +
                 QStringLiteral("PC configuration of ") + texts.what + QStringLiteral(" is ") + kNewLine +
                 QStringLiteral("no longer necessary or recommended."),
             Mb::Ok, QStringLiteral("Newer EFIS softare detected"));
}

// Connects and disconnects again; the connection has refreshed the
// program-wide values. missing names what the instrument does not hold.
EditorResult Retrieve(Program& program, const EditorTexts& texts, const std::function<void()>& showValues,
                      const std::function<QString(const LearnedValues&)>& missing) {
  // On a failed connection nothing is shown and showValues is never called.
  if (!Connect(program, kEditorConnection)) return EditorResult::Failed;
  const bool disconnected = Disconnect(program, true, false);
  // Firmware is checked before the disconnect result, so a newer instrument yields NewerFirmware
  // even when disconnecting failed.
  if (SetsConstantsItself(program.link.learned.instrumentVersion)) {
    ShowNewerFirmware(program, texts);
    return EditorResult::NewerFirmware;
  }
  if (!disconnected) return EditorResult::Failed;
  // Values are shown before the missing check, so a NoEntry result still displays what was
  // learned; the messages say which values were not read.
  showValues();
  // An empty string from missing means every value was present.
  const QString none = missing(program.link.learned);
  if (!none.isEmpty()) {
    SafeMsgBox(program, none, Mb::IconExclamation, QStringLiteral("Not on EFIS"));
    return EditorResult::NoEntry;
  }
  SafeMsgBox(program, QStringLiteral("Successfully retrieved constants from EFIS"), Mb::Ok, QStringLiteral("Success"));
  return EditorResult::Succeeded;
}

// Connects for sending; nothing when the instrument takes the values. A
// newer firmware is disconnected and the user told.
std::optional<EditorResult> ConnectForSending(Program& program, const EditorTexts& texts) {
  if (!Connect(program, kEditorConnection)) return EditorResult::Failed;
  // With older firmware the connection is left open: the caller must go on to
  // UploadSettingsPackage, which disconnects.
  if (!SetsConstantsItself(program.link.learned.instrumentVersion)) return std::nullopt;
  Disconnect(program, true, false);
  ShowNewerFirmware(program, texts);
  return EditorResult::NewerFirmware;
}

// The instrument's entry of that type on the chip, appended with values 2 to
// 5 zero when it has none.
SectionRecord& EntryOf(Program& program, int chip, int type, const QString& name) {
  QVector<SectionRecord>& sections = program.link.chips[chip].sections;
  // The first record of that type is returned; duplicates after it are ignored.
  for (SectionRecord& s : sections)
    if (s.sectionType == type) return s;
  SectionRecord entry;
  entry.sectionType = type;
  entry.name = name;
  sections.append(entry);
  // The reference points into the chip's vector, so a later append to the same chip can move it.
  return sections.last();
}

PackageRecord EntryRecord(int type, const QString& name, int chip, const std::array<int, 4>& values) {
  PackageRecord record;
  record.marker = 'N';
  record.sectionId = type;
  record.sectionName = name;
  record.overwriteExisting = QStringLiteral("TRUE");
  // Chip indices count from 0 here but from 1 in the package: the airspeed chip 3 is written as 4,
  // the inclination chip 0 as 1.
  record.whichChip = chip + 1;
  record.values = values;
  return record;
}

// Writes the entries as the package "Config.efs" in the data folder, uploads
// it, disconnects and says how it went.
EditorResult UploadSettingsPackage(Program& program, const QVector<PackageRecord>& entries,
                                   const EditorTexts& texts) {
  PackageWriter writer(kPackageFileVersion, program.currentProductType, kTypeUpgrade);
  for (const PackageRecord& entry : entries) writer.Add(entry);
  const QString path = program.dataFolder + kConfigPackageName;
  QString error;
  // Short-circuit: the checksum file is written only after the package was saved, and error holds
  // the first failure.
  const bool written = writer.Save(path, &error) && WriteChecksumFile(path, writer.Content(), &error);
  bool succeeded = false;
  if (written) {
    RunTransferJob(program, {.newUploadFileName = path});
    ShowProgressWindow(program);
    succeeded = program.transfer.job.out.jobSucceeded;
  } else {
    program.Log(QStringLiteral("Settings package not written: ") + error);
  }
  // Disconnects on both paths, before any message, so the instrument is released even when no job
  // ran.
  Disconnect(program, true, false);
  if (!written) {
    SafeMsgBox(program,
               QStringLiteral("The settings could not be sent: their package could not be written.") + kNewLine +
                   path + kNewLine + error,
               Mb::IconError, QStringLiteral("Upload failed"));
    return EditorResult::Failed;
  }
  if (!succeeded) {
    SafeMsgBox(program, texts.uploadFailed, Mb::IconError, QStringLiteral("Upload failed"));
    return EditorResult::Failed;
  }
  SafeMsgBox(program, texts.uploadSucceeded, Mb::Ok, QStringLiteral("Upload Successful"));
  return EditorResult::Succeeded;
}

// The connection has put the instrument's values into the program-wide ones;
// what the user chose to send stays there for them to try again, whatever
// became of the upload.
void KeepChosenAirspeeds(Program& program, const AirspeedTable& speeds) {
  program.ui.OnWindowThread([&program, speeds] { program.settings.airspeedColorSpeeds = speeds; });
}

void KeepChosenInclination(Program& program, double degrees) {
  program.ui.OnWindowThread([&program, degrees] { program.settings.magneticInclination = degrees; });
}

}  // namespace

bool SetsConstantsItself(const FirmwareVersion& version) {
  // Examples: 2.9, 2.10 and 3.0 give true; 2.8 and 1.20 give false.
  return version.major > 2 || (version.major == 2 && version.minor >= 9);
}

EditorResult GetAirspeedColors(Program& program, const std::function<void()>& showValues) {
  return Retrieve(program, AirspeedTexts(), showValues, [](const LearnedValues& learned) {
    QStringList missing;
    // Collects the list names of limits the connection did not learn.
    for (int i = 0; i < kAirspeedLimitCount; ++i)
      if (!learned.airspeed[i]) missing << AirspeedLimits()[i].list;
    if (missing.isEmpty()) return QString();
    // All limits missing gets its own message; e.g. with one missing the text names just that
    // limit and says the others were read.
    if (missing.size() == kAirspeedLimitCount)
      return QStringLiteral("This EFIS holds no airspeed color constants.") + kNewLine +
             QStringLiteral("The limits shown were not read from it.");
    return QStringLiteral("This EFIS holds no value for ") + missing.join(QStringLiteral(", ")) + QLatin1Char('.') +
           kNewLine + QStringLiteral("Only the other limits were read from it.");
  });
}

// unconfirmed names the limits the user has neither read nor typed in this window; an empty list
// skips the question.
EditorResult SendAirspeedColors(Program& program, const AirspeedTable& speeds, const QStringList& unconfirmed) {
  // Refused before connecting: nothing reaches the instrument.
  if (const QString error = AirspeedOrderError(speeds); !error.isEmpty()) {
    // Checked before any connection, so an out-of-order table never reaches the instrument.
    SafeMsgBox(program, error + kNewLine + QStringLiteral("Nothing was sent."), Mb::IconError,
               QStringLiteral("Airspeed limits out of order"));
    return EditorResult::Failed;
  }
  // Limits from the settings file may be another aircraft's, and limits the
  // order rule moved were never looked at: the user says so before they go.
  if (!unconfirmed.isEmpty() &&
      SafeMsgBox(program,
                 QStringLiteral("These limits were neither read from this instrument nor typed in this window:") +
                     kNewLine + kNewLine + unconfirmed.join(kNewLine) + kNewLine + kNewLine +
                     QStringLiteral("Send them to the instrument?"),
                 Mb::YesNo | Mb::IconExclamation | Mb::DefaultButton2, QStringLiteral("Send these limits?")) !=
          MbAnswer::Yes) {
    program.Log(QStringLiteral("User chose not to send limits neither read nor typed"));
    return EditorResult::Canceled;
  }
  // Both value sets are derived before connecting, from the table the user chose.
  const std::array<int, 4> config1 = AirspeedConfig1Values(speeds);
  const std::array<int, 4> config2 = AirspeedConfig2Values(speeds);
  if (auto refused = ConnectForSending(program, AirspeedTexts())) return *refused;
  // The instrument's own records on the chip are changed too, so the cached chip image matches
  // what the package sends.
  SectionRecord& bar1 = EntryOf(program, kAirspeedChip, kAirspeedConfig1Type, QStringLiteral("Airspeed Bar1"));
  bar1.version = config1[0];
  bar1.startBlock = config1[1];
  bar1.blockTotal = config1[2];
  bar1.sectionCrc = config1[3];
  // Bar1 is filled in full before this call: an append here can move the records and leave the
  // bar1 reference dangling.
  SectionRecord& bar2 = EntryOf(program, kAirspeedChip, kAirspeedConfig2Type, QStringLiteral("Airspeed Bar2"));
  bar2.version = config2[0];
  bar2.startBlock = config2[1];
  bar2.blockTotal = config2[2];
  bar2.sectionCrc = config2[3];
  const EditorResult result = UploadSettingsPackage(
      program,
      {EntryRecord(kAirspeedConfig1Type, QStringLiteral("Airspeed Config1"), kAirspeedChip, config1),
       EntryRecord(kAirspeedConfig2Type, QStringLiteral("Airspeed Config2"), kAirspeedChip, config2)},
      AirspeedTexts());
  // Runs whatever the result, so a failed upload still leaves the chosen limits for another try.
  KeepChosenAirspeeds(program, speeds);
  return result;
}

EditorResult GetMagneticInclination(Program& program, const std::function<void()>& showValues) {
  return Retrieve(program, InclinationTexts(), showValues, [](const LearnedValues& learned) {
    return learned.inclination ? QString()
                               : QStringLiteral("This EFIS holds no magnetic inclination.") + kNewLine +
                                     QStringLiteral("The value shown was not read from it.");
  });
}

EditorResult SendMagneticInclination(Program& program, double degrees) {
  // Refused before connecting: nothing reaches the instrument.
  if (const std::optional<QString> error = InclinationRangeError(degrees)) {
    SafeMsgBox(program, *error, Mb::IconError, QStringLiteral("Inclination out of range"));
    return EditorResult::Failed;
  }
  const std::optional<int> encoded = EncodeInclination(degrees);
  if (auto refused = ConnectForSending(program, InclinationTexts())) return *refused;
  // The record's start, block total and CRC are sent unchanged; a newly appended record gives
  // zeros for them.
  const SectionRecord& entry = EntryOf(program, kInclinationChip, kInclinationType, QStringLiteral("PSoC1 Config"));
  int value = *encoded;
  // Only a zero inclination in power-user mode asks about the not-programmed flag; any other value
  // goes straight to the upload.
  if (degrees == 0 && program.settings.powerUserMode) {
    const int answer = SafeMsgBox(program,
                                  QStringLiteral("Do you wish to set the flag indicating that this instrument has not "
                                                 "yet been programmed with magnetic inclination?"),
                                  Mb::YesNoCancel | Mb::DefaultButton2, QStringLiteral("Restore factory default settings?"));
    // The connection from ConnectForSending is still open here, so Cancel must disconnect itself.
    if (answer == MbAnswer::Cancel) {
      Disconnect(program, true, false);
      KeepChosenInclination(program, degrees);
      SafeMsgBox(program, QStringLiteral("Magnetic Inclination upload canceled."), Mb::Ok,
                 QStringLiteral("Upload canceled"));
      return EditorResult::Canceled;
    }
    // Yes ORs the flag into the encoded value; No sends the plain encoded value.
    if (answer == MbAnswer::Yes) value |= kInclinationNotProgrammedFlag;
  }
  const EditorResult result = UploadSettingsPackage(
      program,
      {EntryRecord(kInclinationType, QStringLiteral("PSoC1 Config"), kInclinationChip,
                   {value, entry.startBlock, entry.blockTotal, entry.sectionCrc})},
      InclinationTexts());
  // As with the airspeeds, the chosen degrees are kept whether the upload succeeded or not.
  KeepChosenInclination(program, degrees);
  return result;
}

}  // namespace orvane
