// Reading and writing the checklist file (.ckl) that keeps checklist tables between runs:
// version 2 (menus, pages and texts) and the older version 1 (five lists).
#pragma once

#include <QByteArray>
#include <QString>

#include "config/ChecklistImage.h"

namespace orvane {

inline const QString kChecklistFileVersionKey = QStringLiteral("CHECKLIST_FILE_VERSION=");
inline const QString kEndOfList = QStringLiteral("********************END_OF_LIST********************");

// The version a file's first line names; 1 when it names none.
int ChecklistFileVersion(const QByteArray& content);

// The tables as a version-2 file, CR LF line ends.
QByteArray ChecklistFileContent(const ChecklistTables& tables);

// Fills the tables from a file's content; the format of the tables is left
// as it is. False with the reason when the file ends too early.
bool ReadChecklistFile(const QByteArray& content, ChecklistTables& tables, QString& error);

}  // namespace orvane
