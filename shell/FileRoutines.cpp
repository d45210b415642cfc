/*
 * Path and file helpers, plus file dialogs that remember the last folder used. Lookups ignore the
 * letter case of the last path part: FindCaseInsensitive underlies ExistingPath, which PathExists
 * and CopyFileIfExists use. The dialog wrappers go through the Ui object and update the caller's
 * remembered folder only when a choice is accepted.
 */
#include "shell/FileRoutines.h"

#include <QDir>
#include <QFileInfo>

#include "platform/Ui.h"

namespace orvane {

QString FindCaseInsensitive(const QString& folder, const QString& name) {
  if (name.isEmpty()) return {};
  const QString exact = QDir(folder).filePath(name);
  // An exact match is tried first, which avoids listing the folder.
  if (QFileInfo::exists(exact)) return exact;
  const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
  // Hidden and system entries are included; the first entry that matches ignoring case is
  // returned.
  const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& entry : entries)
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  return {};
}

namespace {

// The entry a path names, found without regard to the case of its last part.
QString ExistingPath(const QString& path) {
  const QString folder = FolderOfPath(path);
  // A path without a slash gives an empty folder and is looked up in the current directory.
  return FindCaseInsensitive(folder, path.mid(folder.size()));
}

}  // namespace

bool PathExists(const QString& filePath, const QString& folder) {
  // An empty file path turns this into a test that the folder exists as a directory.
  if (filePath.isEmpty()) return !folder.isEmpty() && QFileInfo(folder).isDir();
  return !ExistingPath(filePath).isEmpty();
}

bool CopyFileIfExists(const QString& source, const QString& target) {
  const QString existing = ExistingPath(source);
  if (existing.isEmpty()) return false;
  // The target is removed first because QFile::copy does not overwrite an existing file; the
  // result is true only if the copy is then found.
  if (QFileInfo::exists(target) && !QFile::remove(target)) return false;
  return QFile::copy(existing, target) && PathExists(target, QString());
}

QString FolderOfPath(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  // Keeps the slash: "logs/a.txt" gives "logs/"; a path with no slash gives an empty string.
  return slash < 0 ? QString() : path.left(slash + 1);
}

QByteArray CutHead(QByteArray& text, qsizetype n) {
  // With n of zero or below the text is left untouched; an n beyond the size takes the whole text.
  if (n <= 0) return {};
  const QByteArray head = text.left(n);
  text.remove(0, n);
  return head;
}

QString TrimAtNul(const QString& text) {
  const qsizetype nul = text.indexOf(QChar(0));
  return nul < 0 ? text : text.left(nul);
}

QString DateStamp(const QDate& date) { return date.toString(QStringLiteral("yyyyMMdd")); }

QString WithTrailingSlash(const QString& folder) {
  if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder;
  return folder + QLatin1Char('/');
}

QString ShowOpenDialog(Ui& ui, QString& rememberedFolder, const QString& filter, const QString& proposedName) {
  const QString name = ui.OpenFileDialog({rememberedFolder, filter, proposedName});
  // A cancelled dialog or a name that does not exist returns empty and leaves the remembered
  // folder unchanged.
  if (name.isEmpty() || !PathExists(name, QString())) return {};
  rememberedFolder = FolderOfPath(name);
  return name;
}

QString ShowSaveDialog(Ui& ui, QString& rememberedFolder, const QString& filter, const QString& proposedName) {
  // The dialog is shown again until the user picks a writable or new file, or cancels.
  for (;;) {
    const QString name = ui.SaveFileDialog({rememberedFolder, filter, proposedName});
    if (name.isEmpty()) return {};
    const QFileInfo info(name);
    // Read-only: no write permission bit at all (what even root respects as
    // the file's mark), or not writable by us.
    const bool readOnly =
        !info.isWritable() ||
        !(info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    if (info.exists() && readOnly) {
      ui.MessageBox(QStringLiteral("Selected File is Read Only!"), Mb::IconExclamation, QStringLiteral("Read-only file"));
      continue;
    }
    rememberedFolder = FolderOfPath(name);
    return name;
  }
}

QString BrowseForFolder(Ui& ui, QString& rememberedFolder, const QString& prompt, const QString& cancelText) {
  const QString folder = ui.BrowseForFolder(prompt, rememberedFolder);
  // On cancel the caller's cancelText is returned and the remembered folder stays as it was.
  if (folder.isEmpty()) return cancelText;
  rememberedFolder = WithTrailingSlash(folder);
  return rememberedFolder;
}

}  // namespace orvane
