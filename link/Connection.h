// Connecting to the chosen instrument (prompts, port, loader, chips, checks,
// version report), disconnecting, cancelling, aborting an operation with one
// clear message, and the state file that remembers an interrupted upload.
#pragma once

#include <QString>
#include <optional>

namespace orvane {

class Program;

struct ConnectFlags {
  bool newConnection = false;
  bool reporting = false;
  bool tolerant = false;
  bool skipUploadCheck = false;
  bool promptsDone = false;
};

bool Connect(Program& program, const ConnectFlags& flags);
bool Disconnect(Program& program, bool final, bool waitForRestart);
void ForceDisconnect(Program& program, bool tolerant);
// Lets go of the port; unless reopen is false (the user stopped the search),
// opens it again for the port search.
void CancelConnection(Program& program, bool reopen = true);
// How an aborted operation ended: a failure (shown with the error icon), the
// user's own cancellation ("Operation canceled", no icon), or nothing that
// needed doing (no box at all).
enum class AbortKind { Failed, Canceled, NotNecessary };
void AbortOperation(Program& program, const QString& text, AbortKind kind = AbortKind::Failed);
// "Error connecting to " the device being connected, then the reason: the
// text of the one box a failed connection shows.
QString ConnectErrorText(const Program& program, const QString& reason);

// The main window's controls while the link is busy (and the screen saver).
void SetLoaderControls(Program& program, bool loading);

struct UploadState {
  int resumePosition = 0;
  int deviceType = 0;
  int deviceSerial = 0;
  int localType = 0;
  int localSerial = 0;
  // The plan being programmed. The plan file is named by the instance that
  // wrote it and the state file by the port, so a program restarted after a
  // crash (usually in another slot) finds the plan through this line. Empty
  // in a state file written without it.
  QString planPath;
  // The state file it was read from: the port it names is the one the upload
  // ran on, which need not be the port the instrument is on now.
  QString file;
};

// The state file of the port in use: where a new upload is recorded.
QString UploadStatePath(const Program& program);
// Nothing when no upload was interrupted on the port in use.
std::optional<UploadState> ReadUploadState(const Program& program);
// The unfinished upload of the instrument of that product type and serial
// number (the device programmed or the instrument it was reached through),
// recorded on whichever port it ran: the same instrument comes back on
// another adapter or socket, and a run that ended at once never saved the
// port it used. The port in use is looked at first. Nothing when none.
std::optional<UploadState> FindUnfinishedUpload(const Program& program, int productType, int serial);
// "Uploading=true" with the state's lines, made durable before it returns;
// false (with the reason) when the file could not be written.
bool WriteUploadState(const Program& program, const UploadState& state, QString* error = nullptr);
// Writes "Uploading=false" as the whole state file.
bool ClearUploadState(const QString& file, QString* error = nullptr);

struct IncompleteUploadAnswer {
  bool cancel = false;
  bool resume = false;
  UploadState state;
};
IncompleteUploadAnswer CheckIncompleteUpload(Program& program, bool resumeAllowed);
// The same questions about an unfinished upload already found.
IncompleteUploadAnswer AskAboutIncompleteUpload(Program& program, const UploadState& state, bool resumeAllowed);

}  // namespace orvane
