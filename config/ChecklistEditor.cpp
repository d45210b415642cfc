/*
 * Carries out the checklist editor's actions against the instrument and against files. Instrument
 * work follows one order: connect, read the lockdown record for a read-only lock, find the
 * checklist area, read or upload, then disconnect. Reads and file loads go into a copy of the
 * tables, which replaces the caller's tables only on success. An upload instead rewrites the
 * tables' format to the area's version before sending. The button handlers wrap these steps in a
 * confirmation dialog and a success message, and the built-in checklists are generated here when
 * no last-used file loads.
 */
#include "config/ChecklistEditor.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <optional>

#include "config/ChecklistFile.h"
#include "config/ChecklistTransfer.h"
#include "config/InstrumentText.h"
#include "link/Connection.h"
#include "link/SafeMsgBox.h"
#include "oem/LockdownRecord.h"
#include "platform/AtomicFile.h"
#include "shell/Catalogue.h"
#include "shell/FileRoutines.h"
#include "shell/Program.h"

namespace orvane {

namespace {

const QString kSelfCertification =
    QStringLiteral("For purposes of self-certification, the manufacturer of this aircraft (");
const QString kReadOnly = QStringLiteral("has chosen to make checklists and data panels on this instrument READ-ONLY.");
const QString kProposedName = QStringLiteral("checklists.ckl");

// The manufacturer who made the instrument's checklists read-only; nothing
// when they are not (or the lockdown record could not be read: then the
// operation has been aborted).
std::optional<QString> ReadOnlyBy(Program& program) {
  const std::optional<LockdownSection> section = ReadLockdownSection(program);
  // A missing section and a clear lock bit both give nothing; a locked record without a company
  // name gives an empty owner, which still counts as locked.
  if (!section || !LockBitSet(kChecklistsReadOnlyBit, section->fields.lockMask)) return std::nullopt;
  return QString::fromLatin1(section->fields.companyName.value_or(QByteArray()));
}

QString LockText(const QString& first, const QString& owner) {
  // The message is the first line, a blank line, the self-certification sentence with the owner in
  // parentheses, then the read-only sentence.
  return first + kNewLine + kNewLine + kSelfCertification + owner + QStringLiteral(")") + kNewLine + kReadOnly;
}

bool Connected(Program& program) {
  // Each instrument action opens a new connection, with reporting on.
  return Connect(program, {.newConnection = true, .reporting = true});
}

// Lines beyond what the instrument shows are named before anything is sent.
bool LeftOutAccepted(Program& program, const QVector<ChecklistPageCut>& cut) {
  QString lines;
  for (const ChecklistPageCut& page : cut)
    for (int i = 0; i < page.leftOut.size(); ++i)
      lines += page.page + QStringLiteral(", line %1: ").arg(kChecklistMaxLines + 1 + i) + page.leftOut[i] + kNewLine;
  return SafeMsgBox(program,
                    QStringLiteral("The instrument shows %1 lines on a page. It will leave out:").arg(kChecklistMaxLines) +
                        kNewLine + kNewLine + lines + kNewLine + QStringLiteral("Send the checklists anyway?"),
                    Mb::YesNo | Mb::IconExclamation | Mb::DefaultButton2, QStringLiteral("Lines left out")) ==
         MbAnswer::Yes;
}

}  // namespace

QString LastUsedChecklistsPath(const Program& program) { return program.dataFolder + kLastUsedChecklists; }

QString ChecklistName(const QString& typed, int format) {
  const QString shown = NormaliseInstrumentText(typed, format);
  // A name that is blank after trimming becomes kBlankName; any other name is kept untrimmed,
  // leading and trailing blanks included.
  return shown.trimmed().isEmpty() ? kBlankName : shown;
}

QString ChecklistPageText(const QString& typed, int format) {
  QString text = typed;
  // Only spaces, CR and LF are stripped from the end; tabs and blanks inside the text stay.
  while (!text.isEmpty() && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\r') ||
                             text.back() == QLatin1Char('\n')))
    text.chop(1);
  return NormaliseInstrumentText(text, format);
}

QString ChecklistPageWarning(const QString& typed, int format) {
  const QStringList lines = ChecklistPageText(typed, format).split(kNewLine);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (lines[i].size() > kChecklistLineChars)
      return QStringLiteral("Line %1 is longer than %2 characters: the instrument splits it.")
          .arg(i + 1)
          .arg(kChecklistLineChars);
  }
  if (lines.size() > kChecklistMaxLines)
    return QStringLiteral("The instrument shows %1 lines: line %2 and after are left out.")
        .arg(kChecklistMaxLines)
        .arg(kChecklistMaxLines + 1);
  return {};
}

bool EditChecklists(Program& program, ChecklistTables& tables) {
  const int answer = SafeMsgBox(program, QStringLiteral("Would you like to retrieve the checklists currently stored on your instrument?"),
                                Mb::YesNo, QStringLiteral("Retrieve Checklists?"));
  // Declining leads to the last-used or built-in checklists, but a failed retrieval keeps the
  // editor closed.
  if (answer == MbAnswer::Yes) return GetChecklistsFromInstrument(program, tables);
  // Format 0 is used for the R4 product type and 1 otherwise; a format above 0 means the tables
  // have menus. LoadDefaultChecklists chooses its names from this format, and a last-used file
  // leaves it unchanged.
  tables.format = program.currentProductType == kEfisR4ProductType ? 0 : 1;
  tables.readOnly = false;
  LoadDefaultChecklists(program, tables);
  return true;
}

bool GetChecklistsFromInstrument(Program& program, ChecklistTables& tables) {
  if (!Connected(program)) return false;
  const std::optional<QString> owner = ReadOnlyBy(program);
  // The warning does not stop the read: the checklists are still retrieved, and are marked
  // read-only below.
  if (owner)
    SafeMsgBox(program, LockText(QStringLiteral("Warning: Cannot Modify Checklists."), *owner), Mb::Ok,
               QStringLiteral("Warning: Cannot Modify Checklists"));
  ChecklistArea area;
  bool read = false;
  // A failed lockdown read aborts the operation, so it is checked here before searching for the
  // area.
  if (!program.link.operationAborted && FindChecklistArea(program, program.link.chips, area)) {
    // A failed read leaves the caller's tables untouched; only a full read replaces them, carrying
    // the area's version as their format.
    ChecklistTables got = tables;
    got.format = int16_t(area.version);
    read = ReadChecklistArea(program, area, got);
    if (read) {
      got.readOnly = owner.has_value();
      tables = got;
    }
  }
  // Disconnect is attempted on every path past connecting. The result needs both a good read and a
  // good disconnect.
  const bool disconnected = Disconnect(program, true, false);
  return read && disconnected;
}

bool UploadChecklistsToInstrument(Program& program, ChecklistTables& tables) {
  if (!Connected(program)) return false;
  if (const std::optional<QString> owner = ReadOnlyBy(program)) {
    SafeMsgBox(program, LockText(QStringLiteral("Error: Cannot Send Checklists. "), *owner), Mb::Ok,
               QStringLiteral("Cannot Send Checklists"));
    // A refusal is recorded as its own outcome, and the link is released before returning.
    program.trail.Ended(TrailOutcome::Refused);
    Disconnect(program, true, false);
    return false;
  }
  ChecklistArea area;
  bool sent = false;
  QVector<ChecklistPageCut> cut;
  if (!program.link.operationAborted && FindChecklistArea(program, program.link.chips, area)) {
    // Whether the tables have menus must be taken before their format is overwritten with the
    // area's version.
    const bool menuTables = tables.format > 0;
    tables.format = int16_t(area.version);
    // The firmware warning appears only when tables with menus meet a version-0 area. No is the
    // default button; in every other case the upload goes on without this dialog.
    bool go =
        !(menuTables && area.version == 0) ||
        SafeMsgBox(program,
                   QStringLiteral("Warning: Your instrument has out-of-date firmware ") + kNewLine +
                       QStringLiteral("which only supports 5 checklists/data panels.") + kNewLine +
                       QStringLiteral("Only the first five checklists/data panels will ") + kNewLine +
                       QStringLiteral("be uploaded if you continue without first ") + kNewLine +
                       QStringLiteral("upgrading your firmware.") + kNewLine + kNewLine +
                       QStringLiteral("Continue with checklist upload?"),
                   Mb::YesNo | Mb::DefaultButton2, QStringLiteral("Continue with checklist upload?")) == MbAnswer::Yes;
    // Pages are cut against the area's version. When any page is cut, the user must also accept
    // the left-out lines.
    cut = ChecklistPagesCut(tables, area.version);
    if (go && !cut.isEmpty()) go = LeftOutAccepted(program, cut);
    // Declining either dialog is recorded as Canceled. When no area is found, neither an outcome
    // nor an upload happens here.
    if (go) sent = UploadChecklistImage(program, area, tables);
    else program.trail.Ended(TrailOutcome::Canceled);
  }
  // A job that failed has let go of the link already.
  if (program.link.linkConnected || program.link.loaderMode) Disconnect(program, true, false);
  // The success message adds one line per cut page with its kept and total line counts; uncut
  // uploads get the bare message.
  if (sent) {
    QString kept;
    for (const ChecklistPageCut& page : cut)
      kept += kNewLine + page.page + QStringLiteral(": %1 of %2 lines kept.").arg(kChecklistMaxLines).arg(page.lines);
    SafeMsgBox(program, QStringLiteral("Upload successful") + (kept.isEmpty() ? QString() : kNewLine + kept), Mb::Ok,
               QStringLiteral("Upload Successful"));
  }
  return sent;
}

bool GetChecklistsClicked(Program& program, ChecklistTables& tables) {
  const QString title = QStringLiteral("Change these checklists?");
  // No is the default button, and any answer but Yes leaves the tables as they are.
  if (SafeMsgBox(program,
                 QStringLiteral("Are you sure you want to replace these checklists ") + kNewLine +
                     QStringLiteral("with the checklists on your instrument?"),
                 Mb::YesNo | Mb::DefaultButton2, title) != MbAnswer::Yes)
    return false;
  if (!GetChecklistsFromInstrument(program, tables)) return false;
  SafeMsgBox(program, QStringLiteral("Checklists retrieved successfully"), Mb::Ok, title);
  return true;
}

bool SendChecklistsClicked(Program& program, ChecklistTables& tables) {
  // A No leaves the instrument untouched; the upload itself connects and checks the lock.
  if (SafeMsgBox(program,
                 QStringLiteral("Are you sure you want to change the checklists ") + kNewLine +
                     QStringLiteral("on your instrument to these checklists?"),
                 Mb::YesNo | Mb::DefaultButton2, QStringLiteral("Change instrument checklists?")) == MbAnswer::No)
    return false;
  return UploadChecklistsToInstrument(program, tables);
}

bool LoadChecklistsClicked(Program& program, ChecklistTables& tables) {
  const QString path = ShowOpenDialog(program.ui, program.settings.checklistFolder, kChecklistFileFilter, kProposedName);
  // An empty path means the dialog was cancelled; the loader shows its own error, so only success
  // is announced here.
  if (path.isEmpty() || !LoadChecklistFile(program, tables, path)) return false;
  SafeMsgBox(program, QStringLiteral("Checklists successfully loaded from file"), Mb::Ok,
             QStringLiteral("Checklists loaded from file"));
  return true;
}

bool SaveChecklistsClicked(Program& program, const ChecklistTables& tables) {
  const QString path = ShowSaveDialog(program.ui, program.settings.checklistFolder, kChecklistFileFilter, kProposedName);
  if (path.isEmpty() || !SaveChecklistFile(program, tables, path)) return false;
  SafeMsgBox(program, QStringLiteral("Checklists successfully saved to file"), Mb::Ok,
             QStringLiteral("Checklists saved to file"));
  return true;
}

bool LoadChecklistFile(Program& program, ChecklistTables& tables, const QString& path) {
  QFile file(path);
  QString error;
  // Parsing fills a copy, so an error at any stage, whether opening, reading or parsing, leaves
  // the caller's tables unchanged.
  ChecklistTables loaded = tables;
  if (!file.open(QIODevice::ReadOnly)) {
    error = file.errorString();
  } else {
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) error = file.errorString();
    else if (ReadChecklistFile(content, loaded, error)) error.clear();
  }
  if (!error.isEmpty()) {
    SafeMsgBox(program, QStringLiteral("Error loading saved checklists: ") + error, Mb::Ok, QString());
    return false;
  }
  program.Log(QStringLiteral("Checklists loaded from ") + path);
  tables = loaded;
  return true;
}

bool SaveChecklistFile(Program& program, const ChecklistTables& tables, const QString& path) {
  QString error;
  // The file is written whole or not at all. A success is both logged and added to the trail by
  // path.
  if (WriteFileAtomically(path, ChecklistFileContent(tables), &error)) {
    program.Log(QStringLiteral("Checklists saved to ") + path);
    program.trail.File(path);
    return true;
  }
  SafeMsgBox(program, QStringLiteral("Error saving checklists: ") + error, Mb::Ok, QString());
  return false;
}

void LoadDefaultChecklists(Program& program, ChecklistTables& tables) {
  const QString lastUsed = LastUsedChecklistsPath(program);
  // A last-used file that exists but fails to load shows its error, and the built-in checklists
  // are then used instead.
  if (QFileInfo::exists(lastUsed) && LoadChecklistFile(program, tables, lastUsed)) return;
  ChecklistTables& t = tables;
  const bool menus = t.format > 0;
  // Every menu is filled, even when the format has no menus.
  for (int m = 0; m < kChecklistMenus; ++m) {
    const QString menu = QString::number(m + 1);
    t.menuNames[m] = QStringLiteral("MENU ") + menu;
    for (int p = 0; p < kChecklistPages; ++p) {
      const QString page = QString::number(p + 1);
      // With menus, page 3 of menu 1 is named "1MLST3"; without them it is "LST3", and the text
      // leaves out the menu.
      t.pageNames[m][p] = menus ? menu + QStringLiteral("MLST") + page : QStringLiteral("LST") + page;
      t.pageTexts[m][p] = QStringLiteral("EDIT MENU NAMES AND CHECKLIST/DATA PANEL") + kNewLine +
                          QStringLiteral("NAMES ABOVE. THEN ENTER ACTUAL") + kNewLine +
                          QStringLiteral("CHECKLISTS OR DATA PANEL INFORMATION IN") + kNewLine +
                          QStringLiteral("THIS SPACE FOR LIST ") + page +
                          (menus ? QStringLiteral(" ON MENU ") + menu : QString()) + QStringLiteral(".");
    }
  }
}

}  // namespace orvane
