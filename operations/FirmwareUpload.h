// "Upload Firmware/Settings Backup", "Upload Firmware Backup" and the upgrade
// entry: a package for the instrument on the port and for every device on its
// bus, backups first, intermediate firmware where an instrument cannot jump
// straight to the new version, one transfer job per device, one closing
// message.
#pragma once

#include <QString>

namespace orvane {

class Program;

// Stands for the current firmware of each device's product.
inline const QString kLatestFirmware = QStringLiteral("*LATEST*");

struct UploadRequest {
  // The package; empty: the user chooses it; kLatestFirmware; or a name with
  // "basecode_?", the "?" standing for each device's product type (for the
  // RMA upgrade every "?" of the site's pattern does).
  QString uploadFileName;
  bool upgradeForRmaBackup = false;  // the RMA settings backup's upgrade: backups to the RMA folder, no questions
  QString rmaNumber;                 // with upgradeForRmaBackup: the RMA the backups are named and filed under
  bool prerequisiteUpload = false;   // installs an intermediate firmware for the caller
  bool prerequisiteDoBackup = false;
  QString prerequisiteBfName;
  // With prerequisiteUpload: which step of the caller's upgrade it is, of how many.
  int upgradeStep = 0;
  int upgradeSteps = 0;
  bool autoUpgrade = false;          // from the upgrade entry of the action list
  // In normal mode, the folder for the backups (the command line's answer to
  // the folder dialog); empty: the user is asked.
  QString backupFolder;
  // Every written block read back and compared before the instrument leaves
  // its loader.
  bool verifyAfterWrite = false;
  // Each device's plan summarised instead of programmed: no backup, no
  // intermediate firmware, nothing written, the upload state file untouched.
  bool dryRun = false;
  // Each device's plan summarised before programming, with the choice to cancel.
  bool showChanges = false;
};

// True when every device that had a package was programmed (or needed nothing).
bool UploadNewFirmware(Program& program, const UploadRequest& request);

// The folder of the site's RMA backups for an RMA number: a folder per
// thousand numbers when one exists, else one per two hundred (made when
// missing); the base folder for a number that is not one of up to six digits.
QString RmaBackupFolder(const Program& program, const QString& rmaNumber);

}  // namespace orvane
