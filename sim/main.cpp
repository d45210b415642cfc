// orvane-sim: a simulated instrument on a pseudo-terminal, registered in the
// program's port map so that the program finds it by its normal port search.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <csignal>
#include <fcntl.h>

#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/PortMap.h"
#include "sim/Packages.h"
#include "sim/Presets.h"
#include "sim/PtyHost.h"

using namespace orvane;
using namespace orvane::sim;

namespace {

// Written only by the signal handler and handed to pty.Run. Being volatile and sig_atomic_t makes
// that single write from a handler well defined.
volatile std::sig_atomic_t stopRequested = 0;

// Only sets the flag, since little else may be done inside a signal handler.
void OnStopSignal(int) { stopRequested = 1; }

// Created on first use and then shared, so every message goes through one stream. Qt::endl is what
// flushes it.
QTextStream& Out() {
  static QTextStream out(stdout);
  return out;
}

QTextStream& Err() {
  static QTextStream err(stderr);
  return err;
}

// Leaves value untouched when the option is absent, so the caller's default stands. The bounds are
// inclusive: with 300 to 4000000, a --baud of 300 passes, while 299 or "fast" is reported and
// returns false.
bool ReadInt(const QCommandLineParser& parser, const QString& name, int min, int max, int& value) {
  if (!parser.isSet(name)) return true;
  bool ok = false;
  const int v = parser.value(name).toInt(&ok);
  if (!ok || v < min || v > max) {
    Err() << "orvane-sim: --" << name << " wants a number from " << min << " to " << max << Qt::endl;
    return false;
  }
  value = v;
  return true;
}

}  // namespace

// Checks every option before acting. It exits with 2 on a usage error and with 1 when a file,
// folder, terminal or the port map cannot be used. Only then does it register the port, serve
// until a stop signal, and undo the registration.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("orvane-sim"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));

  QString presetList;
  // A field width of -15 left-aligns each preset name in 15 columns, so the descriptions line up
  // in --help.
  for (const PresetInfo& preset : Presets()) presetList += QStringLiteral("\n  %1  %2").arg(preset.name, -15).arg(preset.description);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("A simulated instrument on a pseudo-terminal. It prints the terminal it listens on and, with\n"
                     "--port, enters it in the program's port map (CommPorts.ini in the data folder) under that\n"
                     "number until it ends (SIGTERM or Ctrl-C).\n\n"
                     "With --write-package it serves nothing: it writes the firmware of the preset (at --firmware's\n"
                     "version) as a maker's upgrade package would carry it: firmware code, graphics, fonts, boot\n"
                     "loaders and version entries, nothing that belongs to the one unit.\n\nPresets:") +
      presetList + QStringLiteral("\n\n") + FaultRuleHelp());
  parser.addHelpOption();
  parser.addVersionOption();
  const QList<QCommandLineOption> options = {
      {QStringLiteral("preset"), QStringLiteral("The instrument to play (default %1).").arg(kDefaultPreset), QStringLiteral("name"), kDefaultPreset},
      {QStringLiteral("firmware"), QStringLiteral("Build the preset as it is with this firmware version loaded (e.g. 6.2.0.3)."), QStringLiteral("version")},
      {QStringLiteral("write-package"), QStringLiteral("Write the preset's firmware as an upgrade package (.efs) to this file, then end."), QStringLiteral("file")},
      {QStringLiteral("port"), QStringLiteral("Port number 1-99 to register in the program's port map."), QStringLiteral("n")},
      {QStringLiteral("image-dir"), QStringLiteral("Folder of the flash image files (default: simulator/ in the data folder)."), QStringLiteral("dir")},
      {QStringLiteral("no-image"), QStringLiteral("Keep flash in memory only: nothing survives the run.")},
      {QStringLiteral("fresh"), QStringLiteral("Replace the image files with the preset's contents.")},
      {QStringLiteral("baud"), QStringLiteral("Line rate for --pace (default 115200)."), QStringLiteral("rate")},
      {QStringLiteral("pace"), QStringLiteral("Send and take bytes at the line rate (10 bits per byte).")},
      {QStringLiteral("transcript"), QStringLiteral("Append every packet in and out, with times, to this file."), QStringLiteral("file")},
      {QStringLiteral("turnarounds"), QStringLiteral("Append the program's turnaround after each answer, in microseconds, to this file."), QStringLiteral("file")},
      {QStringLiteral("fault"), QStringLiteral("Make a fault (repeatable; see below)."), QStringLiteral("rule")},
      {QStringLiteral("wake-delay"), QStringLiteral("Milliseconds from the wake text to the loader's ACK (default 100)."), QStringLiteral("ms")},
      {QStringLiteral("restart-delay"), QStringLiteral("Milliseconds from the last EOT to run mode (default 1500)."), QStringLiteral("ms")},
      {QStringLiteral("bus-configure"), QStringLiteral("Milliseconds the QBX bus configures after start (default 2000)."), QStringLiteral("ms")},
      {QStringLiteral("power-off"), QStringLiteral("Milliseconds a power loss lasts (default 3000)."), QStringLiteral("ms")},
  };
  parser.addOptions(options);
  // process() prints help, version or an unknown-option error itself and then exits.
  parser.process(app);

  const QString presetName = parser.value(QStringLiteral("preset"));
  // Stays empty without --firmware; only a version that is given but cannot be parsed is an error.
  std::optional<FirmwareVersion> firmware;
  if (parser.isSet(QStringLiteral("firmware"))) {
    firmware = ParseFirmwareVersion(parser.value(QStringLiteral("firmware")));
    if (!firmware) {
      Err() << "orvane-sim: --firmware wants a version such as 6.2.0.3, not \"" << parser.value(QStringLiteral("firmware"))
            << "\"" << Qt::endl;
      return 2;
    }
  }
  // An empty result is reported as an unknown preset, followed by the list of preset names.
  std::optional<InstrumentModel> instrument = BuildPreset(presetName, firmware);
  if (!instrument) {
    Err() << "orvane-sim: no preset \"" << presetName << "\"; the presets are:" << presetList << Qt::endl;
    return 2;
  }
  // --write-package ends here, before any image folder, terminal or port map is touched. It
  // returns 0 on success and 1 if saving fails.
  if (parser.isSet(QStringLiteral("write-package"))) {
    const QString path = parser.value(QStringLiteral("write-package"));
    QString error;
    if (!PackageOf(instrument->productType, kTypeUpgrade, FirmwareUpdateRecords(*instrument)).Save(path, &error)) {
      Err() << "orvane-sim: cannot write " << path << ": " << error << Qt::endl;
      return 1;
    }
    Out() << "orvane-sim: wrote " << instrument->name << " firmware " << instrument->version << " to " << path << Qt::endl;
    return 0;
  }
  SimOptions simOptions;
  int portNumber = 0;
  // The || chain stops at the first bad option, so only that one is reported. Without --port,
  // portNumber stays 0, and that later means no port-map entry is made or removed.
  if (!ReadInt(parser, QStringLiteral("port"), PortMap::kFirstPort, PortMap::kLastPort, portNumber) ||
      !ReadInt(parser, QStringLiteral("baud"), 300, 4000000, simOptions.baud) ||
      !ReadInt(parser, QStringLiteral("wake-delay"), 0, 60000, simOptions.wakeDelayMs) ||
      !ReadInt(parser, QStringLiteral("restart-delay"), 0, 600000, simOptions.restartDelayMs) ||
      !ReadInt(parser, QStringLiteral("bus-configure"), 0, 600000, simOptions.busConfigureMs) ||
      !ReadInt(parser, QStringLiteral("power-off"), 0, 600000, simOptions.powerOffMs))
    return 2;
  simOptions.pacing = parser.isSet(QStringLiteral("pace"));
  std::vector<FaultRule> faults;
  // Every --fault is parsed before anything is created, so a bad rule ends with 2 before the image
  // folder exists.
  for (const QString& text : parser.values(QStringLiteral("fault"))) {
    FaultRule rule;
    QString error;
    if (!ParseFaultRule(text, rule, error)) {
      Err() << "orvane-sim: " << error << Qt::endl;
      return 2;
    }
    faults.push_back(rule);
  }

  // Stays empty with --no-image. Otherwise the folder, including any missing parents, is created
  // up front, so a bad path fails here with 1.
  QString imageDir;
  if (!parser.isSet(QStringLiteral("no-image"))) {
    imageDir = parser.isSet(QStringLiteral("image-dir")) ? parser.value(QStringLiteral("image-dir"))
                                                          : DataFolderPath() + QStringLiteral("simulator");
    if (!QDir().mkpath(imageDir)) {
      Err() << "orvane-sim: cannot create " << imageDir << Qt::endl;
      return 1;
    }
  }
  QString error;
  // The instrument is moved into the device and not used again.
  std::unique_ptr<Device> device = Device::Create(std::move(*instrument), imageDir, parser.isSet(QStringLiteral("fresh")), error);
  if (!device) {
    Err() << "orvane-sim: " << error << Qt::endl;
    return 1;
  }
  Simulator sim(std::move(device), simOptions, SteadyClock().MonotonicUs());
  // Faults are added and the transcript opened before the terminal exists, so nothing the program
  // sends can arrive ahead of them.
  for (const FaultRule& rule : faults) sim.AddFault(rule);
  if (parser.isSet(QStringLiteral("transcript")) && !sim.StartTranscript(parser.value(QStringLiteral("transcript")), error)) {
    Err() << "orvane-sim: " << error << Qt::endl;
    return 1;
  }

  PtyHost pty;
  if (!pty.Open(error)) {
    Err() << "orvane-sim: " << error << Qt::endl;
    return 1;
  }
  if (parser.isSet(QStringLiteral("turnarounds"))) {
    const QByteArray path = QFile::encodeName(parser.value(QStringLiteral("turnarounds")));
    // POSIX open gives a descriptor that can be handed to the terminal host. O_APPEND keeps the
    // lines of earlier runs, and O_CLOEXEC keeps the descriptor out of any child process.
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
      Err() << "orvane-sim: cannot write " << parser.value(QStringLiteral("turnarounds")) << Qt::endl;
      return 1;
    }
    pty.RecordTurnarounds(fd);  // closed with the process
  }
  // Read once, so the registration and its later undo compare against the same path.
  const QString devicePath = pty.DevicePath();
  // Holds whatever the port map had for this number before, or nothing; it is put back at the end.
  QString previousEntry;
  // The old entry is read and the simulator's terminal is written within one Edit call.
  if (portNumber > 0 && !PortMap::Edit(DataFolderPath(), 
                            [&](PortMap& map) {
                              previousEntry = map.Entry(portNumber);
                              map.Set(portNumber, devicePath);
                            },
                            error)) {
    Err() << "orvane-sim: cannot register port " << portNumber << ": " << error << Qt::endl;
    return 1;
  }

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  // Zero-initialized, so there are no flags and the mask is empty. The handler stays installed
  // after each signal, and a second Ctrl-C sets the flag again.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);

  Out() << "orvane-sim: " << sim.Describe() << "\n";
  // The tests wait for "listening on" and take the terminal path from this line. Qt::endl flushes
  // it so a reader on a pipe sees it at once.
  Out() << "orvane-sim: listening on " << devicePath;
  if (portNumber > 0) Out() << " as port " << portNumber << " (" << PortMap::FilePath(DataFolderPath()) << ")";
  Out() << Qt::endl;

  // Serves the simulator on the terminal, given the stop flag and the same three stop signals.
  pty.Run(sim, stopRequested, stopSignals);

  // A failed undo still lets the fault report print, but it turns the exit status into 1.
  int status = 0;
  if (portNumber > 0 && !PortMap::Edit(DataFolderPath(), 
                            [&](PortMap& map) {
                              // Only our own entry goes; one the user has made since stays.
                              if (map.Entry(portNumber) != devicePath) return;
                              // An empty previous entry means the number was free, so the entry is
                              // removed. Otherwise port 41, for example, gets back the path it
                              // named before.
                              if (previousEntry.isEmpty())
                                map.Remove(portNumber);
                              else
                                map.Set(portNumber, previousEntry);
                            },
                            error)) {
    Err() << "orvane-sim: cannot remove port " << portNumber << " from the port map: " << error << Qt::endl;
    status = 1;
  }
  // Printed after serving has ended, so the report covers the whole run.
  Out() << "orvane-sim: stopped; " << sim.FaultReport() << Qt::endl;
  return status;
}
