// "Create Firmware Backup": one backup file for the instrument on the port and
// for every device on its bus, named and placed as the user chooses.
#pragma once

#include <QString>
#include <QStringList>

namespace orvane {

class Program;

inline const QString kFirmwareFileFilter = QStringLiteral("Orvane Firmware File (*.efs)|*.efs|All Files (*.*)|*.*");

// "<product>_sn<serial>_backup_<time stamp>.efs".
QString DefaultBackupName(int productType, int serial, const QString& timeStamp);

// The information box's opening, before the names of the files: where the
// backups go and what they are.
QString BackupInformationStart(const QString& folder, bool severalFiles);

// The action. In normal mode folder, when given, is where the backups go
// without asking (the command line's choice); empty: the user is asked.
// True when at least one backup was made and every backup made succeeded.
// written, when given, receives the name of every backup completed.
bool CreateFirmwareBackup(Program& program, const QString& folder = {}, QStringList* written = nullptr);

}  // namespace orvane
