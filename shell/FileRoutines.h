// Small file, folder and path routines every subsystem uses, and the file
// dialogs that remember the folder last used for each purpose.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

namespace orvane {

class Ui;

// Existence test by name without regard to letter case (a folder counts as
// well). With a file path the folder argument is ignored; with only a folder,
// true when the folder exists.
bool PathExists(const QString& filePath, const QString& folder);

// The existing entry whose name matches name without regard to case, as a
// full path; the empty text when there is none.
QString FindCaseInsensitive(const QString& folder, const QString& name);

// Copies source over target when source exists; true when target exists then.
bool CopyFileIfExists(const QString& source, const QString& target);

// The path up to and including its last "/"; empty when there is none.
QString FolderOfPath(const QString& path);

// Returns the first n characters and leaves the rest in text.
QByteArray CutHead(QByteArray& text, qsizetype n);

// The text up to, not including, its first NUL character.
QString TrimAtNul(const QString& text);

// YYYYMMDD.
QString DateStamp(const QDate& date = QDate::currentDate());

// Appends "/" when missing (the empty text stays empty).
QString WithTrailingSlash(const QString& folder);

// The open and save dialogs: they start in the remembered folder and set it
// to the chosen file's folder. The empty text when nothing was chosen (for
// the open dialog also when the typed file does not exist).
QString ShowOpenDialog(Ui& ui, QString& rememberedFolder, const QString& filter, const QString& proposedName);
QString ShowSaveDialog(Ui& ui, QString& rememberedFolder, const QString& filter, const QString& proposedName);

// The folder chooser: starts in the remembered folder and sets it to the
// folder chosen. A path ending in "/", or cancelText when cancelled.
QString BrowseForFolder(Ui& ui, QString& rememberedFolder, const QString& prompt, const QString& cancelText);

}  // namespace orvane
