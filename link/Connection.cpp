/*
 * Connects to the chosen instrument and keeps the record of an interrupted upload. Connect runs
 * the optional prompts, resets the link flags and hands over to FindAndQuery, which opens ports,
 * wakes the loader and queries the chips, moving to the next port while nothing answers. Connect
 * then checks the product type, empty datamaps and the external magnetometer, and reports
 * versions. Each failure goes through AbortOperation, CancelConnection or ForceDisconnect, which
 * share LinkState flags such as operationAborted, badDatamapSeen and restartSearch. The upload
 * record is a per-port UploadStateN.ini file, written atomically in a fixed line order that
 * ReadUploadStateFile reads back and FindUnfinishedUpload searches across ports.
 */
#include "link/Connection.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "link/BusAccess.h"
#include "link/HexText.h"
#include "link/Packet.h"
#include "link/PortControl.h"
#include "link/SafeMsgBox.h"
#include "link/VersionTexts.h"
#include "platform/AtomicFile.h"
#include "platform/PortMap.h"
#include "shell/Catalogue.h"
#include "shell/Program.h"
#include "shell/ScreenSaver.h"
#include "shell/TextLine.h"

namespace orvane {

namespace {

// tried counts every step moveOn takes, so the search gives up once tried passes this value, that
// is after 99 steps; the progress window's range runs from 0 to this value plus one.
constexpr int kLastPortTry = 98;

// Asks the user to get the instrument ready; false when they cancel.
bool PrepareInstrument(Program& program) {
  const int type = program.currentProductType;
  const QString name = ProductName(type);
  if (program.settings.askIfConnected) {
    // A bus device cannot be reached on its own port, so this returns false without marking the
    // trail canceled, unlike the Cancel answers below.
    if (IsQBXDevice(type)) {
      SafeMsgBox(program,
                 QStringLiteral("Your ") + name + QStringLiteral(" must be loaded through an EFIS over QBX.") +
                     kNewLine + kNewLine + QStringLiteral("Please connect your ") + name +
                     QStringLiteral(" to an EFIS, and choose that EFIS from the product list ") + kNewLine +
                     QStringLiteral("to perform this operation."),
                 Mb::Ok, QStringLiteral("Connect through EFIS"));
      return false;
    }
    const int connected = SafeMsgBox(
        program, QStringLiteral("Is your ") + name + QStringLiteral(" powered on and connected to a serial port on this computer?"),
        Mb::YesNo, name + QStringLiteral(" Connected?"));
    // Answering Yes skips the second box; after No, only Cancel stops, while OK goes on without
    // asking again.
    if (connected == MbAnswer::No &&
        SafeMsgBox(program,
                   QStringLiteral("Please power on your ") + name +
                       QStringLiteral(", connect it to any serial port on this computer, and click \"OK\"") + kNewLine +
                       QStringLiteral("(Or click \"Cancel\" to abort this operation)"),
                   Mb::OkCancel, QStringLiteral("Please connect ") + name) == MbAnswer::Cancel) {
      program.trail.Ended(TrailOutcome::Canceled);
      return false;
    }
  }
  // This HX5 warning is shown even when askIfConnected is off.
  if (type == kHx5ProductType &&
      SafeMsgBox(program,
                 QStringLiteral("Please turn off any Orvane EFIS or EMS products connected to your HX5, and disconnect ") +
                     kNewLine +
                     QStringLiteral("or power down any GPS devices, Nav radios, etc which are connected to the HX5.") +
                     kNewLine + kNewLine +
                     QStringLiteral("Note that Orvane EFIS/EMS products can be powered down by pressing and holding ") +
                     kNewLine + QStringLiteral("the left-most button.") + kNewLine + kNewLine +
                     QStringLiteral("When you are finished, click \"OK\" (Or click \"Cancel\" to abort this operation)"),
                 Mb::OkCancel, QStringLiteral("Please turn off other instruments")) == MbAnswer::Cancel) {
    program.trail.Ended(TrailOutcome::Canceled);
    return false;
  }
  return true;
}

// Finds the instrument: opens a port, wakes the loader and queries the chips,
// moving on to the next port while nothing answers. Nothing when it was found;
// else the message to show. Each port that opens and stays silent costs some
// ten seconds of wake attempts, and there may be 99 of them: once the search
// moves past its first port it shows in a progress window of its own, whose
// Cancel (Ctrl-C on the command line) stops it after the attempt in hand.
// canceled tells the caller that the user stopped it.
std::optional<QString> FindAndQuery(Program& program, const ConnectFlags& flags, bool& canceled) {
  LinkState& link = program.link;
  // The job control in place before the search, restored by endSearch once the search's own window
  // closes.
  const std::shared_ptr<JobControl> before = program.transfer.jobControl;
  // Stays null while the first port is tried, so stopped() is false there and nothing can cancel
  // that first attempt.
  std::shared_ptr<JobControl> stop;  // the search's window is open
  const auto stopped = [&] { return stop && stop->Stopped(); };
  // Every return from the search goes through here; the window and job control are only touched
  // when the search opened its own.
  const auto endSearch = [&](std::optional<QString> result) {
    if (stop) {
      stop->Finish();
      program.ui.CloseProgressWindow();
      program.transfer.jobControl = before;
    }
    return result;
  };
  // The search starts on the port it is given; moving on, it passes over
  // the ports the port map marks never to be searched.
  PortMap map;
  // The port map is read only for a new connection; otherwise the opening loop below is skipped
  // and the port is never changed.
  if (flags.newConnection) map.Load(PortMap::FilePath(program.dataFolder));
  DeniedPorts denied;
  int tried = 0;
  // Moves at least one port, and each port skipped because the map marks it also counts toward
  // tried, so the limit ends the search even when the map marks every port.
  const auto moveOn = [&] {
    do {
      program.settings.commPortNumber = NextPortNumber(program.settings.commPortNumber);
      ++tried;
    } while (tried <= kLastPortTry && map.NeverSearch(program.settings.commPortNumber));
  };
  for (;;) {
    if (flags.newConnection) {
      // A port that will not open is noted for the advice text and passed over; the loop breaks
      // once the limit is passed.
      while (!stopped() && !OpenPort(program, program.settings.commPortNumber)) {
        denied.Note(program, program.settings.commPortNumber);
        moveOn();
        if (tried > kLastPortTry) break;
      }
    }
    // Checked before the limit, so a stop reports cancellation rather than "can't find".
    if (stopped()) {
      canceled = true;
      return endSearch(QStringLiteral("The search for the instrument was canceled."));
    }
    if (tried > kLastPortTry) {
      link.instrumentFound = false;
      QString text = QStringLiteral("Can't find instrument on any serial port.") + kNewLine +
                     QStringLiteral("Please close any programs which may be using a comm or serial port.");
      // The advice about ports that could not be opened is added only when at least one was noted.
      if (!denied.Empty()) text += kNewLine + kNewLine + denied.Advice();
      return endSearch(text);
    }
    if (flags.newConnection) {
      const QString number = QString::number(program.settings.commPortNumber);
      const QString status = QStringLiteral("Attempting Connection on Comm ") + number;
      if (stop) {
        program.ui.SetProgressStatus(status);
        program.ui.SetProgressValue(tried);
      }
      // Whether the loader woke decides below whether a failed query stays on this port or moves
      // on.
      link.loaderAnswered = WakeLoader(program);
      program.ui.SetCommStatus(status);
      program.ui.SetPortLabel(QStringLiteral("Comm: ") + number, QString());
    }
    // A copy, so QueryChips' out parameter does not change currentProductType.
    int type = program.currentProductType;
    // A tolerant connection keeps the window; the bus is reset only on a new connection.
    const std::optional<QString> failure = QueryChips(program, type, flags.tolerant, flags.newConnection);
    // An instrument found is kept even when the stop came meanwhile.
    if (!failure) return endSearch(failure);
    // The next pass checks stopped() first and returns the canceled result.
    if (stopped()) continue;  // ends above
    // The search ends on this port when the loader answered (the instrument is here, though the
    // query failed), when the port is fixed because the connection is not new, or when the query
    // already aborted the operation.
    if (link.loaderAnswered || !flags.newConnection || link.operationAborted) return endSearch(failure);
    moveOn();
    // Past the limit; the next pass returns the "can't find" text.
    if (tried > kLastPortTry) link.instrumentFound = false;
    // The window opens only after the first silent port, so an instrument found on the first port
    // never shows a search window.
    if (!stop) {
      stop = std::make_shared<JobControl>();
      // Packets of the search are refused once it is stopped, as a job's are.
      program.transfer.jobControl = stop;
      program.ui.OpenProgressWindow({stop, {}, {}, {}},
                                    QStringLiteral(" Searching for the ") + ProductName(program.currentProductType));
      // The bar's value is tried, which reaches at most kLastPortTry + 1.
      program.ui.SetProgressRange(0, kLastPortTry + 1);
    }
  }
}

bool HasEmptyPresentChip(const LinkState& link) {
  // A chip marked present whose section list is empty came back with an empty datamap; the scan
  // stops at kMaxChips even if chipCount is larger.
  for (int c = 0; c < link.chipCount && c < kMaxChips; ++c)
    if (link.chips[c].present && link.chips[c].sections.isEmpty()) return true;
  return false;
}

// An instrument that lost its identity entry reports no product this program
// knows; a power user may take it for the product chosen, so that its own
// complete backup can give it back what it is.
bool TakeAsChosenProduct(Program& program, int expected) {
  LinkState& link = program.link;
  const QString found = ProductName(link.learned.instrumentProductType);
  // Only in power user mode, only for the instrument on the port itself (target index 0), and only
  // when its reported type has no known name.
  if (!program.settings.powerUserMode || link.targetQbxIndex > 0 || found != kUnrecognizedProduct) return false;
  const QString name = ProductName(expected);
  // The second button, No, is the default, so pressing Enter leaves the instrument refused.
  if (SafeMsgBox(program,
                 QStringLiteral("The instrument on the port reports no product type this program knows ") + found +
                     QStringLiteral(".") + kNewLine + QStringLiteral("It may have lost its identity entry.") + kNewLine +
                     kNewLine + QStringLiteral("Are you SURE it is a ") + name +
                     QStringLiteral(" and you want to go on (for example to load its own complete backup)?"),
                 Mb::YesNo | Mb::DefaultButton2, QStringLiteral("Are you SURE?")) != MbAnswer::Yes)
    return false;
  program.Log(QStringLiteral("User chose to take the unrecognized instrument as ") + name);
  // Both the learned type and bus entry 0 take the chosen product, so Connect's type comparison
  // passes and later code sees that product.
  link.learned.instrumentProductType = expected;
  link.qbxDevices[0].productType = expected;
  return true;
}

// Nothing when the file is missing or records no interrupted upload.
std::optional<UploadState> ReadUploadStateFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // WriteUploadState ends lines with CR LF; splitting on LF and trimming each decoded line removes
  // the CR.
  const QList<QByteArray> lines = file.readAll().split('\n');
  // A line past the end of the file reads as empty, so a short file yields zeros and an empty plan
  // path.
  auto line = [&lines](int n) { return n < lines.size() ? DecodeTextLine(lines[n]).trimmed() : QString(); };
  if (line(0) != QLatin1String("Uploading=true")) return std::nullopt;
  // A field counts only when it parses as an int and has fewer characters than its limit;
  // otherwise it is 0. For example "123" with limit 3 gives 0, and "12" gives 12.
  auto number = [&line](int n, int shorterThan) {
    const QString text = line(n);
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && text.size() < shorterThan ? value : 0;
  };
  // Files that name their plan are this program's own; the shorter limit on
  // the step count belongs to the six-line files before them.
  const QString planPath = line(6);
  return UploadState{number(1, planPath.isEmpty() ? 6 : 11), number(2, 3), number(3, 9), number(4, 3), number(5, 9),
                     planPath, path};
}

}  // namespace

void SetLoaderControls(Program& program, bool loading) {
  program.ChangeMainWindow([loading](MainWindowState& window) { window.busy = loading; });
  // The screen saver is left alone unless the setting asks for it; it is turned off while loading
  // and back on afterwards.
  if (program.settings.disableScreenSaver) SetScreenSaverActive(program, !loading);
}

bool Connect(Program& program, const ConnectFlags& flags) {
  LinkState& link = program.link;
  program.trail.Connecting();
  // The prompts run only for a new, reporting connection whose caller has not already asked them;
  // skipUploadCheck skips just the upload question.
  if (!flags.promptsDone && flags.newConnection && flags.reporting) {
    // resumeAllowed is false here, so the user can only abort or go on past the unfinished upload.
    if (!flags.skipUploadCheck && CheckIncompleteUpload(program, false).cancel) {
      program.trail.Ended(TrailOutcome::Canceled);
      CancelConnection(program);
      return false;
    }
    if (!PrepareInstrument(program)) {
      CancelConnection(program);
      return false;
    }
    program.ui.SetCommStatus(QStringLiteral("Connecting . . ."));
    program.ui.ShowVersionText(QString(), false);
    program.datamapReport.clear();
    SetLoaderControls(program, true);
    // Every new reporting connection starts targeting the instrument on the port itself.
    link.targetQbxIndex = link.lastQbxIndex = link.lastQbxChip = 0;
  }
  link.operationAborted = false;
  // Chip 0 is assumed present before the query, which fills in the chip count and the rest.
  link.chipCount = 1;
  link.chips[0].present = true;
  link.escapePending = link.invalidCommandSeen = link.badDatamapSeen = false;
  // A connection that is not new goes on talking to the loader of the instrument
  // on the port (to reach a device on its bus), which is still awake after the
  // previous device was let go: its answers belong to the packet receiver.
  link.loaderMode = !flags.newConnection;
  program.ChangeMainWindow([](MainWindowState& window) { window.connecting = true; });
  bool canceled = false;
  const std::optional<QString> failure = FindAndQuery(program, flags, canceled);
  program.ChangeMainWindow([](MainWindowState& window) { window.connecting = false; });

  if (canceled) {
    // The user chose to stop: the port is let go and not taken again here
    // (the window's port search takes up the ports in its own time).
    CancelConnection(program, false);
    // When canceled is set, failure holds the cancel text that endSearch returned.
    AbortOperation(program, *failure, AbortKind::Canceled);
    return false;
  }
  if (failure) {
    CancelConnection(program);
    // A query that broke off has shown this box already, with its reason.
    if (!link.operationAborted) AbortOperation(program, ConnectErrorText(program, *failure));
    return false;
  }

  // A tolerant connection that met a damaged datamap skips the product check.
  if (!(flags.tolerant && link.badDatamapSeen)) {
    // When a bus device is targeted, its entry's recorded type is expected; otherwise the product
    // chosen in the program.
    const int expected = link.targetQbxIndex > 0 ? link.qbxDevices[link.targetQbxIndex].productType
                                                 : program.currentProductType;
    if (expected != link.learned.instrumentProductType && !TakeAsChosenProduct(program, expected)) {
      AbortOperation(program, QStringLiteral("Error: Expected ") + ProductName(expected) + QStringLiteral(" but found ") +
                                  ProductName(link.learned.instrumentProductType));
      ForceDisconnect(program, flags.tolerant);
      return false;
    }
  }
  // Power users may go on past an empty datamap by answering No; everyone else is disconnected.
  if (HasEmptyPresentChip(link)) {
    const QString name = ProductName(program.currentProductType);
    if (!program.settings.powerUserMode) {
      SafeMsgBox(program,
                 QStringLiteral("Error while connecting to the ") + name +
                     QStringLiteral(" (Empty datamap). Please try again."),
                 Mb::IconError, QStringLiteral("Empty Datamap Error"));
      ForceDisconnect(program, flags.tolerant);
      return false;
    }
    if (SafeMsgBox(program, QStringLiteral("Error while connecting to the ") + name + QStringLiteral(" (Empty datamap). Abort?"),
                   Mb::YesNo | Mb::YesEnds, QStringLiteral("Empty Datamap Error - Abort?")) == MbAnswer::Yes) {
      ForceDisconnect(program, flags.tolerant);
      return false;
    }
  }

  ListSections(program);
  if (flags.reporting) AppendDatamapReport(program);
  // A bus device's line takes the version learned now even when the caller
  // does not report: the reporting connection to the host has just reset it
  // to name and serial number, and this may be the only time the device talks.
  if (flags.reporting || link.targetQbxIndex > 0) SetVersionTexts(program);
  // A failed magnetometer check disconnects the instrument just like the checks above.
  if (!EdcCheck(program, flags.reporting)) {
    ForceDisconnect(program, flags.tolerant);
    return false;
  }
  ShowVersionTexts(program);
  if (flags.newConnection && flags.reporting) program.ui.SetCommStatus(QString());
  // The host serial is -1 when the instrument on the port itself was connected.
  program.trail.Connected(link.learned.instrumentProductType, link.learned.instrumentSerial,
                          link.targetQbxIndex > 0 ? link.qbxDevices[0].serialNumber : -1,
                          FormatVersion(link.learned.instrumentVersion));
  return true;
}

bool Disconnect(Program& program, bool final, bool waitForRestart) {
  LinkState& link = program.link;
  program.Log(QStringLiteral("Disconnecting. FinalQBXDisconnect=") +
              (final ? QStringLiteral("True") : QStringLiteral("False")));
  // A re-entered call returns false at once; the log line above is still written.
  if (link.disconnectGuard) return false;
  link.disconnectGuard = true;
  if (final && !waitForRestart) program.ui.SetCommStatus(QStringLiteral("Disconnecting"));
  bool result = false;
  // With no open port nothing is sent, the result stays false and no message is shown.
  if (program.port && program.port->IsOpen()) {
    QString failed;
    result = CloseLoaderLink(program, failed, final);
    if (!result)
      SafeMsgBox(program,
                 QStringLiteral("Connection with ") + ProductName(link.qbxDevices[link.targetQbxIndex].productType) +
                     QStringLiteral(" was lost before it could be instructed to reset.") + kNewLine +
                     QStringLiteral("If the instrument is not functioning normally, please cycle power to reset the "
                                    "whole device") +
                     kNewLine + QStringLiteral("(this may require disconnecting and reconnecting an internal battery)."),
                 Mb::IconError, QStringLiteral("Disconnect not successful"));
  }
  link.disconnectGuard = false;
  // A final disconnect without a restart wait frees the controls, marks the instrument lost and
  // asks for a new port search; waiting for a restart only pauses ten seconds before returning.
  if (final && !waitForRestart) {
    program.ui.SetCommStatus(QString());
    SetLoaderControls(program, false);
    link.instrumentFound = false;
    link.restartSearch = true;
  } else if (waitForRestart) {
    WaitMs(program, 10000);
  }
  return result;
}

void ForceDisconnect(Program& program, bool tolerant) {
  program.Log(QStringLiteral("Force Disconnect"));
  // A tolerant caller only lets go of the port, sending the instrument nothing.
  if (tolerant) {
    CancelConnection(program);
    return;
  }
  // A damaged datamap may be the mark of an upload cut short: a restart
  // would run the firmware it left half-written, so the loader keeps the
  // instrument.
  if (program.link.badDatamapSeen) {
    const QString name = ProductName(program.currentProductType);
    const QString text =
        QStringLiteral("The datamap of the ") + name + QStringLiteral(" is damaged: its memory may hold an upload ") +
        kNewLine + QStringLiteral("that was cut short. The instrument was not restarted, so that it does not run ") +
        kNewLine + QStringLiteral("damaged firmware; it waits in its loader.") + kNewLine + kNewLine +
        QStringLiteral("Continue its last upload or load a complete backup of it before using it, ") + kNewLine +
        QStringLiteral("or contact technical support.");
    program.Log(QStringLiteral("Instrument left in its loader: ") + text);
    CancelConnection(program);
    SafeMsgBox(program, text, Mb::IconError, QStringLiteral("Instrument left in its loader"));
    return;
  }
  program.ui.SetCommStatus(QStringLiteral("Disconnecting"));
  // The link is closed only if the loader or link is up; the disconnect is final only when the
  // instrument on the port itself is the target.
  if (program.link.loaderMode || program.link.linkConnected)
    Disconnect(program, program.link.targetQbxIndex <= 0, false);
  SetLoaderControls(program, false);
}

void CancelConnection(Program& program, bool reopen) {
  // Clears the link flags and closes the port before any reopen; restartSearch is set whether or
  // not the port is reopened.
  SetLoaderControls(program, false);
  program.link.loaderMode = false;
  program.link.linkConnected = false;
  ClosePort(program);
  if (!reopen) {
    program.link.restartSearch = true;
    return;
  }
  WaitMs(program, 300);
  // After a 300 ms pause the same port number is reopened, but only if a port object exists and is
  // closed.
  if (program.port && !program.port->IsOpen()) OpenPort(program, program.settings.commPortNumber);
  program.link.restartSearch = true;
}

void AbortOperation(Program& program, const QString& text, AbortKind kind) {
  LinkState& link = program.link;
  // Connect reads this flag to avoid showing a second box for a query that already aborted.
  link.operationAborted = true;
  ++link.abortCount;
  // Every cached block in every chip loses its mark, whatever was being done.
  for (ChipImage& chip : link.chips)
    for (CachedBlock& block : chip.blocks) block.marked = false;
  program.transfer.statusLineActive = false;
  program.transfer.jobControl->Finish();
  program.ui.CloseProgressWindow();
  const bool canceled = kind == AbortKind::Canceled;
  const QString title = canceled ? QStringLiteral("Operation canceled") : QStringLiteral("Operation aborted");
  const int buttons = canceled ? Mb::Ok : Mb::IconError;
  // NotNecessary skips the trail and the message box, but the log below is still archived.
  if (kind != AbortKind::NotNecessary) {
    program.trail.Ended(canceled ? TrailOutcome::Canceled : TrailOutcome::Failed);
    const BusDevice& device = link.qbxDevices[link.targetQbxIndex];
    const QString deviceName = ProductName(device.productType);
    const QString instrumentName = ProductName(link.learned.instrumentProductType);
    // The message names the bus device when its type is known, else the instrument on the port,
    // else nothing; that last box always takes the error icon, even when canceled.
    if (deviceName != kUnrecognizedProduct) {
      SafeMsgBox(program, deviceName + QStringLiteral(" serial number ") + QString::number(device.serialNumber) +
                              QStringLiteral(": ") + text,
                 buttons, deviceName + QStringLiteral(": ") + title);
    } else if (instrumentName != kUnrecognizedProduct) {
      // For a target index of 2, the text starts with the instrument's name, then " 2: ".
      const QString who = link.targetQbxIndex > 0
                              ? instrumentName + QLatin1Char(' ') + QString::number(link.targetQbxIndex)
                              : instrumentName;
      SafeMsgBox(program, who + QStringLiteral(": ") + text, buttons, who + QStringLiteral(": ") + title);
    } else {
      SafeMsgBox(program, text, Mb::IconError, title);
    }
  }
  // Archived for every kind of abort, including NotNecessary.
  program.log.ArchiveAbortedUpload();
}

QString ConnectErrorText(const Program& program, const QString& reason) {
  const LinkState& link = program.link;
  if (link.targetQbxIndex > 0) {
    const BusDevice& device = link.qbxDevices[link.targetQbxIndex];
    return QStringLiteral("Error connecting to ") + ProductName(device.productType) + QStringLiteral(" (S/N ") +
           QString::number(device.serialNumber) + QStringLiteral("): ") + kNewLine + reason;
  }
  return QStringLiteral("Error connecting to ") + ProductName(program.currentProductType) + QStringLiteral(": ") +
         kNewLine + reason;
}

QString UploadStatePath(const Program& program) {
  // dataFolder is joined without a separator, so it must end with one; port 3 gives
  // "UploadState3.ini" there.
  return program.dataFolder + QStringLiteral("UploadState") + QString::number(program.settings.commPortNumber) +
         QStringLiteral(".ini");
}

std::optional<UploadState> ReadUploadState(const Program& program) { return ReadUploadStateFile(UploadStatePath(program)); }

std::optional<UploadState> FindUnfinishedUpload(const Program& program, int productType, int serial) {
  if (productType == 0) return std::nullopt;  // an instrument that does not say what it is matches nothing
  // A state matches on either the device programmed or the instrument it was loaded through.
  const auto matches = [&](const std::optional<UploadState>& state) {
    return state && ((state->deviceType == productType && state->deviceSerial == serial) ||
                     (state->localType == productType && state->localSerial == serial));
  };
  const QString own = UploadStatePath(program);
  // The file of the port in use wins over any other port's file.
  if (std::optional<UploadState> state = ReadUploadStateFile(own); matches(state)) return state;
  // The glob also lets through names such as UploadStateOld.ini; this pattern keeps only port
  // numbers of one or two digits.
  static const QRegularExpression kStateFile(QStringLiteral("^UploadState[0-9]{1,2}\\.ini$"));
  const QDir folder(program.dataFolder);
  // Files come in name order, so UploadState10.ini is read before UploadState2.ini and the first
  // match wins.
  for (const QString& name : folder.entryList({QStringLiteral("UploadState*.ini")}, QDir::Files, QDir::Name)) {
    const QString path = folder.filePath(name);
    if (!kStateFile.match(name).hasMatch() || path == own) continue;
    if (std::optional<UploadState> state = ReadUploadStateFile(path); matches(state)) return state;
  }
  return std::nullopt;
}

bool WriteUploadState(const Program& program, const UploadState& state, QString* error) {
  // The first line is the flag ReadUploadStateFile looks for; the next five are the numbers in the
  // order it reads them, then the plan path, each ending in CR LF.
  QByteArray text = "Uploading=true\r\n";
  for (const int value : {state.resumePosition, state.deviceType, state.deviceSerial, state.localType, state.localSerial})
    text += PrintedNumber(value) + "\r\n";
  text += state.planPath.toUtf8() + "\r\n";
  return WriteFileAtomically(UploadStatePath(program), text, error);
}

bool ClearUploadState(const QString& file, QString* error) {
  // Any content other than "Uploading=true" on the first line makes ReadUploadStateFile return
  // nothing.
  return WriteFileAtomically(file, "Uploading=false\r\n", error);
}

IncompleteUploadAnswer CheckIncompleteUpload(Program& program, bool resumeAllowed) {
  const std::optional<UploadState> state = ReadUploadState(program);
  // With no interrupted upload, the default answer neither cancels nor resumes.
  if (!state) return {};
  return AskAboutIncompleteUpload(program, *state, resumeAllowed);
}

IncompleteUploadAnswer AskAboutIncompleteUpload(Program& program, const UploadState& found, bool resumeAllowed) {
  IncompleteUploadAnswer answer;
  answer.state = found;
  const QString deviceName = ProductName(found.deviceType);
  const QString localName = ProductName(found.localType);
  QString warning = QStringLiteral("WARNING: Last upload did not complete successfully. Upload failed while writing to ") +
                    kNewLine + deviceName + QStringLiteral(" serial number ") + QString::number(found.deviceSerial);
  // When the device and the instrument it went through are the same, the warning leaves out the
  // QBX part.
  if (found.deviceType == found.localType && found.deviceSerial == found.localSerial)
    warning += QStringLiteral(". ") + kNewLine;
  else
    warning += QStringLiteral(", which was being loaded over QBX through ") + kNewLine + localName +
               QStringLiteral(" serial number ") + QString::number(found.localSerial) + QStringLiteral(". ");
  warning += QStringLiteral("You should complete that upload before doing any other operation.") + kNewLine + kNewLine;
  const QString sure = QStringLiteral("If you proceed without completing the unfinished upload, your ") + deviceName +
                       QStringLiteral(" may be ") + kNewLine +
                       QStringLiteral("damaged, and you may need to return it for factory service. ") + kNewLine +
                       kNewLine + QStringLiteral("Are you SURE you want to continue? ");
  // Cancel cancels, Yes resumes, and No leads to the "are you sure" box, where any answer but Yes
  // cancels with a notice.
  if (resumeAllowed) {
    const int first = SafeMsgBox(program, warning + QStringLiteral("Continue last upload?"), Mb::YesNoCancel | Mb::DefaultButton2,
                                 QStringLiteral("Continue last upload?"));
    if (first == MbAnswer::Cancel) {
      answer.cancel = true;
      return answer;
    }
    if (first == MbAnswer::Yes) {
      answer.resume = true;
    } else if (SafeMsgBox(program, sure, Mb::YesNoCancel | Mb::DefaultButton2, QStringLiteral("Are you SURE?")) != MbAnswer::Yes) {
      SafeMsgBox(program, QStringLiteral("Upload Canceled"), Mb::Ok, QStringLiteral("Upload Canceled"));
      answer.cancel = true;
      return answer;
    }
    // Resuming needs the chosen product to be the instrument the upload ran through.
    if (answer.resume && program.currentProductType != found.localType) {
      SafeMsgBox(program,
                 QStringLiteral("Incomplete upload happened while connected to ") + localName +
                     QStringLiteral(" serial number ") + QString::number(found.localSerial) + QStringLiteral(".") +
                     kNewLine + QStringLiteral("Please choose the correct product (\"") + localName +
                     QStringLiteral("\") from the product dropdown, and try again."),
                 Mb::Ok, QStringLiteral("Please choose correct product to continue upload"));
      answer.cancel = true;
      return answer;
    }
  } else {
    const int first = SafeMsgBox(program, warning + QStringLiteral("Abort this operation?"), Mb::YesNoCancel,
                                 QStringLiteral("Last upload incomplete. Abort?"));
    // Without resume, the operation goes on only after No here and then Yes to the "are you sure"
    // box; every other answer cancels.
    if (first != MbAnswer::No ||
        SafeMsgBox(program, sure, Mb::YesNoCancel | Mb::DefaultButton2, QStringLiteral("Are you SURE?")) != MbAnswer::Yes) {
      answer.cancel = true;
      return answer;
    }
  }
  // Going on without resuming clears the file the state came from, which may be another port's, so
  // the question is not asked again; a resume leaves it in place.
  if (!answer.resume) ClearUploadState(found.file);
  return answer;
}

}  // namespace orvane
