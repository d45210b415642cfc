// orvane-cli against orvane-sim on a pseudo-terminal, both as their own
// processes sharing a data folder (and so the port map).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>

#include "CliRun.h"
#include "sim/Presets.h"
#include "support/SimProcess.h"
#include "support/TestPackages.h"
#include "support/TestProgram.h"

namespace orvane::test {
namespace {

// The CLI is asked for kSimPort - 1 once: nothing is mapped there.
constexpr int kSimPort = 41;

class CliSim : public ::testing::Test {
 protected:
  // Starts the simulated instrument on kSimPort with further simulator
  // options (faults, pacing); with an image folder its flash lives in a file
  // there and survives a restart of the simulator.
  void Start(const QString& preset, const QStringList& options = {}, const QString& imageDir = {},
             int port = kSimPort) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("APPDATA"), appData_.path());
    sim_.setProcessEnvironment(env);
    QStringList args = {QStringLiteral("--preset"), preset, QStringLiteral("--port"), QString::number(port)};
    args << (imageDir.isEmpty() ? QStringList{QStringLiteral("--no-image")} : QStringList{QStringLiteral("--image-dir"), imageDir});
    args << options;
    sim_.start(QStringLiteral(ORVANE_SIM_EXE), args);
    const QByteArray output = WaitUntilListening(sim_);
    ASSERT_TRUE(output.contains("listening on")) << output.toStdString() << sim_.readAllStandardError().toStdString();
    device_ = ListeningDevice(output);
  }

  void TearDown() override {
    sim_.terminate();
    sim_.waitForFinished(kSimProcessDeadlineMs);
  }

  CliRun Run(const QStringList& args, const QByteArray& typed) { return Cli(appData_.path(), args, typed); }

  QTemporaryDir appData_;
  QTemporaryDir folder_;
  QProcess sim_;
  QString device_;  // the running simulator's terminal
};

QStringList Args(std::initializer_list<const char*> args) {
  QStringList list;
  for (const char* a : args) list << QString::fromUtf8(a);
  return list;
}

// Standard input that ends early never leaves a command asking for ever, and
// every question on the way gets the answer that ends the operation.
TEST_F(CliSim, InstrumentCommandsEndWithTheInput) {
  Start(QStringLiteral("ems-r4"));
  const QString port = QString::number(kSimPort);
  struct Case {
    QStringList args;
    QByteArray typed;
    const char* ending;
  };
  const Case cases[] = {
      {Args({"detect", "--product", "EMS-R4"}), "", "Please connect EMS-R4 ==\n"},
      {Args({"backup", "--product", "EMS-R4"}), "", "Please connect EMS-R4 ==\n"},
      {Args({"backup", "--product", "EMS-R4", "--power-user"}), "", "Please connect EMS-R4 ==\n"},
      {Args({"backup", "--product", "EMS-R4"}), "yes\n",
       "Invalid Directory. Do you wish to cancel this operation?\n[yes/no]\n(end of input: yes)\n  Disconnecting\n"},
      {Args({"backup", "--product", "EMS-R4", "--power-user"}), "yes\n",
       "== Cancel backup of EMS-R4? ==\nDo you want to cancel this backup of your EMS-R4 (S/N 30456)?\n[yes/no]\n"
       "(end of input: yes)\n  Disconnecting\n"},
  };
  for (const Case& c : cases) {
    const CliRun run = Run(c.args + QStringList{QStringLiteral("--port"), port}, c.typed);
    const std::string args = c.args.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(run.exitCode, 1) << args << "\n" << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QString::fromUtf8(c.ending))) << args << "\n" << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("end of input: no answer"))) << args;
  }
  EXPECT_TRUE(QDir(folder_.path()).isEmpty());
  // Each of them let go of the instrument: it still answers.
  const CliRun detect = Run(Args({"detect", "--product", "EMS-R4", "--port"}) << port, "yes\n");
  EXPECT_EQ(detect.exitCode, 0) << detect.out.toStdString();
  EXPECT_TRUE(detect.out.endsWith(QStringLiteral("EMS-R4 Detected:\nEMS-R4 v3.0.0.7 (Serial #30456)\n")))
      << detect.out.toStdString();
}

// A port asked for where nothing answers is said to have been passed over;
// The data log of a format-4 engine monitor: the questions answered from
// standard input, the files named at the end. When input ends, the optional
// logs are not downloaded and the instrument's log is not cleared.
TEST_F(CliSim, DatalogAnswersFromStandardInput) {
  Start(QStringLiteral("ems-r4"));
  const QString csv = folder_.path() + QStringLiteral("/flight.csv");
  const QStringList args = Args({"datalog", "--product", "EMS-R4", "--port", "41", "--file"}) << csv;
  const CliRun cut = Run(args, "yes\n");
  EXPECT_EQ(cut.exitCode, 0) << cut.out.toStdString() << cut.err.toStdString();
  for (const char* question : {"== Download min/max log? ==", "== Download snapshot log? ==", "== Clear instrument data? =="})
    EXPECT_TRUE(cut.out.contains(QLatin1String(question))) << question;
  EXPECT_EQ(cut.out.count(QStringLiteral("(end of input: no)")), 3) << cut.out.toStdString();
  EXPECT_FALSE(cut.out.contains(QStringLiteral("Instrument log cleared")));
  EXPECT_TRUE(cut.out.contains(QStringLiteral("Datalog written: ") + csv));

  const CliRun kept = Run(args, "yes\nno\n");
  EXPECT_EQ(kept.exitCode, 1);
  EXPECT_TRUE(kept.out.contains(QStringLiteral("Operation Canceled"))) << kept.out.toStdString();

  const CliRun again = Run(args, "yes\nyes\nyes\nno\nno\n");
  EXPECT_EQ(again.exitCode, 0) << again.out.toStdString() << again.err.toStdString();
  EXPECT_TRUE(again.out.contains(QStringLiteral("Datalog written: ") + folder_.path() + QStringLiteral("/flight_min_max.csv")));
  EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("flight.csv"), QStringLiteral("flight_min_max.csv")}));
}

// The EFIS's airspeed limits and inclination read, sent and read back from
// the command line; input that ends before the first question ends the command.
TEST_F(CliSim, AirspeedAndInclinationRoundTrip) {
  Start(QStringLiteral("efis-r4-v28"));
  const QStringList airspeed = Args({"airspeed", "--product", "EFIS-R4", "--port", "41"});
  const QStringList inclination = Args({"inclination", "--product", "EFIS-R4", "--port", "41"});
  for (const QStringList& args : {airspeed, inclination}) {
    const CliRun ended = Run(args, "");
    EXPECT_EQ(ended.exitCode, 1) << ended.out.toStdString();
    EXPECT_TRUE(ended.out.contains(QStringLiteral("(end of input: no)"))) << ended.out.toStdString();
    EXPECT_FALSE(ended.out.contains(QStringLiteral("Successfully"))) << ended.out.toStdString();
  }

  const CliRun read = Run(airspeed, "yes\n");
  EXPECT_EQ(read.exitCode, 0) << read.out.toStdString() << read.err.toStdString();
  EXPECT_TRUE(read.out.contains(QStringLiteral("Vso: 45 knots, 52 mph, 83 kph, 23 mps (stored as 23.125 meters/second)\n"
                                               "Vs1: 50 knots")))
      << read.out.toStdString();
  EXPECT_TRUE(read.out.contains(QStringLiteral("Successfully retrieved constants from EFIS")));

  const CliRun sent = Run(airspeed + Args({"--set", "50,55,90,145,175", "--units", "kt"}), "yes\n");
  EXPECT_EQ(sent.exitCode, 0) << sent.out.toStdString() << sent.err.toStdString();
  EXPECT_TRUE(sent.out.contains(QStringLiteral("Upload of airspeed constants successfully completed.")));
  const CliRun back = Run(airspeed, "yes\n");
  EXPECT_TRUE(back.out.contains(QStringLiteral("Vso: 50 knots")) && back.out.contains(QStringLiteral("Vne: 175 knots")))
      << back.out.toStdString();

  const CliRun inclinationSent = Run(inclination + Args({"--set", "-5"}), "yes\n");
  EXPECT_EQ(inclinationSent.exitCode, 0) << inclinationSent.out.toStdString();
  EXPECT_TRUE(inclinationSent.out.contains(QStringLiteral("Magnetic Inclination upload successfully completed.")));
  const CliRun inclinationBack = Run(inclination, "yes\n");
  EXPECT_EQ(inclinationBack.exitCode, 0);
  EXPECT_TRUE(inclinationBack.out.contains(QStringLiteral("Magnetic inclination: -5 degrees\n")))
      << inclinationBack.out.toStdString();
}

// Ctrl-C while blocks come in at line speed stops the job as closing its
// window would: the command ends with 130 after letting go of the
// instrument; a data log leaves no file, a backup its ".partial", named.
TEST_F(CliSim, CtrlCStopsTheJobAndSaysWhatStaysBehind) {
  Start(QStringLiteral("ems-r4"), {QStringLiteral("--pace")});
  const QString csv = folder_.path() + QStringLiteral("/flight.csv");
  const struct {
    QStringList args;
    QByteArray typed;
    QRegularExpression running;
    QString says;
  } cases[] = {
      {Args({"datalog", "--product", "EMS-R4", "--port", "41", "--file"}) << csv, "yes\nno\nno\n",
       QRegularExpression(QStringLiteral("Downloading Log \\(")),
       QStringLiteral("Data log download canceled; no file was written")},
      // Stopped once a block is in: a stop before the first leaves nothing behind.
      {Args({"backup", "--product", "EMS-R4", "--port", "41", "--folder"}) << folder_.path(), "yes\n",
       QRegularExpression(QStringLiteral("Reading Chip .*Block (?!1/)\\d+/")),
       QStringLiteral("Partial backup left behind: ") + folder_.path() + QStringLiteral("/EMS-R4_sn")},
  };
  for (const auto& c : cases) {
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("APPDATA"), appData_.path());
    cli.setProcessEnvironment(env);
    // The progress line, with the block in hand, comes on standard error.
    cli.setProcessChannelMode(QProcess::MergedChannels);
    cli.start(QStringLiteral(ORVANE_CLI), c.args);
    cli.write(c.typed);
    cli.closeWriteChannel();
    QByteArray seen;
    while (!c.running.match(QString::fromLocal8Bit(seen)).hasMatch() && cli.waitForReadyRead(kCliDeadlineMs))
      seen += cli.readAllStandardOutput();
    ASSERT_TRUE(c.running.match(QString::fromLocal8Bit(seen)).hasMatch()) << seen.toStdString();
    ::kill(pid_t(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(kCliDeadlineMs));
    const QString out = QString::fromLocal8Bit(seen + cli.readAllStandardOutput());
    const std::string args = c.args.first().toStdString();
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit) << args;
    EXPECT_EQ(cli.exitCode(), 130) << args << "\n" << out.toStdString();
    EXPECT_TRUE(out.contains(c.says)) << args << "\n" << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("  Disconnecting"))) << args << ": the instrument was let go";
    EXPECT_FALSE(out.contains(QStringLiteral(" written: "))) << out.toStdString();
  }
  const QStringList files = QDir(folder_.path()).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
  EXPECT_TRUE(files[0].endsWith(QStringLiteral(".efs.partial"))) << files[0].toStdString();
  // The instrument answers again: it was left in its run mode.
  EXPECT_EQ(Run(Args({"detect", "--product", "EMS-R4", "--port", "41"}), "yes\n").exitCode, 0);
}

// a backup ends with the names of the files written.
TEST_F(CliSim, BackupNamesThePortItEndedOnAndTheFilesWritten) {
  Start(QStringLiteral("efis-r4a"));
  const CliRun run = Run(Args({"backup", "--product", "EFIS-R4A / Autopilot", "--port", "40", "--folder"})
                             << folder_.path(),
                         "yes\n");
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("Nothing answered on port 40; the search ended on port 41.\n")))
      << run.out.toStdString();
  const QStringList files = QDir(folder_.path()).entryList({QStringLiteral("*.efs")}, QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), 3) << files.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files).size(), 6) << "each with its checksum file";
  for (const QString& file : files) {
    EXPECT_TRUE(QFile::exists(QDir(folder_.path()).filePath(file + QStringLiteral(".sha256")))) << file.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Backup written: ") + QDir(folder_.path()).filePath(file) +
                                 QLatin1Char('\n')))
        << file.toStdString() << "\n" << run.out.toStdString();
  }
}

// A locked settings backup: the password from the first line of standard
// input (never an option, never in the log), the locks named on the command
// line; the file is for the instrument's serial number only.
TEST_F(CliSim, SettingsBackupTakesThePasswordFromStandardInput) {
  Start(QStringLiteral("efis-r4"));
  const QString file = QDir(folder_.path()).filePath(QStringLiteral("N123OV.efs"));
  const CliRun run = Run(Args({"settings-backup", "--product", "EFIS-R4", "--port", "41", "--kind", "locked",
                               "--lock", "spdcal,CHECKLISTS", "--company", "ACME AERO", "--contact", "Call 555 0199",
                               "--serial", "041234", "--file"})
                             << file,
                         "hangar7\nyes\n");
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("Settings backup written: ") + file)) << run.out.toStdString();
  EXPECT_FALSE(run.out.contains(QStringLiteral("hangar7")));
  const QByteArray content = ReadAll(file);
  EXPECT_TRUE(content.contains("\r\nTYPE=SETTINGSBACKUP\r\n")) << content.left(40).toStdString();
  for (const QString& log : QDir(appData_.path() + QStringLiteral("/Orvane Support")).entryList({QStringLiteral("*.log")}))
    EXPECT_FALSE(ReadAll(appData_.path() + QStringLiteral("/Orvane Support/") + log).contains("hangar7")) << log.toStdString();
}

// A locked file with no --lock would lock nothing: the question comes before
// the instrument is reached, and the end of input answers No.
TEST_F(CliSim, ALockedFileThatLocksNothingIsAskedAboutFirst) {
  Start(QStringLiteral("efis-r4"));
  const QString file = QDir(folder_.path()).filePath(QStringLiteral("N123OV.efs"));
  const CliRun run =
      Run(Args({"settings-backup", "--product", "EFIS-R4", "--port", "41", "--kind", "locked", "--file"}) << file,
          "hangar7\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.out.contains(QStringLiteral("Create a locked settings backup that locks nothing?\n[yes/no]\n"
                                              "(end of input: no)")))
      << run.out.toStdString();
  EXPECT_FALSE(run.out.contains(QStringLiteral("Connected?"))) << run.out.toStdString();
  EXPECT_FALSE(QFile::exists(file));
}

// An instrument that stops answering part-way: every retry is shown as it
// happens, no file is reported written, and the partial one keeps its mark.
TEST_F(CliSim, ADeadLineShowsItsRetries) {
  Start(QStringLiteral("ems-r4"), {QStringLiteral("--fault"), QStringLiteral("silent-chip:chip=0,from=40")});
  const CliRun run = Run(Args({"backup", "--product", "EMS-R4", "--port", "41", "--folder"}) << folder_.path(),
                         "yes\n");
  EXPECT_EQ(run.exitCode, 1);
  for (int attempt = 1; attempt <= 8; ++attempt)
    EXPECT_TRUE(run.out.contains(QStringLiteral("  Status: Error! Retrying . . . (%1)\n").arg(attempt)))
        << attempt << "\n" << run.out.toStdString();
  EXPECT_FALSE(run.out.contains(QStringLiteral("Backup written")));
  const QStringList files = QDir(folder_.path()).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(files.first().endsWith(QStringLiteral(".efs.partial"))) << files.first().toStdString();
}

// An upload interrupted in another copy of the program (its plan in another
// instance slot) is continued by the upload command: first over a line that
// loses power part-way, which leaves it pending, then, after the simulator
// process was ended and started again on its flash image, to its end.
TEST_F(CliSim, InterruptedUploadIsContinuedAcrossProcesses) {
  QTemporaryDir images;
  const QString dataFolder = appData_.path() + QStringLiteral("/Orvane Support/");
  ASSERT_TRUE(QDir().mkpath(dataFolder));
  const QByteArray first(64, '\x5A');
  const QByteArray second(64, '\xA5');
  const QString plan = dataFolder + QStringLiteral("UpdateBatch7.txt");
  QFile planFile(plan);
  ASSERT_TRUE(planFile.open(QIODevice::WriteOnly));
  planFile.write(" 2 \r\n 100 \r\n" + first.toHex().toUpper() + "\r\n 2 \r\n 101 \r\n" + second.toHex().toUpper() +
                 "\r\nReadLastBlock\r\n");
  planFile.close();
  const QString statePath = dataFolder + QStringLiteral("UploadState%1.ini").arg(kSimPort);
  QFile state(statePath);
  ASSERT_TRUE(state.open(QIODevice::WriteOnly));
  state.write("Uploading=true\r\n 2 \r\n 3 \r\n 30456 \r\n 3 \r\n 30456 \r\n" + plan.toUtf8() + "\r\n");
  state.close();
  const auto readState = [&] {
    QFile f(statePath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QStringList args = Args({"upload", "--product", "EMS-R4", "--port", "41"});
  // Power stays on, the upload is continued, the instrument is connected.
  const QByteArray answers = "ok\nyes\nyes\n";

  // The power stays off until the simulator is started again: what the
  // program's retries meet does not depend on how fast they come.
  Start(QStringLiteral("ems-r4"),
        {QStringLiteral("--fault"), QStringLiteral("power-loss:packet=W,block=101"), QStringLiteral("--power-off"),
         QStringLiteral("600000")},
        images.path());
  const QString image = QDir(images.path()).filePath(QStringLiteral("ems-r4_sn30456.img"));
  QFile imageFile(image);
  ASSERT_TRUE(imageFile.open(QIODevice::ReadOnly));
  QByteArray expected = imageFile.readAll();
  imageFile.close();
  const qsizetype chip1 = expected.indexOf('\n') + 1 + 65536 * 64;
  expected.replace(chip1 + 100 * 64, 64, first);
  expected.replace(chip1 + 101 * 64, 64, second);

  const CliRun lost = Run(args, answers);
  EXPECT_EQ(lost.exitCode, 1) << lost.out.toStdString() << lost.err.toStdString();
  EXPECT_TRUE(lost.out.contains(QStringLiteral("Error!!! Connection with instrument has been lost.")))
      << lost.out.toStdString();
  EXPECT_TRUE(lost.out.contains(QStringLiteral("Upload Failed - Do not disconnect!"))) << lost.out.toStdString();
  EXPECT_TRUE(readState().startsWith("Uploading=true\r\n"));

  sim_.kill();
  ASSERT_TRUE(sim_.waitForFinished(kSimProcessDeadlineMs));
  Start(QStringLiteral("ems-r4"), {}, images.path());
  const CliRun done = Run(args, answers);
  EXPECT_EQ(done.exitCode, 0) << done.out.toStdString() << done.err.toStdString();
  EXPECT_TRUE(done.out.contains(QStringLiteral("Upload Successfully Completed\n"))) << done.out.toStdString();
  EXPECT_EQ(readState(), "Uploading=false\r\n");
  sim_.terminate();
  ASSERT_TRUE(sim_.waitForFinished(kSimProcessDeadlineMs));
  ASSERT_TRUE(imageFile.open(QIODevice::ReadOnly));
  EXPECT_TRUE(imageFile.readAll() == expected) << "the image holds the plan's two blocks and nothing else changed";
}

// A package upload whose simulator process (at line speed) is killed once
// the progress shows the plan part-way done: the program ends with the
// upload pending and says so; after the simulator is started again on its
// flash image, a new program process (in another instance slot, without
// --port) continues it, and the flash is byte for byte what an
// uninterrupted upload of the same package leaves.
TEST_F(CliSim, UploadInterruptedByAKilledSimulatorIsFinishedByTheNextRun) {
  const QString package = appData_.path() + QStringLiteral("/update.efs");
  WritePackage(package, *sim::BuildPreset(QStringLiteral("ems-r4")), {.edit = [](Records& r) {
                 SetVersionRecord(r, 3, 0, 0, 0, 8);
                 for (QByteArray& line : FindRecord(r, 16)->hexLines) line.fill('C');
               }});
  const QStringList upload = Args({"upload", "--product", "EMS-R4", "--port", "41", "--package"}) << package;
  // Power stays on, the instrument is connected, no backup first.
  const QByteArray answers = "ok\nyes\nno\n";
  const auto image = [](const QTemporaryDir& dir) {
    QFile f(QDir(dir.path()).filePath(QStringLiteral("ems-r4_sn30456.img")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };

  QTemporaryDir clean;
  Start(QStringLiteral("ems-r4"), {}, clean.path());
  const CliRun whole = Run(upload, answers);
  ASSERT_EQ(whole.exitCode, 0) << whole.out.toStdString() << whole.err.toStdString();
  EXPECT_TRUE(whole.out.contains(QStringLiteral("Upload Complete.\n")));
  sim_.terminate();
  ASSERT_TRUE(sim_.waitForFinished(kSimProcessDeadlineMs));

  QTemporaryDir interrupted;
  Start(QStringLiteral("ems-r4"), {QStringLiteral("--pace")}, interrupted.path());
  // The program retries the port after the kill; it must not find another
  // simulator there.
  const TerminalHold dead(device_);
  ASSERT_TRUE(dead.Held()) << device_.toStdString();
  QProcess cli;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("APPDATA"), appData_.path());
  cli.setProcessEnvironment(env);
  cli.start(QStringLiteral(ORVANE_CLI), upload);
  cli.write(answers);
  cli.closeWriteChannel();
  // Standard error is no terminal here: its first progress line comes a few
  // seconds into the programming, well before its end at line speed.
  cli.setReadChannel(QProcess::StandardError);
  QByteArray progress;
  while (!progress.contains("Programming Block") && cli.waitForReadyRead(kCliDeadlineMs))
    progress += cli.readAllStandardError();
  ASSERT_TRUE(progress.contains(" %, ")) << progress.toStdString() << cli.readAllStandardOutput().toStdString();
  sim_.kill();
  ASSERT_TRUE(sim_.waitForFinished(kSimProcessDeadlineMs));
  ASSERT_TRUE(cli.waitForFinished(kCliDeadlineMs));
  EXPECT_NE(cli.exitCode(), 0);
  // The line is gone for good; the user is told what becomes of the upload.
  const QString fatal = QString::fromLocal8Bit(cli.readAllStandardOutput());
  EXPECT_TRUE(fatal.contains(QStringLiteral("Fatal Error: Closed comm port could not be reopened. Please check serial "
                                            "port hardware and try again.\n\nThe upload to EMS-R4 serial number 30456 "
                                            "is unfinished. Leave the instrument powered on.\nThe next upload to it, "
                                            "on any serial port, will offer to continue that upload (\"Continue last "
                                            "upload?\").")))
      << fatal.toStdString();
  QFile state(appData_.path() + QStringLiteral("/Orvane Support/UploadState41.ini"));
  ASSERT_TRUE(state.open(QIODevice::ReadOnly));
  EXPECT_TRUE(state.readAll().startsWith("Uploading=true\r\n"));
  state.close();
  EXPECT_NE(image(interrupted), image(clean));

  // Without --port the search starts where the instrument was last found,
  // whose state file holds the unfinished upload.
  Start(QStringLiteral("ems-r4"), {}, interrupted.path());
  QStringList again = upload;
  again.removeAt(again.indexOf(QStringLiteral("--port")) + 1);
  again.removeAll(QStringLiteral("--port"));
  const CliRun resumed = Run(again, "ok\nyes\nyes\n");
  EXPECT_TRUE(resumed.out.contains(QStringLiteral("Continue last upload?"))) << resumed.out.toStdString();
  EXPECT_EQ(resumed.exitCode, 0) << resumed.out.toStdString() << resumed.err.toStdString();
  EXPECT_TRUE(resumed.out.contains(QStringLiteral("Upload Successfully Completed\n"))) << resumed.out.toStdString();
  sim_.terminate();
  ASSERT_TRUE(sim_.waitForFinished(kSimProcessDeadlineMs));
  EXPECT_TRUE(image(interrupted) == image(clean)) << "the resumed upload leaves what the whole one left";
}

// Every way out of a running upload leaves what the next run needs to find it
// again: two Ctrl-C (the process ends at once, before it ever saved the port
// it used in a data folder that has no settings file yet), a killed process,
// and the instrument back on another port (another adapter). The next run,
// without --port, is offered to continue the upload of this instrument, and
// afterwards the flash is byte for byte what an uninterrupted upload leaves.
TEST_F(CliSim, AnInterruptedUploadIsFoundAgainAfterEveryWayOut) {
  const QString package = folder_.path() + QStringLiteral("/update.efs");
  WritePackage(package, *sim::BuildPreset(QStringLiteral("ems-r4")), {.edit = [](Records& r) {
                 SetVersionRecord(r, 3, 0, 0, 0, 8);
                 for (QByteArray& line : FindRecord(r, 16)->hexLines) line.fill('D');
               }});
  // Power stays on, the instrument is connected, no backup first.
  const QByteArray answers = "ok\nyes\nno\n";
  const auto image = [](const QTemporaryDir& dir) {
    QFile f(QDir(dir.path()).filePath(QStringLiteral("ems-r4_sn30456.img")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const auto upload = [&](bool withPort) {
    QStringList args = Args({"upload", "--product", "EMS-R4", "--package"}) << package;
    if (withPort) args << QStringLiteral("--port") << QString::number(kSimPort);
    return args;
  };
  QTemporaryDir clean;
  Start(QStringLiteral("ems-r4"), {}, clean.path());
  ASSERT_EQ(Run(upload(true), answers).exitCode, 0);
  sim_.terminate();
  ASSERT_TRUE(sim_.waitForFinished(kSimProcessDeadlineMs));

  enum class WayOut { TwoCtrlC, Killed, AnotherPort };
  for (const WayOut way : {WayOut::TwoCtrlC, WayOut::Killed, WayOut::AnotherPort}) {
    const int row = static_cast<int>(way);
    SCOPED_TRACE(row);
    QTemporaryDir appData;  // no settings file yet
    QTemporaryDir images;
    appData_.swap(appData);
    Start(QStringLiteral("ems-r4"), {QStringLiteral("--pace")}, images.path());
    const TerminalHold dead(device_);  // the port given up stays this simulator's
    ASSERT_TRUE(dead.Held()) << device_.toStdString();
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("APPDATA"), appData_.path());
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(ORVANE_CLI), upload(true));
    cli.write(answers);
    cli.closeWriteChannel();
    cli.setReadChannel(QProcess::StandardError);
    QByteArray progress;
    while (!progress.contains(" %, ") && cli.waitForReadyRead(kCliDeadlineMs)) progress += cli.readAllStandardError();
    ASSERT_TRUE(progress.contains(" %, ")) << progress.toStdString();
    switch (way) {
      case WayOut::TwoCtrlC:
        ::kill(pid_t(cli.processId()), SIGINT);
        while (!progress.contains("goes on") && cli.waitForReadyRead(kCliDeadlineMs)) progress += cli.readAllStandardError();
        EXPECT_TRUE(progress.contains("the upload is writing to the instrument and goes on")) << progress.toStdString();
        ::kill(pid_t(cli.processId()), SIGINT);
        break;
      case WayOut::Killed: cli.kill(); break;
      case WayOut::AnotherPort: sim_.kill(); break;  // the adapter pulled: the program ends on a port that is gone
    }
    ASSERT_TRUE(cli.waitForFinished(kCliDeadlineMs));
    EXPECT_TRUE(cli.exitStatus() == QProcess::CrashExit || cli.exitCode() != 0);
    // The instrument, on its half-written flash, at full speed from here on:
    // on the same port, or plugged into another.
    sim_.kill();
    sim_.waitForFinished(kSimProcessDeadlineMs);
    ASSERT_EQ(sim_.state(), QProcess::NotRunning);
    EXPECT_NE(image(images), image(clean));
    Start(QStringLiteral("ems-r4"), {}, images.path(), way == WayOut::AnotherPort ? kSimPort + 2 : kSimPort);

    const CliRun resumed = Run(upload(false), "ok\nyes\nyes\n");
    EXPECT_TRUE(resumed.out.contains(QStringLiteral("Continue last upload?"))) << resumed.out.toStdString();
    EXPECT_EQ(resumed.exitCode, 0) << resumed.out.toStdString() << resumed.err.toStdString();
    sim_.terminate();
    ASSERT_TRUE(sim_.waitForFinished(kSimProcessDeadlineMs));
    EXPECT_TRUE(image(images) == image(clean)) << "the continued upload leaves what the whole one left";
    appData_.swap(appData);
  }
}

// Checklists out of an instrument into a file and back in: the file holds
// them, sending it succeeds, and a wrong command line or a file that is not
// there is refused before anything is connected.
TEST_F(CliSim, ChecklistsGetIntoAFileAndSendItBack) {
  Start(QStringLiteral("efis-r4"));
  const QString port = QString::number(kSimPort);
  const QString file = folder_.filePath(QStringLiteral("lists.ckl"));
  const QStringList base = {QStringLiteral("checklists"), QStringLiteral("--product"), QStringLiteral("EFIS-R4"),
                            QStringLiteral("--port"), port};
  CliRun run = Run(base + QStringList{QStringLiteral("--get"), file}, "yes\n");
  ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("Checklists written: ") + file));
  const QByteArray got = ReadAll(file);
  EXPECT_TRUE(got.startsWith("CHECKLIST_FILE_VERSION=2\r\nCHECKLISTS\r\nPREFLIGHT\r\nFUEL QTY - CHECK\r\n"))
      << got.left(80).toStdString();

  run = Run(base + QStringList{QStringLiteral("--send"), file}, "yes\n");
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("Upload successful"))) << run.out.toStdString();
  run = Run(base + QStringList{QStringLiteral("--send"), file}, "");
  EXPECT_EQ(run.exitCode, 1) << "standard input ended before the connection was confirmed";

  const struct {
    QStringList args;
    const char* error;
  } wrong[] = {
      {base, "give either --get or --send"},
      {base + QStringList{QStringLiteral("--get"), file, QStringLiteral("--send"), file}, "give either --get or --send"},
      {base + QStringList{QStringLiteral("--send"), folder_.filePath(QStringLiteral("none.ckl"))}, "none.ckl"},
      {QStringList{QStringLiteral("checklists"), QStringLiteral("--product"), QStringLiteral("EFIS-R4"),
                   QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--get"), file},
       "--port '0' is out of range"},
  };
  for (const auto& w : wrong) {
    run = Run(w.args, "");
    EXPECT_EQ(run.exitCode, 2) << w.error;
    EXPECT_TRUE(run.err.contains(QString::fromLatin1(w.error))) << run.err.toStdString();
  }
}

// Detect for a script: the devices found as JSON on standard output, the
// notes (here: the instrument was found on another port than the one asked
// for) on standard error; then the service history it left, as JSON and as a
// logbook entry.
TEST_F(CliSim, DetectAndHistoryForScripts) {
  Start(QStringLiteral("efis-r4a"));
  const CliRun detect = Run(Args({"detect", "--product", "1", "--port", "40", "--json"}), "yes\nok\n");
  ASSERT_EQ(detect.exitCode, 0) << detect.out.toStdString() << detect.err.toStdString();
  EXPECT_TRUE(detect.err.contains(QStringLiteral("Nothing answered on port 40; the search ended on port 41.\n")))
      << detect.err.toStdString();
  const QJsonObject found = QJsonDocument::fromJson(detect.out.toUtf8()).object();
  EXPECT_TRUE(found.value(QStringLiteral("ok")).toBool()) << detect.out.toStdString();
  const QJsonArray devices = found.value(QStringLiteral("devices")).toArray();
  ASSERT_EQ(devices.size(), 3) << detect.out.toStdString();
  EXPECT_EQ(devices[0].toObject().value(QStringLiteral("serial")).toInt(), 52001);
  EXPECT_EQ(devices[0].toObject().value(QStringLiteral("version")).toString(), QStringLiteral("6.1.0.7"));
  EXPECT_EQ(devices[2].toObject().value(QStringLiteral("serial")).toInt(), 7702);
  EXPECT_EQ(devices[2].toObject().value(QStringLiteral("hostSerial")).toInt(), 52001);

  const CliRun history = Run(Args({"history", "--serial", "7702", "--json"}), {});
  ASSERT_EQ(history.exitCode, 0) << history.err.toStdString();
  const QJsonArray records = QJsonDocument::fromJson(history.out.toUtf8()).array();
  ASSERT_EQ(records.size(), 1) << history.out.toStdString();
  const QJsonObject record = records[0].toObject();
  for (const char* key : {"time", "workstation", "user", "action", "product", "productType", "serial", "hostSerial",
                          "versionBefore", "versionAfter", "package", "packageSha256", "files", "result", "message"})
    EXPECT_TRUE(record.contains(QLatin1String(key))) << key;
  EXPECT_EQ(record.value(QStringLiteral("product")).toString(), QStringLiteral("NX-ADAHRS-1"));
  EXPECT_EQ(record.value(QStringLiteral("result")).toString(), QStringLiteral("succeeded"));

  const CliRun logbook = Run(Args({"history", "--logbook"}) << record.value(QStringLiteral("id")).toString().left(8), {});
  ASSERT_EQ(logbook.exitCode, 0) << logbook.err.toStdString();
  EXPECT_TRUE(logbook.out.contains(QStringLiteral(" NX-ADAHRS-1 S/N 7702 (on the bus of S/N 52001): Detect Firmware "
                                                  "Version, firmware 1.7.0.3. Result: succeeded. Orvane Support ")))
      << logbook.out.toStdString();
  const CliRun table = Run(Args({"history", "--product", "EFIS-R4A / Autopilot"}), {});
  EXPECT_EQ(table.out.count(QStringLiteral("Detect Firmware Version")), 1) << table.out.toStdString();

  // The fleet: the three devices detected, each with what it reported and
  // the catalogue's firmware (EFIS-R4A 6.2.0.3, NX-ADAHRS-1 1.8.0.1) newer.
  const CliRun fleet = Run(Args({"history", "--fleet", "--json"}), {});
  ASSERT_EQ(fleet.exitCode, 0) << fleet.err.toStdString();
  const QJsonArray rows = QJsonDocument::fromJson(fleet.out.toUtf8()).array();
  ASSERT_EQ(rows.size(), 3) << fleet.out.toStdString();
  for (const QJsonValue& row : rows) {
    const int serial = row.toObject().value(QStringLiteral("serial")).toInt();
    if (serial != 52001 && serial != 7702) continue;
    EXPECT_EQ(row.toObject().value(QStringLiteral("version")).toString(),
              serial == 52001 ? QStringLiteral("6.1.0.7") : QStringLiteral("1.7.0.3"));
    EXPECT_EQ(row.toObject().value(QStringLiteral("offered")).toString(),
              serial == 52001 ? QStringLiteral("6.2.0.3") : QStringLiteral("1.8.0.1"));
    EXPECT_TRUE(row.toObject().value(QStringLiteral("newerFirmware")).toBool());
  }
  // The logbook entry as a printable page.
  const QString pdf = appData_.path() + QStringLiteral("/entry.pdf");
  const CliRun page = Run(Args({"history", "--logbook"}) << record.value(QStringLiteral("id")).toString() << QStringLiteral("--pdf") << pdf, {});
  ASSERT_EQ(page.exitCode, 0) << page.err.toStdString();
  EXPECT_TRUE(ReadAll(pdf).startsWith("%PDF-"));
}

}  // namespace
}  // namespace orvane::test
