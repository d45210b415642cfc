#include "operations/FirmwareUpload.h"

#include <QDir>
#include <QFileInfo>
#include <array>

#include "device/Datamap.h"
#include "history/UploadMarks.h"
#include "link/BusAccess.h"
#include "link/Connection.h"
#include "link/Packet.h"
#include "link/SafeMsgBox.h"
#include "oem/LockdownRecord.h"
#include "operations/Battery.h"
#include "operations/FirmwareBackup.h"
#include "shell/Catalogue.h"
#include "shell/FileRoutines.h"
#include "shell/Program.h"
#include "transfer/TransferJob.h"
#include "transfer/UploadWork.h"
#include "transfer/VerifyPackage.h"

namespace orvane {

namespace {

constexpr int kBatteryThresholdMinutes = 45;
// Entry 0 is the instrument on the port, entries 1 to 64 the devices on its bus.
constexpr int kMaxUploadEntries = kMaxBusDevices;
const QString kBasecodePattern = QStringLiteral("basecode_?");
// How this flow's log names a backup file that is there already.
const QString kUploadLogName = QStringLiteral("existing file");

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// What one bus entry gets: its package and what the verifier said of it, and
// its backup.
struct UploadEntry {
  QString newUploadFileName;
  int packageType = 0;
  int packageSerial = 0;
  bool packageOverwriteAll = false;
  bool clearsLockdown = false;  // the package's lockdown record locks nothing: its section is written as zeros
  FirmwareVersion packageVersion;
  QByteArray packageSha256;  // of the bytes verified: the job plans only these
  bool typeFound = false;
  bool typeFoundTwice = false;
  bool matched = false;
  bool doBackup = false;
  QString bfName;
};

// The connected instrument's lockdown record, for the verifier.
class ConnectedLockdown final : public LockdownSource {
 public:
  explicit ConnectedLockdown(Program& program) : program_(program) {}
  bool ReadLockdownSection(InstrumentLockdown& lockdown) override {
    const int aborts = program_.link.abortCount;
    const std::optional<LockdownSection> section = orvane::ReadLockdownSection(program_);
    if (!section) {
      lockdown = {};
      return program_.link.abortCount == aborts;  // none, unless reading it failed
    }
    lockdown = {section->fields, section->sectionVersion};
    return true;
  }

 private:
  Program& program_;
};

class UploadFlow {
 public:
  UploadFlow(Program& program, const UploadRequest& request) : program_(program), link_(program.link), request_(request) {}

  bool Run();

 private:
  const BusDevice& Device(int i) const { return link_.qbxDevices[i]; }
  QString DeviceName(int i) const { return ProductName(Device(i).productType); }
  bool Fits(const UploadEntry& e, int i) const {
    return e.packageType == Device(i).productType && (e.packageSerial == 0 || e.packageSerial == Device(i).serialNumber);
  }
  FirmwareConfig ConfigFor(int productType) const;
  bool Prepare();
  bool CheckConnectedInstrument();
  bool CheckUploadsElsewhere();
  void SayUnfinished(const UploadState& state);
  bool AssignPackages();
  bool Verify(int i, const QString& fileName, bool againstInstrument, bool additional);
  bool Refuse(int i);
  bool SettleAdditional(int i);
  QString ChooseAdditionalFile();
  void ChooseBackups();
  QString AskBackupFile(const QString& defaultName);
  bool RunJobs();
  bool InstallPrerequisites(int i);
  bool RunJob(int i);
  // The OEM settings package the firmware package named, as it was verified.
  bool RunOemSettingsJob();
  bool End();
  QString ResumedOutcome(QString& title);
  // True when the instrument took its last EOT (it was told to restart).
  bool FinalDisconnect() { return Disconnect(program_, true, false); }
  bool SayRestartNotConfirmed();
  void NoteIdentity(int i) { identityBefore_[i] = MissingIdentity(link_.chips); }
  bool StillIdentified(int i);
  // What verify after write did, as a paragraph of the closing message.
  QString VerifiedLine() const {
    if (!request_.verifyAfterWrite) return {};
    return kNewLine + kNewLine +
           QStringLiteral("Upload verified: %1 blocks read back, %2 rewritten").arg(blocksVerified_).arg(blocksRewritten_);
  }

  Program& program_;
  LinkState& link_;
  const UploadRequest& request_;
  int devices_ = 0;
  std::array<UploadEntry, kMaxUploadEntries> entries_{};
  IncompleteUploadAnswer resume_;
  int resumed_ = 0;  // the entry whose interrupted upload was continued
  QString uploadFileName_;
  bool attempted_ = false;
  bool autopilotNote_ = false;
  bool versionsChanged_ = false;
  bool allProgrammed_ = true;
  TransferJobOutputs last_;
  QString oemSettingsFile_;
  QByteArray oemSettingsSha256_;
  bool oemSettingsClearsLockdown_ = false;
  // What each device's datamap lacked when the flow met it, and whether a
  // device has since lost more (said once); the backup made of it before
  // its upload.
  std::array<QStringList, kMaxUploadEntries> identityBefore_{};
  std::array<QString, kMaxUploadEntries> backupBefore_{};
  bool identityLost_ = false;
  // The device whose datamap was read back and judged since the last job
  // wrote; -1 when none was.
  int judged_ = -1;
  int blocksVerified_ = 0;
  int blocksRewritten_ = 0;
};

// After an upload the device must still say what it is: a datamap that lost
// the product type, serial number or version it had leaves an instrument the
// next connection takes for another or cannot match to its own backup. The
// datamaps are read back from a device still connected (a fault of the
// instrument loses them as surely as a bad plan), else taken as the last
// connection read them.
bool UploadFlow::StillIdentified(int i) {
  if (identityLost_) return false;
  QStringList lost;
  const bool readBack = link_.linkConnected;
  if (readBack && !ReadBackDatamaps(program_)) {
    lost << QStringLiteral("a datamap that can be read back");
  } else {
    for (const QString& item : MissingIdentity(link_.chips))
      if (!identityBefore_[i].contains(item)) lost << item;
  }
  if (lost.isEmpty()) {
    if (readBack) judged_ = i;
    return true;
  }
  identityLost_ = true;
  allProgrammed_ = false;
  // A normal user's upload of a backup is bound to the serial number the
  // instrument no longer reports; a power user may load it all the same.
  const QString backup = backupBefore_[i];
  const QString repair =
      backup.isEmpty() ? QStringLiteral("No backup was made before this upload. ") +
                             (program_.settings.powerUserMode
                                  ? QStringLiteral("Load a complete backup of this instrument made earlier, or contact "
                                                   "technical support.")
                                  : QStringLiteral("Contact technical support."))
      : program_.settings.powerUserMode
          ? QStringLiteral("Load the backup made before this upload, ") + backup +
                QStringLiteral(", with this program's upload (as a power user you will be asked to confirm).")
          : QStringLiteral("The backup made before this upload is ") + backup + QStringLiteral(".") + kNewLine +
                QStringLiteral("It can only be loaded in power-user mode now: contact technical support with this file.");
  const QString text = DeviceName(i) + QStringLiteral(" serial number ") + QString::number(Device(i).serialNumber) +
                       QStringLiteral(" no longer reports ") + lost.join(QStringLiteral(", ")) +
                       QStringLiteral(" after the upload.") + kNewLine +
                       QStringLiteral("The upload did not succeed: the instrument needs attention.") + kNewLine + repair;
  program_.Log(QStringLiteral("Instrument identity lost: ") + text);
  SafeMsgBox(program_, text, Mb::IconError, QStringLiteral("Upload Failed - Instrument needs attention"));
  return false;
}

FirmwareConfig UploadFlow::ConfigFor(int productType) const {
  FirmwareConfig config;
  const QString folder = program_.programFolder + QStringLiteral("firmware/");
  ReadFirmwareConfig(folder + QStringLiteral("firmware_config.ini"), folder, productType, config);
  return config;
}

bool UploadFlow::Prepare() {
  if (!CheckLaptopBattery(program_, kBatteryThresholdMinutes)) {
    SafeMsgBox(program_, QStringLiteral("User aborted the upload"), Mb::Ok, QStringLiteral("Upload Aborted"));
    return false;
  }
  if (program_.settings.askIfConnected && !program_.powerWarningShown) {
    const QString text = QStringLiteral("Please make sure your instrument will not power down during ") + kNewLine +
                         QStringLiteral("this operation. Loss of power during a firmware upload may ") + kNewLine +
                         QStringLiteral("require factory service. ") + kNewLine + kNewLine +
                         QStringLiteral("If the instrument is running on aircraft battery power, you ") + kNewLine +
                         QStringLiteral("may want to consider applying a charger to the battery.");
    if (SafeMsgBox(program_, text, Mb::OkCancel, QStringLiteral("Confirm instrument will not lose power during upload")) ==
        MbAnswer::Cancel) {
      SafeMsgBox(program_, QStringLiteral("User aborted the upload"), Mb::Ok, QStringLiteral("Upload Aborted"));
      return false;
    }
    program_.powerWarningShown = true;
  }
  uploadFileName_ = request_.uploadFileName;
  if (request_.prerequisiteUpload) return true;

  if (request_.dryRun) {
    program_.trail.DryRun();
    // A dry run neither continues an unfinished upload nor lets its
    // instrument go (a reset would start the half-written firmware).
    if (const std::optional<UploadState> state = ReadUploadState(program_)) {
      SayUnfinished(*state);
      return false;
    }
  } else {
    resume_ = CheckIncompleteUpload(program_, !request_.upgradeForRmaBackup);
  }
  if (resume_.cancel) return false;
  if (!uploadFileName_.isEmpty()) {
    program_.Log(resume_.resume ? QStringLiteral("User chose to redo failed upload")
                                : QStringLiteral("Upload file name is: ") + uploadFileName_);
  } else if (resume_.resume) {
    program_.Log(QStringLiteral("User chose to redo failed upload"));
  } else {
    uploadFileName_ = ShowOpenDialog(program_.ui, program_.settings.uploadFolder, kFirmwareFileFilter, QString());
    if (uploadFileName_.isEmpty()) {
      program_.Log(QStringLiteral("User chose \"cancel\" when asked to choose a file to upload"));
      return false;
    }
    program_.Log(QStringLiteral("User chose to upload file: ") + uploadFileName_);
  }
  if (!Connect(program_, {.newConnection = true, .reporting = true, .tolerant = resume_.resume,
                          .skipUploadCheck = true}))
    return false;
  return resume_.resume || CheckConnectedInstrument();
}

// The instrument on the port may have an unfinished upload recorded on
// another port (another adapter, another socket, or a run that ended before
// it saved the port it used): it is offered to continue as on its own port.
// Declined, or in a dry run, the instrument keeps its loader: nothing resets
// it onto half-written firmware.
bool UploadFlow::CheckConnectedInstrument() {
  const std::optional<UploadState> state =
      FindUnfinishedUpload(program_, Device(0).productType, Device(0).serialNumber);
  if (!state) return CheckUploadsElsewhere();
  program_.Log(QStringLiteral("Unfinished upload recorded in ") + state->file);
  if (request_.dryRun) {
    CancelConnection(program_);
    SayUnfinished(*state);
    return false;
  }
  resume_ = AskAboutIncompleteUpload(program_, *state, !request_.upgradeForRmaBackup);
  if (resume_.cancel) {
    CancelConnection(program_);
    return false;
  }
  if (resume_.resume) program_.Log(QStringLiteral("User chose to redo failed upload"));
  return true;
}

// An upload that another workstation of the shop started on a device here
// and never ended: that workstation holds its plan, and an upload here would
// keep what it left half-written. Said before anything is planned; the
// instrument keeps its loader unless the user goes on. A shared history that
// cannot be reached, or answers too late, is logged and the upload goes on.
bool UploadFlow::CheckUploadsElsewhere() {
  const HistoryPlace place = HistoryPlaceOf(program_);
  if (!place.shared) return true;
  QVector<std::pair<int, int>> instruments;
  for (int i = 0; i <= BusDeviceCount(link_); ++i) instruments.append({Device(i).productType, Device(i).serialNumber});
  QVector<UploadMark> found;
  QString error;
  if (!FindUploadsUnfinishedElsewhere(place, instruments, program_.workstation, found, &error)) {
    program_.Log(QStringLiteral("Service history: not looked for uploads unfinished elsewhere: ") + error);
    return true;
  }
  if (found.isEmpty()) return true;
  QString text;
  for (const UploadMark& mark : found)
    text += QStringLiteral("WARNING: The last upload to ") + ProductName(mark.productType) +
            QStringLiteral(" serial number ") + QString::number(mark.serial) + QStringLiteral(" did not complete.") +
            kNewLine + QStringLiteral("It was started on workstation ") + mark.workstation + QStringLiteral(" at ") +
            mark.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" with ") +
            mark.firmware + QLatin1Char('.') + kNewLine +
            QStringLiteral("That workstation holds its plan: continue the upload there.") + kNewLine + kNewLine;
  const QString title = QStringLiteral("Upload unfinished on another workstation");
  program_.Log(QStringLiteral("Uploads unfinished elsewhere: ") + text);
  bool goOn = false;
  if (request_.dryRun) {
    SafeMsgBox(program_,
               text + QStringLiteral("The dry run planned nothing, wrote nothing and did not restart the instrument."),
               Mb::IconExclamation, title);
  } else {
    goOn = SafeMsgBox(program_,
                      text + QStringLiteral("An upload here would keep what that upload left half-written.") +
                          kNewLine + QStringLiteral("Upload here anyway?"),
                      Mb::YesNo | Mb::IconExclamation | Mb::DefaultButton2, title) == MbAnswer::Yes;
    program_.Log(goOn ? QStringLiteral("User chose to upload here anyway")
                      : QStringLiteral("User chose to continue the upload on the other workstation"));
  }
  if (goOn) return true;
  program_.trail.Ended(TrailOutcome::Canceled);
  CancelConnection(program_);
  return false;
}

void UploadFlow::SayUnfinished(const UploadState& state) {
  const QString text =
      QStringLiteral("WARNING: Last upload did not complete successfully. Upload failed while writing to ") + kNewLine +
      ProductName(state.deviceType) + QStringLiteral(" serial number ") + QString::number(state.deviceSerial) +
      QStringLiteral(".") + kNewLine + kNewLine +
      QStringLiteral("The dry run planned nothing, wrote nothing and did not restart the instrument.") + kNewLine +
      QStringLiteral("To continue that upload, upload again without the dry run and answer \"Yes\" to ") + kNewLine +
      QStringLiteral("\"Continue last upload?\".");
  program_.Log(QStringLiteral("Dry run stopped: ") + text);
  SafeMsgBox(program_, text, Mb::IconExclamation, QStringLiteral("Last upload incomplete"));
}

bool UploadFlow::Verify(int i, const QString& fileName, bool againstInstrument, bool additional) {
  ShowStatus(program_, QStringLiteral("Verifying file . . . "), true);
  ConnectedLockdown lockdown(program_);
  VerifyPackageRequest verify;
  verify.fileName = fileName;
  verify.expectedProductType = Device(0).productType;
  verify.checkLockdown = againstInstrument;
  verify.instrumentVersion = link_.learned.instrumentVersion;
  verify.instrumentSerial = Device(0).serialNumber;
  verify.lockdown = &lockdown;
  if (againstInstrument) verify.instrumentChips = &link_.chips;
  const PackageCheck check = VerifyPackage(program_, verify);
  if (check.error) {
    FinalDisconnect();
    const QString text = QStringLiteral("File ") + fileName + QStringLiteral(" is invalid or corrupt!") +
                         (additional ? kNewLine : kNewLine + kNewLine) + QStringLiteral("Reason: ") + check.errorText;
    if (additional)
      SafeMsgBox(program_, text, Mb::Ok, QString());
    else
      SafeMsgBox(program_, text, Mb::IconError, QStringLiteral("File is corrupt"));
    return false;
  }
  UploadEntry& e = entries_[i];
  e.newUploadFileName = fileName;
  e.packageType = check.productId;
  e.packageSerial = check.serialNumber;
  e.packageOverwriteAll = check.overwriteAll;
  e.clearsLockdown = check.clearsLockdown;
  e.packageVersion = check.packageVersion;
  e.packageSha256 = check.sha256;
  return true;
}

// Shows why the package of entry i fits nothing connected; the operation ends.
bool UploadFlow::Refuse(int i) {
  const UploadEntry& e = entries_[i];
  const QString name = ProductName(e.packageType);
  const QString serial = QString::number(e.packageSerial);
  const QString current = ProductName(program_.currentProductType);
  const QString only = QStringLiteral("Error: This file can only be loaded on ") + name + QStringLiteral(" S/N ") +
                       serial + QLatin1Char('.');
  QString title;
  QString text;
  if (program_.settings.powerUserMode && e.typeFound) {
    title = QStringLiteral("Multiple ") + name + QStringLiteral(" devices detected");
    text = QStringLiteral("Error: Found more than one ") + name + QStringLiteral(", but did not find S/N ") + serial +
           QLatin1Char('.') + kNewLine + kNewLine + QStringLiteral("In order to upload this file, ") + name +
           QStringLiteral(" S/N ") + serial + QStringLiteral(" must be connected via QBX to your ") + current +
           QStringLiteral(", ") + kNewLine +
           QStringLiteral("or as a power-user you also have the option to change the serial number of one of these "
                          "instruments, ") +
           kNewLine + QStringLiteral("but you must have only one ") + name + QStringLiteral(" connected to do this.");
  } else if (e.packageSerial != 0 || e.typeFound) {
    if (e.packageType == program_.currentProductType) {
      title = name + QStringLiteral(" S/N & ") + serial + QStringLiteral(" required for this file");
      text = only;
    } else {
      title = name + QStringLiteral(" S/N & ") + serial + QStringLiteral(" must be connected via QBX");
      text = only + kNewLine + kNewLine + QStringLiteral("In order to upload this file, ") + name +
             QStringLiteral(" S/N ") + serial + QStringLiteral(" must be connected via QBX to your ") + current +
             QLatin1Char('.');
    }
  } else {
    title = name + QStringLiteral(" must be connected via QBX");
    text = QStringLiteral("Error: ") + name + QStringLiteral(" not detected.") + kNewLine + kNewLine +
           QStringLiteral("This file was intended for a ") + name + QStringLiteral(". In order to upload this file, ") +
           kNewLine + QStringLiteral("your ") + name + QStringLiteral(" must be connected via QBX to your ") + current +
           QLatin1Char('.');
  }
  SafeMsgBox(program_, text, Mb::IconError, title);
  entries_[i].newUploadFileName.clear();
  FinalDisconnect();
  return false;
}

QString UploadFlow::ChooseAdditionalFile() {
  const QString file = ShowOpenDialog(program_.ui, program_.settings.uploadFolder, kFirmwareFileFilter, QString());
  if (file.isEmpty()) {
    program_.Log(QStringLiteral("User chose \"cancel\" when asked to choose an additional file to upload"));
    FinalDisconnect();
  } else {
    program_.Log(QStringLiteral("User chose to upload an additional file: ") + file);
  }
  return file;
}

// A complete backup of another device was chosen: entry i may get a backup of
// its own, or nothing. False when the operation ends.
bool UploadFlow::SettleAdditional(int i) {
  while (!Fits(entries_[i], i)) {
    UploadEntry& e = entries_[i];
    if (!e.packageOverwriteAll) {
      if (e.packageType != Device(i).productType || !program_.settings.powerUserMode) e.newUploadFileName.clear();
      return true;
    }
    const QString who = DeviceName(i) + QStringLiteral(" serial number ") + QString::number(Device(i).serialNumber);
    const QString also =
        QStringLiteral("The backup file you chose was for ") + ProductName(e.packageType) +
        QStringLiteral(" serial number ") + QString::number(e.packageSerial) + QStringLiteral(". ") + kNewLine +
        QStringLiteral("Do you also have a backup file for ") + who + QLatin1Char('?') + kNewLine + kNewLine +
        QStringLiteral("Note that if you are reverting to a previous firmware version, you must load backup files ") +
        kNewLine +
        QStringLiteral("to revert the firmware on all QBX-connected instruments, or some of them may no longer ") +
        kNewLine + QStringLiteral("communicate properly on QBX due to protocol changes between firmware versions.");
    bool choose = SafeMsgBox(program_, also, Mb::YesNo, QStringLiteral("Select additional backup file?")) == MbAnswer::Yes;
    if (!choose) {
      const QString sure =
          QStringLiteral("Warning: mismatched firmware can cause one or more Orvane devices to not communicate "
                         "properly.") +
          kNewLine + kNewLine + QStringLiteral("Are you SURE you don't want to upload a backup file to ") + who +
          QLatin1Char('?');
      choose = SafeMsgBox(program_, sure, Mb::YesNo, QStringLiteral("Are you SURE?")) == MbAnswer::No;
    }
    if (!choose) {
      e.newUploadFileName.clear();
      return true;
    }
    const QString file = ChooseAdditionalFile();
    if (file.isEmpty() || !Verify(i, file, true, true)) return false;
  }
  return true;
}

bool UploadFlow::AssignPackages() {
  for (int i = 0; i <= devices_; ++i) {
    UploadEntry& e = entries_[i];
    if (request_.prerequisiteUpload && i != link_.targetQbxIndex) continue;
    // The steps of an upgrade belong to the device that needed them.
    if (!request_.prerequisiteUpload) {
      program_.transfer.upgradeStep.clear();
      program_.transfer.earlierStepWritten = false;
    }
    QString name = uploadFileName_;
    if (name.contains(kLatestFirmware)) {
      const FirmwareConfig config = ConfigFor(Device(i).productType);
      name = config.newFirmwareFile == kUnknownFirmware ? QString()
                                                        : QString(name).replace(kLatestFirmware, config.newFirmwareFile);
    } else if (request_.upgradeForRmaBackup && !request_.prerequisiteUpload) {
      // The site's RMA package pattern: "?" stands for the product type
      // wherever it stands, "basecode_?" or not.
      name.replace(QLatin1Char('?'), QString::number(Device(i).productType));
    } else if (name.contains(kBasecodePattern)) {
      name.replace(kBasecodePattern, QStringLiteral("basecode_") + QString::number(Device(i).productType));
    }
    program_.Log(QStringLiteral("NewUploadFileName(%1) = ").arg(i) + Quoted(name));
    if (name.isEmpty()) continue;
    if (!Verify(i, name, i == 0, false)) return false;
    // The step's windows name the firmware it installs; a package without a
    // version entry by its file.
    if (request_.prerequisiteUpload)
      program_.transfer.upgradeStep =
          QStringLiteral("Step %1 of %2: intermediate firmware %3")
              .arg(request_.upgradeStep)
              .arg(request_.upgradeSteps)
              .arg(e.packageVersion == FirmwareVersion{} ? QFileInfo(name).fileName() : FormatVersion(e.packageVersion));
    for (int j = 0; j <= devices_; ++j) {
      if (Device(j).productType != e.packageType) continue;
      if (e.typeFound)
        e.typeFoundTwice = true;
      else
        e.typeFound = true;
      if (e.packageSerial == 0 || e.packageSerial == Device(j).serialNumber) e.matched = true;
    }
    if (!e.matched) {
      // A power user may load a package tied to another serial number onto
      // the one device of its type (the engine then asks about changing the
      // serial number).
      if (program_.settings.powerUserMode && e.typeFound && !(e.packageSerial != 0 && e.typeFoundTwice)) {
        if (e.packageType != Device(i).productType) e.newUploadFileName.clear();
        continue;
      }
      return Refuse(i);
    }
    if (!request_.prerequisiteUpload && !Fits(e, i) && !SettleAdditional(i)) return false;
  }
  return true;
}

QString UploadFlow::AskBackupFile(const QString& defaultName) {
  for (;;) {
    const QString file = ShowSaveDialog(program_.ui, program_.settings.backupFolder, kFirmwareFileFilter, defaultName);
    if (file.isEmpty()) {
      program_.Log(QStringLiteral("User chose \"cancel\" when asked to choose a backup file"));
      return {};
    }
    program_.Log(QStringLiteral("User chose backup file: ") + file);
    if (ConfirmReplaceFile(program_, file, kUploadLogName)) return file;
  }
}

void UploadFlow::ChooseBackups() {
  const QString stamp = TimeStamp();
  QString information;
  QString folder = WithTrailingSlash(request_.backupFolder);
  bool entryZeroWanted = false;
  for (int i = 0; i <= devices_; ++i) {
    UploadEntry& e = entries_[i];
    if (request_.prerequisiteUpload) {
      e.doBackup = request_.prerequisiteDoBackup;
      e.bfName = request_.prerequisiteBfName;
      continue;
    }
    const QString name = DeviceName(i);
    const QString serial = QString::number(Device(i).serialNumber);
    const QString defaultName = DefaultBackupName(Device(i).productType, Device(i).serialNumber, stamp);
    const QString title = QStringLiteral("Create backup of ") + name + QLatin1Char('?');
    const QString question =
        QStringLiteral("Do you want to create a backup of your ") + name + QStringLiteral(" (S/N ") + serial + QLatin1Char(')');
    for (;;) {
      bool wanted = false;
      if (request_.upgradeForRmaBackup) {
        wanted = true;
      } else if (devices_ == 0) {
        wanted = SafeMsgBox(program_, question + QStringLiteral(" before this upload?"), Mb::YesNo, title) == MbAnswer::Yes;
      } else if (program_.settings.powerUserMode) {
        wanted = SafeMsgBox(program_,
                            question + QStringLiteral(" before this upload?") + kNewLine + kNewLine +
                                QStringLiteral("Note: if you back up your EFIS, you should back up your autopilot ") +
                                kNewLine + QStringLiteral("hardware, and vice-versa."),
                            Mb::YesNo, title) == MbAnswer::Yes;
      } else if (i == 0) {
        wanted = SafeMsgBox(program_,
                            question + QStringLiteral(" ") + kNewLine +
                                QStringLiteral("and autopilot hardware before this upload?"),
                            Mb::YesNo, title) == MbAnswer::Yes;
        entryZeroWanted = wanted;
      } else {
        wanted = entryZeroWanted;
      }
      if (!wanted) break;
      if (request_.upgradeForRmaBackup) {
        e.bfName = RmaBackupFolder(program_, request_.rmaNumber) + QStringLiteral("rma_") + request_.rmaNumber +
                   QStringLiteral("_sn_") + serial + QStringLiteral("_COMPLETE_BACKUP.efs");
        program_.Log(QStringLiteral("RMA backup file: ") + e.bfName);
        break;
      }
      if (program_.settings.powerUserMode) {
        e.bfName = AskBackupFile(defaultName);
        if (e.bfName.isEmpty()) continue;
        break;
      }
      if (folder.isEmpty()) {
        folder = WithTrailingSlash(BrowseForFolder(
            program_.ui, program_.settings.backupFolder,
            devices_ > 0 ? QStringLiteral("Select a folder in which to save your backup files")
                         : QStringLiteral("Select a folder in which to save your backup file"),
            QString()));
        if (folder.isEmpty()) continue;
      }
      if (information.isEmpty()) information = BackupInformationStart(folder, devices_ > 0);
      // The names carry the time to the millisecond; a file of that name
      // would still never be replaced unasked.
      if (!ConfirmReplaceFile(program_, folder + defaultName, kUploadLogName)) break;
      e.bfName = folder + defaultName;
      information += defaultName + kNewLine;
      break;
    }
    e.doBackup = !e.bfName.isEmpty();
    program_.Log(QStringLiteral("DoBackup(%1) = %2, BFName(%1) = ")
                     .arg(i)
                     .arg(e.doBackup ? QStringLiteral("True") : QStringLiteral("False")) +
                 Quoted(e.bfName));
  }
  if (!information.isEmpty())
    SafeMsgBox(program_, information + kNewLine + QStringLiteral("Click \"OK\" to continue"), Mb::Ok,
               QStringLiteral("Backup file information"));
}

// The intermediate firmware each prerequisite of the entry's product asks
// for, lowest first. False when one failed or did not take: the final
// firmware is then not sent.
bool UploadFlow::InstallPrerequisites(int i) {
  const FirmwareConfig config = ConfigFor(Device(i).productType);
  UploadEntry& e = entries_[i];
  const auto needed = [&](int k, int currentMajor) {
    return currentMajor < config.prerequisiteMajor[k] && config.prerequisiteMajor[k] < e.packageVersion.major;
  };
  // The upgrade says it has steps, numbered, each job's window with its own.
  int steps = 1;
  for (int k = 0; k < config.prerequisiteCount; ++k) steps += needed(k, link_.learned.instrumentVersion.major);
  int step = 0;
  for (int k = 0; k < config.prerequisiteCount; ++k) {
    const int major = config.prerequisiteMajor[k];
    if (!needed(k, link_.learned.instrumentVersion.major)) continue;
    ShowResetNotice(program_);
    ShowStatus(program_, QStringLiteral("Uploading intermediate firmware"), true);
    UploadRequest intermediate;
    intermediate.uploadFileName = config.prerequisiteFile[k];
    intermediate.upgradeForRmaBackup = request_.upgradeForRmaBackup;
    intermediate.prerequisiteUpload = true;
    intermediate.prerequisiteDoBackup = e.doBackup;
    intermediate.prerequisiteBfName = e.bfName;
    intermediate.upgradeStep = ++step;
    intermediate.upgradeSteps = steps;
    intermediate.autoUpgrade = request_.autoUpgrade;
    intermediate.verifyAfterWrite = request_.verifyAfterWrite;
    intermediate.showChanges = request_.showChanges;
    if (e.doBackup) backupBefore_[i] = e.bfName;
    bool installed = UploadNewFirmware(program_, intermediate);
    if (installed) {
      ShowStatus(program_, QStringLiteral("Rebooting . . . "), true);
      Disconnect(program_, true, true);
      installed = Connect(program_, {.newConnection = true, .reporting = true, .promptsDone = true});
      // An instrument that lost its identity may not even connect as the
      // product chosen; say what it lost rather than only that it failed.
      if (!StillIdentified(i)) {
        if (link_.linkConnected) FinalDisconnect();
        return false;
      }
    } else if (link_.linkConnected) {
      FinalDisconnect();
    }
    if (!installed) {
      SafeMsgBox(program_,
                 QStringLiteral("The intermediate firmware ") + QFileInfo(intermediate.uploadFileName).fileName() +
                     QStringLiteral(" could not be installed on ") + DeviceName(i) + QStringLiteral(" serial number ") +
                     QString::number(Device(i).serialNumber) + QStringLiteral(".") + kNewLine +
                     QStringLiteral("The final firmware was not sent."),
                 Mb::IconError, QStringLiteral("Upload Failed"));
      return false;
    }
    if (link_.learned.instrumentVersion.major < major) {
      // Nothing more goes to this instrument: it is let go to run the
      // firmware it has, before the box, as at every other way out.
      FinalDisconnect();
      SafeMsgBox(program_,
                 DeviceName(i) + QStringLiteral(" serial number ") + QString::number(Device(i).serialNumber) +
                     QStringLiteral(" still has firmware ") + FormatVersion(link_.learned.instrumentVersion) +
                     QStringLiteral(" after the intermediate firmware; it needs version ") + QString::number(major) +
                     QStringLiteral(" or later first.") + kNewLine + QStringLiteral("The final firmware was not sent."),
                 Mb::IconError, QStringLiteral("Upload Failed"));
      return false;
    }
    ShowStatus(program_, QStringLiteral("Uploading final firmware"), true);
    e.doBackup = false;
    e.bfName.clear();
    program_.transfer.earlierStepWritten = true;
  }
  if (step > 0)
    program_.transfer.upgradeStep =
        QStringLiteral("Step %1 of %1: firmware %2").arg(steps).arg(FormatVersion(e.packageVersion));
  return true;
}

bool UploadFlow::RunJob(int i) {
  const UploadEntry& e = entries_[i];
  TransferJobInputs job;
  job.doBackup = e.doBackup;
  job.backupOnly = e.newUploadFileName.isEmpty();
  job.bfName = e.bfName;
  job.newUploadFileName = e.newUploadFileName;
  job.upgradeForRmaBackup = request_.upgradeForRmaBackup;
  job.clearLockdown = e.clearsLockdown;
  job.resumeUpload = resume_.resume;
  job.resumeCount = resume_.state.resumePosition;
  job.autoUpgrade = request_.autoUpgrade;
  job.packageSha256 = e.packageSha256;
  job.verifyAfterWrite = request_.verifyAfterWrite;
  job.dryRun = request_.dryRun;
  job.showChanges = request_.showChanges;
  if (e.doBackup) backupBefore_[i] = e.bfName;
  judged_ = -1;
  RunTransferJob(program_, job);
  ShowProgressWindow(program_);
  last_ = program_.transfer.job.out;
  blocksVerified_ += last_.blocksVerified;
  blocksRewritten_ += last_.blocksRewritten;
  if (!last_.changeSummary.isEmpty())
    SafeMsgBox(program_, last_.changeSummary, Mb::Ok,
               QStringLiteral("Dry run: ") + DeviceName(i) + QStringLiteral(" S/N ") +
                   QString::number(Device(i).serialNumber));
  return last_.jobSucceeded;
}

bool UploadFlow::RunOemSettingsJob() {
  TransferJobInputs job;
  job.newUploadFileName = oemSettingsFile_;
  job.clearLockdown = oemSettingsClearsLockdown_;
  job.packageSha256 = oemSettingsSha256_;
  job.verifyAfterWrite = request_.verifyAfterWrite;
  job.showChanges = request_.showChanges;
  judged_ = -1;
  RunTransferJob(program_, job);
  ShowProgressWindow(program_);
  last_ = program_.transfer.job.out;
  blocksVerified_ += last_.blocksVerified;
  blocksRewritten_ += last_.blocksRewritten;
  return last_.jobSucceeded;
}

bool UploadFlow::RunJobs() {
  for (int i = 0; i <= devices_; ++i) {
    UploadEntry& e = entries_[i];
    if (request_.prerequisiteUpload && i != link_.targetQbxIndex) continue;
    // The steps of an upgrade belong to the device that needed them.
    if (!request_.prerequisiteUpload) {
      program_.transfer.upgradeStep.clear();
      program_.transfer.earlierStepWritten = false;
    }
    if (e.newUploadFileName.isEmpty() && !e.doBackup && !resume_.resume) continue;
    if (!request_.prerequisiteUpload && i > 0) {
      link_.targetQbxIndex = i;
      if (!Connect(program_, {.tolerant = resume_.resume, .skipUploadCheck = true})) {
        allProgrammed_ = false;
        return false;
      }
      NoteIdentity(i);
    }
    if (resume_.resume) {
      const bool interrupted = Device(i).productType == resume_.state.deviceType &&
                               Device(i).serialNumber == resume_.state.deviceSerial;
      if (!interrupted) {
        if (i > 0 && !Disconnect(program_, false, false)) return false;
        continue;
      }
      resumed_ = i;
    }
    attempted_ = true;
    if (IsQBXHost(Device(i).productType) && link_.learned.instrumentVersion.major < 5 &&
        !e.newUploadFileName.isEmpty() && e.packageVersion.major >= 5)
      autopilotNote_ = true;
    if (!request_.prerequisiteUpload && !resume_.resume && !request_.dryRun && !e.newUploadFileName.isEmpty() &&
        !InstallPrerequisites(i)) {
      allProgrammed_ = false;
      return false;
    }
    // The boxes show versions from before the upload: emptied once a device
    // gets firmware of another major, minor or build number.
    const FirmwareVersion& current = link_.learned.instrumentVersion;
    versionsChanged_ = versionsChanged_ ||
                       (!e.newUploadFileName.isEmpty() && !request_.dryRun &&
                        (current.major != e.packageVersion.major || current.minor != e.packageVersion.minor ||
                         current.build != e.packageVersion.build));
    if (versionsChanged_) program_.ui.ShowVersionText(QString(), false);
    const bool succeeded = RunJob(i);
    if (i == 0 && !last_.oemSettingsFile.isEmpty() && !request_.dryRun) {
      oemSettingsFile_ = last_.oemSettingsFile;
      oemSettingsSha256_ = last_.oemSettingsSha256;
      oemSettingsClearsLockdown_ = last_.oemSettingsClearsLockdown;
      ShowStatus(program_, QStringLiteral("Uploading OEM Settings (1 of 2)"), true);
      RunOemSettingsJob();
    }
    if (!succeeded || !last_.jobSucceeded) allProgrammed_ = false;
    // A dry run's images hold the plan, not what the instrument holds.
    if (last_.jobSucceeded && !request_.dryRun && !StillIdentified(i)) return false;
    if (!last_.jobSucceeded && !last_.stoppedBeforeWriting) {
      SafeMsgBox(program_,
                 QStringLiteral("Upload failed to ") + DeviceName(i) + QStringLiteral(" serial number ") +
                     QString::number(Device(i).serialNumber) + QStringLiteral(".") + kNewLine +
                     QStringLiteral("Try uploading again, but do not disconnect your instrument from its power supply ") +
                     kNewLine + QStringLiteral("until you have successfully uploaded, or you may cause permanent damage."),
                 Mb::IconError, QStringLiteral("Upload Failed - Do not disconnect!"));
      return false;
    }
    if (!request_.prerequisiteUpload && i > 0 && !Disconnect(program_, false, false)) {
      allProgrammed_ = false;
      return false;
    }
  }
  return true;
}

bool UploadFlow::End() {
  if (request_.prerequisiteUpload) return allProgrammed_ && last_.jobSucceeded;
  program_.transfer.upgradeStep.clear();
  program_.transfer.earlierStepWritten = false;
  if (request_.dryRun && attempted_) {
    // Every summary has been shown; the plans could be built.
    if (link_.linkConnected) FinalDisconnect();
    return allProgrammed_ && last_.jobSucceeded;
  }
  if (attempted_) {
    QString resumedTitle;
    QString resumedText;
    bool restarted = false;
    if (last_.jobSucceeded || last_.stoppedBeforeWriting) {
      if (link_.targetQbxIndex != 0) {
        link_.targetQbxIndex = 0;
        if (!Connect(program_, {.skipUploadCheck = true})) allProgrammed_ = false;
      }
      if (!oemSettingsFile_.isEmpty()) {
        ShowStatus(program_, QStringLiteral("Rebooting . . . "), true);
        Disconnect(program_, true, true);
        if (Connect(program_, {.newConnection = true, .reporting = true, .promptsDone = true})) {
          ShowStatus(program_, QStringLiteral("Uploading OEM Settings (2 of 2)"), true);
          if (!RunOemSettingsJob()) allProgrammed_ = false;
        } else {
          allProgrammed_ = false;
        }
      }
      // Unless the instrument's datamap has been read back since the last
      // job wrote: as the last connection read it, or read back now.
      if (last_.jobSucceeded && judged_ != 0) StillIdentified(0);
      if (last_.jobSucceeded && resume_.resume) resumedText = ResumedOutcome(resumedTitle);
      restarted = FinalDisconnect();
    } else if (link_.loaderMode || link_.linkConnected) {
      // A job that failed after it began writing and left the link open: the
      // instrument keeps its loader (a reset would start half-written
      // firmware) for the upload's continuation; the port goes back to the
      // search and the window's controls to the user.
      CancelConnection(program_);
    }
    if (versionsChanged_) program_.ui.ShowVersionText(QString(), false);
    // Success only when every device with a package took it; each failure
    // has had its own box.
    if (last_.jobSucceeded && allProgrammed_) {
      const QString name = DeviceName(0);
      if (!restarted) return SayRestartNotConfirmed();
      if (last_.rmaSettingsUploaded) {
        SafeMsgBox(program_, QStringLiteral("RMA Settings Successfully Uploaded. Ready for Desktop Verification."),
                   Mb::Ok, QStringLiteral("Ready for DV"));
      } else if (autopilotNote_ && !request_.upgradeForRmaBackup) {
        SafeMsgBox(program_,
                   QStringLiteral("Upload Successfully Completed.") + kNewLine + kNewLine +
                       QStringLiteral("If you have autopilot hardware, you can now configure this ") + name + kNewLine +
                       QStringLiteral("to control that hardware. See the latest ") + name +
                       QStringLiteral(" Installation Guide ") + kNewLine +
                       QStringLiteral("(Autopilot Chapter) for more information. ") + kNewLine + kNewLine +
                       QStringLiteral("You may need to upgrade your autopilot hardware to the latest firmware ") +
                       kNewLine + QStringLiteral("version after QBX has been configured.") + VerifiedLine(),
                   Mb::Ok, QStringLiteral("Upload Successful"));
      } else if (!resumedTitle.isEmpty()) {
        SafeMsgBox(program_, resumedText + VerifiedLine(), Mb::Ok, resumedTitle);
      } else if (!request_.upgradeForRmaBackup) {
        SafeMsgBox(program_, QStringLiteral("Upload Successfully Completed") + resumedText + VerifiedLine(), Mb::Ok,
                   QStringLiteral("Upload Successful"));
      }
    }
    return last_.jobSucceeded && allProgrammed_;
  }
  if (resume_.resume) {
    SafeMsgBox(program_,
               QStringLiteral("Could not detect ") + ProductName(resume_.state.deviceType) +
                   QStringLiteral(" serial number ") + QString::number(resume_.state.deviceSerial) +
                   QStringLiteral(" to complete upload."),
               Mb::Ok, QString());
  } else {
    program_.Log(QStringLiteral("********************************* We should never get here!! "
                                "*********************************"));
    SafeMsgBox(program_, QStringLiteral("Error: Nothing was uploaded."), Mb::Ok, QString());
  }
  FinalDisconnect();
  return false;
}

// Every block was written, but the instrument did not take the EOT that
// restarts it (the line was lost at the end): what was verified is said, and
// nothing more. Returns false: the upload is not known to have completed.
bool UploadFlow::SayRestartNotConfirmed() {
  const QString who = DeviceName(0) + QStringLiteral(" serial number ") + QString::number(Device(0).serialNumber);
  const QString readBack =
      judged_ == 0 ? QStringLiteral(". Its datamap, read back before the disconnection, names firmware ") +
                         FormatVersion(link_.learned.instrumentVersion) + QStringLiteral(" and serial number ") +
                         QString::number(link_.learned.instrumentSerial)
                   : QString();
  const QString text = QStringLiteral("Every block of the upload to ") + who + QStringLiteral(" was written") +
                       readBack + QStringLiteral(".") + VerifiedLine() + kNewLine + kNewLine +
                       QStringLiteral("The instrument did not confirm its restart: the connection was lost at the end.") +
                       kNewLine +
                       QStringLiteral("Cycle its power, then detect its firmware version to check that it runs it.");
  program_.Log(QStringLiteral("Restart not confirmed: ") + text);
  program_.trail.Ended(TrailOutcome::Failed);
  SafeMsgBox(program_, text, Mb::IconExclamation, QStringLiteral("Upload written - restart not confirmed"));
  return false;
}

// A resumed upload finishes the package that was interrupted, which may be
// intermediate firmware on the way to the version asked for now: the
// instrument is restarted and its datamap read again to say what it runs.
// Returns the paragraph for the closing box; sets title when the instrument
// does not run the version the upgrade is for (the box then says so instead).
QString UploadFlow::ResumedOutcome(QString& title) {
  program_.trail.Resumed();
  if (link_.targetQbxIndex != 0) return {};
  ShowStatus(program_, QStringLiteral("Rebooting . . . "), true);
  Disconnect(program_, true, true);
  if (!Connect(program_, {.newConnection = true, .reporting = true, .promptsDone = true})) return {};
  // A device on the bus is reached through the instrument, read and judged
  // as it now stands, and the link given back to the instrument.
  const int i = resumed_;
  FirmwareVersion runs = link_.learned.instrumentVersion;
  if (i > 0) {
    link_.targetQbxIndex = i;
    const bool read = Connect(program_, {.reporting = true, .skipUploadCheck = true});
    if (read) {
      runs = link_.learned.instrumentVersion;
      StillIdentified(i);
      Disconnect(program_, false, false);
    }
    link_.targetQbxIndex = 0;
    Connect(program_, {.skipUploadCheck = true});
    if (!read) return {};
  }
  const QString who = DeviceName(i) + QStringLiteral(" serial number ") + QString::number(Device(i).serialNumber);
  const QString running = FormatVersion(runs);
  const QString chosen = request_.autoUpgrade ? ConfigFor(Device(i).productType).newFirmwareDisplayVersion : QString();
  if (chosen.isEmpty() || chosen == kUnknownFirmware || chosen == running)
    return kNewLine + kNewLine + who + QStringLiteral(" now runs firmware ") + running + QLatin1Char('.');
  title = QStringLiteral("Upgrade not finished");
  return QStringLiteral("The interrupted upload was completed: ") + who + QStringLiteral(" now runs firmware ") +
         running + QStringLiteral(", not ") + chosen + QLatin1Char('.') + kNewLine +
         QStringLiteral("Run \"Upgrade to Firmware\" again to install ") + chosen + QLatin1Char('.');
}

bool UploadFlow::Run() {
  if (!Prepare()) return false;
  NoteIdentity(link_.targetQbxIndex);
  if (link_.qbxDeviceCount > kMaxUploadEntries - 1) {
    FinalDisconnect();
    SafeMsgBox(program_,
               QStringLiteral("Error: %1 devices were reported on QBX; this program can upload to at most %2.")
                   .arg(link_.qbxDeviceCount)
                   .arg(kMaxUploadEntries - 1),
               Mb::IconError, QStringLiteral("Too many QBX devices"));
    return false;
  }
  devices_ = BusDeviceCount(link_);
  if (!resume_.resume) {
    if (!AssignPackages()) return false;
    if (!request_.dryRun) ChooseBackups();
  }
  RunJobs();
  return End();
}

}  // namespace

bool UploadNewFirmware(Program& program, const UploadRequest& request) {
  UploadFlow flow(program, request);
  return flow.Run();
}

QString RmaBackupFolder(const Program& program, const QString& rmaNumber) {
  const QString base = program.site.rmaBackupFolder;
  bool numeric = false;
  const int n = rmaNumber.toInt(&numeric);
  if (rmaNumber.size() >= 7 || !numeric || n < 0) return base;
  const auto folder = [&base](int lo, int span) {
    return base + QStringLiteral("rma %1-%2/").arg(lo).arg(lo + span - 1);
  };
  const QString thousands = folder(n / 1000 * 1000, 1000);
  if (!QDir(thousands).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) return thousands;
  const QString hundreds = folder(n / 200 * 200, 200);
  QDir().mkdir(hundreds);
  return hundreds;
}

}  // namespace orvane
