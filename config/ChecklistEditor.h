// "Configure Checklists/Data Panels": what the checklist editor does apart from
// drawing — getting and sending checklists, checklist files, the tables it
// starts from, and names and texts normalised to what the instrument shows.
// The tables are the editor's (its window keeps them for the run) and travel
// with each of its actions. The instrument work runs on the link thread; the
// file work on the thread of the editor, which is disabled while the link
// thread has the tables.
#pragma once

#include <QString>

namespace orvane {

class Program;
struct ChecklistTables;

inline const QString kChecklistFileFilter = QStringLiteral("Saved Orvane Checklists (*.ckl)|*.ckl|All Files (*.*)|*.*");
inline const QString kLastUsedChecklists = QStringLiteral("LastUsedChecklists.ckl");

// The action up to the window: asks whether to retrieve the instrument's
// checklists and gets them, or starts from the last used (or built-in) ones.
// True when the editor is to be shown.
bool EditChecklists(Program& program, ChecklistTables& tables);

// Connects, warns about a read-only lock, reads the instrument's checklists
// into the tables and disconnects; true only when the tables now hold them.
// The tables are then read-only when the instrument's are.
bool GetChecklistsFromInstrument(Program& program, ChecklistTables& tables);
// Connects and sends the tables in the format of the instrument's area,
// refusing a read-only lock; true when the instrument holds them.
bool UploadChecklistsToInstrument(Program& program, ChecklistTables& tables);

// The editor's buttons. Get and Send ask first; Load and Save ask for a file.
bool GetChecklistsClicked(Program& program, ChecklistTables& tables);
bool SendChecklistsClicked(Program& program, ChecklistTables& tables);
bool LoadChecklistsClicked(Program& program, ChecklistTables& tables);
bool SaveChecklistsClicked(Program& program, const ChecklistTables& tables);

// A checklist file into the tables (their format unchanged): all or nothing.
bool LoadChecklistFile(Program& program, ChecklistTables& tables, const QString& path);
// The tables into a version-2 file, written whole or not at all.
bool SaveChecklistFile(Program& program, const ChecklistTables& tables, const QString& path);
// LastUsedChecklists.ckl when there is one, else the built-in checklists.
void LoadDefaultChecklists(Program& program, ChecklistTables& tables);
// What the tables go to when the editor closes.
QString LastUsedChecklistsPath(const Program& program);

// A menu or page name as the instrument shows it; "BLANK" for one that is
// empty after trimming.
QString ChecklistName(const QString& typed, int format);
// A page text as the instrument shows it, without trailing blanks and line
// ends.
QString ChecklistPageText(const QString& typed, int format);
// What the instrument does differently from the page text as typed: a line it
// splits because it is too wide, or lines beyond those it shows. Empty when
// the instrument shows the text as it is.
QString ChecklistPageWarning(const QString& typed, int format);

}  // namespace orvane
