/*
 * Backs up the firmware of the instrument on the port and of each device on its bus, one file per
 * device. CreateFirmwareBackup first gathers every destination. A power user picks a file for each
 * device through AskForBackupFile. A normal user picks one folder for all through AskForFolder,
 * unless the caller passed one. The planned names are then shown, and one backup-only transfer job
 * runs for each chosen entry. Bus devices are reached by setting the link's target index and
 * connecting, and the target is set back to 0 before the final disconnection.
 */
#include "operations/FirmwareBackup.h"

#include <QFileInfo>
#include <QVector>

#include "link/Connection.h"
#include "link/SafeMsgBox.h"
#include "shell/Catalogue.h"
#include "shell/FileRoutines.h"
#include "shell/Program.h"
#include "transfer/TransferJob.h"

namespace orvane {

namespace {


// One planned backup. An entry left at its defaults is skipped by the job loop.
struct BackupEntry {
  bool doBackup = false;
  QString bfName;
};


// A power user's answer for one device: the file chosen, or the empty text
// for no backup of it.
QString AskForBackupFile(Program& program, int entry, bool busDevices, const QString& defaultName) {
  const BusDevice& device = program.link.qbxDevices[entry];
  const QString name = ProductName(device.productType);
  const QString who = name + QStringLiteral(" (S/N ") + QString::number(device.serialNumber) + QLatin1Char(')');
  // With no bus devices, the first pass asks nothing; after a cancelled dialog or a refused
  // replacement, the user is asked whether to cancel, and "No" continues. With bus devices, every
  // pass asks the yes/no question again.
  for (bool firstAttempt = true;; firstAttempt = false) {
    bool wanted = false;
    if (!busDevices) {
      wanted = firstAttempt ||
               SafeMsgBox(program, QStringLiteral("Do you want to cancel this backup of your ") + who + QLatin1Char('?'),
                          Mb::YesNo | Mb::YesEnds,
                          QStringLiteral("Cancel backup of ") + name + QLatin1Char('?')) == MbAnswer::No;
    } else {
      wanted = SafeMsgBox(program,
                          QStringLiteral("Do you want to create a backup of your ") + who + QLatin1Char('?') +
                              kNewLine + kNewLine +
                              QStringLiteral("Note: if you back up your EFIS, you should back up your autopilot ") +
                              kNewLine + QStringLiteral("hardware, and vice-versa."),
                          Mb::YesNo, QStringLiteral("Create backup of ") + name + QLatin1Char('?')) == MbAnswer::Yes;
    }
    // Declining returns the empty text, so this device gets no backup.
    if (!wanted) return {};
    const QString file = ShowSaveDialog(program.ui, program.settings.backupFolder, kFirmwareFileFilter, defaultName);
    if (file.isEmpty()) {
      program.Log(QStringLiteral("User chose \"cancel\" when asked to choose a file name for the backup"));
      continue;
    }
    // Logged here only for a file that is there already, before the question
    // whether to replace it.
    if (QFileInfo::exists(file)) program.Log(QStringLiteral("User chose backup file: ") + file);
    // Refusing to replace the existing file goes back to the start of the loop rather than giving
    // up.
    if (!ConfirmReplaceFile(program, file)) continue;
    return file;
  }
}

// A normal user's folder for all backups of this run; empty when they gave up.
QString AskForFolder(Program& program, bool busDevices) {
  const QString prompt = busDevices ? QStringLiteral("Select a folder in which to save your backup files")
                                    : QStringLiteral("Select a folder in which to save your backup file");
  for (;;) {
    const QString folder = BrowseForFolder(program.ui, program.settings.backupFolder, prompt, QString());
    // An empty choice leads to the question whether to cancel; "No" shows the folder browser
    // again.
    if (!folder.isEmpty()) return folder;
    if (SafeMsgBox(program, QStringLiteral("Invalid Directory. Do you wish to cancel this operation?"),
                   Mb::YesNo | Mb::YesEnds, QStringLiteral("Invalid Directory")) == MbAnswer::Yes)
      return {};
  }
}

}  // namespace

QString DefaultBackupName(int productType, int serial, const QString& timeStamp) {
  return ProductName(productType) + QStringLiteral("_sn") + QString::number(serial) + QStringLiteral("_backup_") + timeStamp +
         QStringLiteral(".efs");
}

QString BackupInformationStart(const QString& folder, bool severalFiles) {
  return (severalFiles ? QStringLiteral("Your backup files will be stored in this directory: ")
                       : QStringLiteral("Your backup file will be stored in this directory: ")) +
         kNewLine + kNewLine + folder + kNewLine + kNewLine +
         (severalFiles ? QStringLiteral("The backup files to be stored are: ")
                       : QStringLiteral("The backup file to be stored is: ")) +
         kNewLine + kNewLine;
}

bool CreateFirmwareBackup(Program& program, const QString& folder, QStringList* written) {
  LinkState& link = program.link;
  // Nothing is asked when the first connection fails.
  if (!Connect(program, {.newConnection = true, .reporting = true})) return false;
  const QString stamp = TimeStamp();
  const int devices = BusDeviceCount(link);
  // One entry per device: index 0 for the instrument, then one for each bus device.
  QVector<BackupEntry> entries(devices + 1);
  QString information;
  bool powerUserChoseFile = false;
  // With a folder given by the caller, no folder is asked for. The trailing slash lets the default
  // names be appended directly.
  QString backupFolder = WithTrailingSlash(folder);
  for (int i = 0; i <= devices; ++i) {
    const BusDevice& device = link.qbxDevices[i];
    const QString defaultName = DefaultBackupName(device.productType, device.serialNumber, stamp);
    if (program.settings.powerUserMode) {
      const QString file = AskForBackupFile(program, i, devices > 0, defaultName);
      // A power user's empty answer skips only this device.
      if (file.isEmpty()) continue;
      entries[i] = {true, file};
      powerUserChoseFile = true;
      continue;
    }
    if (i == 0) {
      if (backupFolder.isEmpty()) backupFolder = AskForFolder(program, devices > 0);
      if (!backupFolder.isEmpty()) information = BackupInformationStart(backupFolder, devices > 0);
    }
    if (backupFolder.isEmpty()) continue;
    entries[i] = {true, backupFolder + defaultName};
    information += defaultName + kNewLine;
  }
  if (!information.isEmpty())
    SafeMsgBox(program, information + kNewLine + QStringLiteral("Click \"OK\" to continue"), Mb::Ok,
               QStringLiteral("Backup file information"));

  bool lastSucceeded = false;
  bool allSucceeded = true;
  int jobs = 0;
  for (int i = 0; i <= devices; ++i) {
    if (!entries[i].doBackup) continue;
    program.Log(QStringLiteral("Backup for QBX #%1: ").arg(i) + entries[i].bfName);
    if (i > 0) {
      link.targetQbxIndex = i;
      // A failed connection to a bus device ends the loop; backups already made stay in written.
      if (!Connect(program, {})) break;
    }
    TransferJobInputs job;
    job.doBackup = job.backupOnly = true;
    job.bfName = entries[i].bfName;
    RunTransferJob(program, job);
    ShowProgressWindow(program);
    // Holds only the outcome of the latest job; the power-user box below reads it, while the
    // return value uses allSucceeded.
    lastSucceeded = program.transfer.job.out.jobSucceeded;
    if (lastSucceeded && written) written->append(entries[i].bfName);
    allSucceeded = allSucceeded && lastSucceeded;
    ++jobs;
    // Each bus device is disconnected after its job; a failure stops the remaining ones.
    if (i > 0 && !Disconnect(program, false, false)) break;
  }
  // The link is pointed back at the instrument so that the final disconnection below addresses it.
  if (link.targetQbxIndex != 0) {
    link.targetQbxIndex = 0;
    Connect(program, {});
  }
  Disconnect(program, true, false);
  if (powerUserChoseFile) {
    if (lastSucceeded)
      SafeMsgBox(program, QStringLiteral("Backup Successfully Completed"), Mb::Ok, QStringLiteral("Backup Successful"));
    else
      SafeMsgBox(program, QStringLiteral("Backup failed"), Mb::IconError, QStringLiteral("Backup Failed"));
  }
  // When nothing was chosen, jobs stays 0 and the result is false even though nothing failed.
  return jobs > 0 && allSucceeded;
}

}  // namespace orvane
