// Everything the program keeps for the length of a run, in one object passed
// by reference: settings, debug log, catalogue, the main window's state and
// the seams to the outside world. A test builds its own.
#pragma once

#include <QString>
#include <QStringList>
#include <QSysInfo>
#include <QVector>
#include <functional>

#include "device/SectionTypes.h"
#include "link/LinkState.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "platform/System.h"
#include "platform/Ui.h"
#include "shell/Action.h"
#include "shell/Catalogue.h"
#include "shell/DebugLog.h"
#include "shell/ServiceTrail.h"
#include "shell/Settings.h"
#include "shell/SiteSettings.h"
#include "shell/UploadOptions.h"
#include "transfer/TransferJob.h"

namespace orvane {

// One line of the action list: what it says and what "Go" runs for it.
struct ActionListEntry {
  QString text;
  Action action = Action::None;
  bool operator==(const ActionListEntry&) const = default;
};

// The main window as the logic sees it; the Qt window draws from this. Only
// the window's thread writes it (see Program::ChangeMainWindow).
struct MainWindowState {
  QVector<ProductListEntry> products = BuiltInProductList();
  int productIndex = -1;
  QVector<ActionListEntry> actions;
  int actionIndex = -1;
  bool actionsEnabled = false;   // the action list, "Go" and the three labels
  bool busy = false;             // the link is in use: product, action, Go, Exit off
  bool actionRunning = false;    // from "Go" until the action has ended on the link thread
  QString caption = QStringLiteral(" Product Support");
  WindowPlacement placement;     // twips
  bool visible = false;
  int baudIndex = -1;
  bool connecting = false;       // the port is in the middle of connecting
  int gestureStep = 0;           // how far the power-user gesture has got
};

class Program {
 public:
  Program(Ui& ui, System& system, Clock& clock) : ui(ui), system(system), clock(clock), ticks(clock) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void Log(const QString& text) { log.Write(text); }
  // The main window's state is the window thread's: a change from the link
  // thread is posted there, and the window redraws after it.
  void ChangeMainWindow(std::function<void(MainWindowState&)> change) {
    ui.OnWindowThread([this, change = std::move(change)] {
      change(mainWindow);
      ui.MainWindowChanged();
    });
  }

  Ui& ui;
  System& system;
  Clock& clock;
  TickCounter ticks;

  QString programFolder;  // ends in "/"
  QString dataFolder;     // ends in "/"
  int currentProductType = kEfisR4ProductType;
  QChar csvSeparator = QLatin1Char(',');
  bool screenSaverActive = true;

  Settings settings;
  // The settings file as this copy last read or wrote it, in the form it
  // writes: what a save compares with to find the lines this copy changed.
  QByteArray settingsBase;
  SiteSettings site;
  UploadOptions uploadOptions;
  DebugLog log;
  FirmwareConfig firmware;
  SectionTypes sectionTypes;
  MainWindowState mainWindow;

  // The serial line (owned by the front end; used on the link thread only)
  // and what the link knows about the conversation on it.
  SerialPort* port = nullptr;
  LineSettings lineSettings;
  LinkState link;
  QString datamapReport;
  QString versionText;  // what the version box shows

  // The one transfer job and the flags the progress window shares with it.
  TransferState transfer;
  // Ends the process when the serial port is gone for good, after the user
  // has been told and the log kept (called on the link thread, never returns).
  // Each front end decides how: the command line names the partial backup.
  std::function<void()> fatalEnd;
  // The upload flow has had the power warning answered with OK this run.
  bool powerWarningShown = false;
  // What the running instrument action has done, for its service record.
  ServiceTrail trail;
  // This computer's name in the service history.
  QString workstation = QSysInfo::machineHostName();
  // The user has been told that the service history is not where it should be.
  bool historyNoticeShown = false;
  // The user has been told in a box why the window stays while an action runs.
  bool closeRefusedBoxShown = false;
};

}  // namespace orvane
