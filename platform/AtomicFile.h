// Whole-file writes that a reader never sees half done.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvane {

// Writes bytes under a temporary name and renames it into place, so a reader
// never sees half a file; contents and name are on disk when it returns (a
// power loss right after cannot undo it). False (with the reason) when
// anything fails, the old file then left as it was.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Puts an open file's contents on disk; false (with the reason) when the
// device reports a failure.
bool SyncFile(int handle, QString* error = nullptr);
// Puts the folder holding path on disk, and so a rename made in it.
bool SyncFolderOf(const QString& path, QString* error = nullptr);

}  // namespace orvane
