// The backup stage of a transfer job: chooses the sections of the connected
// instrument, reads their blocks and writes them into a package file. The file
// grows under "<name>.partial" and takes its name only when complete; a
// stopped backup stays behind as "<name>.partial".
#pragma once

#include <QString>

namespace orvane {

class Program;

inline const QString kPartialSuffix = QStringLiteral(".partial");

// " Backup of <product> S/N <serial> in progress", for the addressed device.
QString BackupCaption(const Program& program);

// True when the job goes on (the backup is written, or none was asked for);
// false when it stopped (the abort path has told the user).
bool CreateBackup(Program& program);

}  // namespace orvane
