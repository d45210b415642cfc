#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "control/Options.h"
#include "control/Shell.h"
#include "datalog/LogCsv.h"
#include "gui/Application.h"
#include "gui/QtUi.h"
#include "gui/frmConfigAirspeed.h"
#include "gui/frmPlot.h"
#include "link/HexText.h"
#include "sim/Contents.h"
#include "link/LinkThread.h"
#include "shell/Settings.h"
#include "sim/LoopbackPort.h"
#include "sim/Presets.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(appData_.isValid());
    qputenv("APPDATA", appData_.path().toLocal8Bit());
    QDir().mkpath(DataFolder());
  }
  void TearDown() override { qunsetenv("APPDATA"); }
  QString DataFolder() const { return appData_.path() + QStringLiteral("/Orvane Support/"); }
  void WriteSettingsWithoutSplash() {
    Settings settings;
    settings.showSplash = false;
    test::WriteAll(DataFolder() + QStringLiteral("Orvane Support.ini"),
                   WriteSettingsFile(settings, QSize(1, 1), {}, -1));
  }

  QTemporaryDir appData_;
};

// The main window with an EFIS-R4 simulator on serial port 3, in this process:
// the port search and every action run on the real link thread against it.
class SimulatedInstrumentTest : public ApplicationTest {
 protected:
  static constexpr int kSimPort = 3;

  virtual QString Preset() const { return QStringLiteral("efis-r4"); }

  void SetUp() override {
    ApplicationTest::SetUp();
    WriteSettingsWithoutSplash();
    app_ = std::make_unique<Application>([this](Program& program) -> std::unique_ptr<SerialPort> {
      std::optional<sim::InstrumentModel> model = sim::BuildPreset(Preset());
      QString error;
      auto port = std::make_unique<sim::LoopbackPort>(program.clock);
      sim_ = std::make_unique<sim::Simulator>(sim::Device::Create(*model, QString(), true, error), sim::SimOptions{},
                                              program.clock.MonotonicUs());
      port->Connect(kSimPort, sim_.get());
      return port;
    });
    ASSERT_TRUE(app_->Start());
    SelectProduct(app_->program(), test::IndexOfProductType(app_->program(), kEfisR4ProductType));
  }

  Interface& Window() { return app_->window(); }
  // The status label, when it shows text.
  QLabel* StatusLabelShowing(const QString& text) const {
    for (auto* label : app_->window().findChildren<QLabel*>())
      if (label->text() == text) return label;
    return nullptr;
  }
  QByteArray Log() { return test::ReadAll(DataFolder() + QStringLiteral("debug1.log")); }
  // Waits, without serving the window's events, until the log holds text.
  bool WaitForLog(const QByteArray& text) {
    QElapsedTimer waited;
    waited.start();
    while (!Log().contains(text)) {
      if (waited.elapsed() > 30000) return false;
      QThread::msleep(20);
    }
    return true;
  }
  void ClickGo() {
    for (auto* b : Window().findChildren<QPushButton*>())
      if (b->text() == QLatin1String("Go")) b->click();
  }

  std::unique_ptr<sim::Simulator> sim_;  // made and used on the link thread
  std::unique_ptr<Application> app_;
};

using ApplicationTiming = ApplicationTest;

// Takes what the desktop would open, in place of a file manager.
class FileManagerStandIn : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void Open(const QUrl& url) { opened << url; }
};

TEST_F(ApplicationTiming, StartsInUnderASecond) {
  WriteSettingsWithoutSplash();
  QElapsedTimer clock;
  clock.start();
  Application app;
  ASSERT_TRUE(app.Start());
  QApplication::processEvents();
  const qint64 startMs = clock.elapsed();
  RecordProperty("StartUpMs", static_cast<int>(startMs));
  std::printf("start-up to shown main window: %lld ms\n", static_cast<long long>(startMs));
  EXPECT_LT(startMs, 1000) << "start-up should take a few hundred milliseconds at most";
  app.window().close();
}

TEST_F(ApplicationTest, StartsShowsTheMainWindowAndClosesInOrder) {
  WriteSettingsWithoutSplash();
  Application app;
  ASSERT_TRUE(app.Start());
  QApplication::processEvents();

  Interface& window = app.window();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.size(), QSize(299, 387));
  EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral(" Product Support ")));
  auto* products = window.findChildren<QComboBox*>().first();
  EXPECT_EQ(products->count(), 8);
  EXPECT_EQ(products->itemText(1), QStringLiteral("EFIS-R4A / Autopilot"));
  QDir().mkpath(QStringLiteral("gui-screenshots"));
  window.grab().save(QStringLiteral("gui-screenshots/main-window.png"));

  // Choosing a product enables the actions.
  SelectProduct(app.program(), 0);
  QPushButton* go = nullptr;
  for (auto* b : window.findChildren<QPushButton*>())
    if (b->text() == QLatin1String("Go")) go = b;
  ASSERT_TRUE(go);
  EXPECT_TRUE(go->isEnabled());

  EXPECT_TRUE(window.close());
  const QByteArray log = test::ReadAll(DataFolder() + QStringLiteral("debug1.log"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}(_\\d\\d){5}_\\d{3}\\tLog File Started\\r\\n"))
                  .match(QString::fromLatin1(log))
                  .hasMatch())
      << log.left(80).toStdString();
  EXPECT_TRUE(log.endsWith("\tUnloading Forms\r\n" + log.right(log.size() - log.lastIndexOf('\n', -2) - 1)));
  EXPECT_TRUE(log.contains("\tClosing Log File\r\n"));
  const QByteArray settings = test::ReadAll(DataFolder() + QStringLiteral("Orvane Support.ini"));
  EXPECT_EQ(settings.count("\r\n"), test::kSettingsFileLines);
  EXPECT_TRUE(settings.startsWith(" 18 \r\n"));
}

// Options "Save" writes where the window is at that moment, not where it
// was when the program started.
TEST_F(ApplicationTest, OptionsSaveWritesTheWindowWhereItIsNow) {
  WriteSettingsWithoutSplash();
  Application app;
  ASSERT_TRUE(app.Start());
  QApplication::processEvents();
  app.window().move(40, 30);
  QApplication::processEvents();
  SaveOptions(app.program(), OptionBoxesFrom(app.program()));
  Settings read;
  const SettingsReadResult r =
      ReadSettingsFile(test::ReadAll(DataFolder() + QStringLiteral("Orvane Support.ini")), read,
                       app.program().system.ScreenSizeTwips(), QString(), int(app.program().mainWindow.products.size()));
  EXPECT_EQ(r.window.left, 40 * 15);
  EXPECT_EQ(r.window.top, 30 * 15);
  EXPECT_TRUE(app.window().close());
}

// "Plot Logged Data" asks for a file in the data log folder and plots a data
// log this program wrote; a CSV file of another kind gets its reason and no
// empty chart.
TEST_F(ApplicationTest, PlotLoggedDataOpensALogFromTheDataLogFolder) {
  WriteSettingsWithoutSplash();
  Application app;
  ASSERT_TRUE(app.Start());
  Program& program = app.program();
  QTemporaryDir logs;
  program.settings.datalogFolder = logs.path() + QLatin1Char('/');
  const QString ours = logs.filePath(QStringLiteral("flight.csv"));
  const QString other = logs.filePath(QStringLiteral("notes.csv"));
  constexpr int kHeaderBlocks = 16, kAreaBlocks = 64;
  LogLayout layout;
  layout.formatVersion = 4;
  layout.sectionBlocks = kHeaderBlocks;
  const QByteArray hex = BytesToHex(sim::LogHeaderV4(kHeaderBlocks, {kHeaderBlocks, kAreaBlocks}, {}, {}) +
                                    sim::LogRingBytes(kAreaBlocks, sim::RingFill::Partial, 5));
  ASSERT_FALSE(ParseLogHeader(hex, layout));
  ASSERT_FALSE(WriteLogCsv(layout, UnwrapLog(PrimaryLogRecords(hex, layout), -1, layout), ours, {}));
  test::WriteAll(other, "a,b\r\n1,2\r\n");
  SelectProduct(program, test::IndexOfProductType(program, 3));
  const qsizetype plotEntry = std::find_if(program.mainWindow.actions.begin(), program.mainWindow.actions.end(),
                                           [](const ActionListEntry& e) { return e.action == Action::PlotLoggedData; }) -
                              program.mainWindow.actions.begin();
  ASSERT_LT(plotEntry, program.mainWindow.actions.size());
  EXPECT_EQ(program.mainWindow.actions[plotEntry].text, QStringLiteral("Plot Logged Data"));

  // The entry asks for the file in the data log folder; given up, nothing follows.
  program.mainWindow.actionIndex = int(plotEntry);
  app.window().Refresh();
  QString folderShown;
  QStringList boxes;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      folderShown = dialog->directory().absolutePath();
      static_cast<QDialog*>(dialog)->reject();
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
      box->accept();
    }
  });
  answerer.start(20);
  for (auto* b : app.window().findChildren<QPushButton*>())
    if (b->text() == QLatin1String("Go")) b->click();
  EXPECT_EQ(folderShown, logs.path()) << "the dialog opens in the data log folder";

  // The file chosen: a data log is plotted, another CSV file gets its reason.
  const auto plotShown = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* plot = qobject_cast<frmPlot*>(w); plot && plot->isVisible()) return plot;
    return static_cast<frmPlot*>(nullptr);
  };
  for (const bool log : {true, false}) {
    SCOPED_TRACE(log ? "a data log" : "another CSV file");
    program.ui.ShowLogPlot(log ? ours : other);
    QElapsedTimer waited;
    waited.start();
    while (!plotShown() && boxes.isEmpty() && waited.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    frmPlot* plot = plotShown();
    if (log) {
      ASSERT_TRUE(plot);
      EXPECT_EQ(plot->Chosen().size(), 1);
      EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
      plot->close();
    } else {
      EXPECT_FALSE(plot);
      EXPECT_EQ(boxes, QStringList{QStringLiteral(
                           "Plot Logged Data: Cannot plot \"notes.csv\": not a data log file written by this program.")});
    }
  }
  answerer.stop();
  app.window().close();
}

TEST_F(ApplicationTest, TheSplashClosesItselfAndThenTheWindowShows) {
  constexpr int kShortSplashMs = 200;
  QElapsedTimer clock;
  clock.start();
  Application app({}, kShortSplashMs);
  ASSERT_TRUE(app.Start());
  EXPECT_GE(clock.elapsed(), kShortSplashMs) << "the window waits for the splash";
  EXPECT_TRUE(app.window().isVisible());
  EXPECT_TRUE(app.program().mainWindow.visible);
  app.window().close();
}

// The close used to wait for the link thread while the link thread waited for
// a message box on the window thread: the program hung for good.
TEST_F(SimulatedInstrumentTest, ClosingWhileAnActionRunsIsRefusedAndTheActionEndsNormally) {
  // Every box is answered with its default button; the first question of
  // the action is tried with another close while the link thread waits for
  // it. Only the first refusal has a box of its own.
  QStringList titles;
  QString why;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    const QString title = box->windowTitle();
    if (title == QLatin1String("Please wait")) {
      why = box->text();
    } else {
      titles << title;
      if (titles.size() == 1) {
        EXPECT_FALSE(Window().close());
      }
    }
    box->defaultButton()->click();
  });
  answerer.start(20);
  ClickGo();  // Detect Firmware Version
  // Nothing the action reads can be changed under it: the product, the port,
  // the folders the support tools remember.
  const QList<QComboBox*> lists = Window().findChildren<QComboBox*>();
  for (QComboBox* list : lists) EXPECT_FALSE(list->isEnabled());
  QList<QPushButton*> tools;
  for (auto* b : Window().findChildren<QPushButton*>())
    if (QStringList({QStringLiteral("CRC"), QStringLiteral("Datamap"), QStringLiteral("Parse\nDatalog")}).contains(b->text()))
      tools << b;
  ASSERT_EQ(tools.size(), 3);
  for (QPushButton* tool : tools) EXPECT_FALSE(tool->isEnabled()) << tool->text().toStdString();
  EXPECT_FALSE(Window().close());
  EXPECT_TRUE(Window().isVisible());
  EXPECT_TRUE(why.contains(QStringLiteral("cannot close while an action works with the instrument"))) << why.toStdString();
  const QLabel* status = StatusLabelShowing(kCloseRefused);
  ASSERT_TRUE(status);
  const QRect needed = status->fontMetrics().boundingRect(status->contentsRect(), Qt::TextWordWrap, kCloseRefused);
  EXPECT_LE(needed.height(), status->contentsRect().height()) << "the reason fits the status line";

  QElapsedTimer waited;
  waited.start();
  while (app_->program().link.thread->Busy() && waited.elapsed() < 60000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  answerer.stop();
  ASSERT_FALSE(app_->program().link.thread->Busy());
  QApplication::processEvents();
  EXPECT_EQ(titles, QStringList({QStringLiteral("EFIS-R4 Connected?"), QStringLiteral("EFIS-R4 Detected")}));
  for (QComboBox* list : lists) EXPECT_TRUE(list->isEnabled());
  for (QPushButton* tool : tools) EXPECT_TRUE(tool->isEnabled()) << tool->text().toStdString();

  EXPECT_TRUE(Window().close());
  const QByteArray log = Log();
  EXPECT_EQ(log.count("\tClose refused: an action is running\r\n"), 2);
  EXPECT_TRUE(log.endsWith("\tUnloading Forms\r\n" + log.right(log.size() - log.lastIndexOf('\n', -2) - 1)));
  EXPECT_TRUE(log.contains("\tClosing Log File\r\n"));
}

// The program ending some other way (the session closing) while the link
// thread waits for an answer: the question gets its safe answer, the action
// ends and the link thread with it.
TEST_F(SimulatedInstrumentTest, EndingWhileTheLinkThreadWaitsForAnAnswerGivesTheSafeAnswer) {
  ClickGo();
  ASSERT_TRUE(WaitForLog("SafeMsgBox: \"Is your EFIS-R4 powered on"));
  app_.reset();
  const QByteArray log = Log();
  EXPECT_TRUE(log.contains("\tSafeMsgBox Return Value: " + QByteArray::number(MbAnswer::No) + "\r\n")) << log.toStdString();
}

// "Create Firmware Backup" in the window ends with a line on the status line
// naming what it wrote: the backup and its checksum file. The port search
// that follows at once must not replace it; the next action does.
TEST_F(SimulatedInstrumentTest, ABackupNamesItsFilesOnTheStatusLineUntilTheNextAction) {
  Program& program = app_->program();
  const auto choose = [&](Action action) {
    const QVector<ActionListEntry>& actions = program.mainWindow.actions;
    for (int i = 0; i < actions.size(); ++i)
      if (actions[i].action == action) program.mainWindow.actionIndex = i;
    Window().Refresh();
  };
  // The link's statuses as they reach the window, counted from the closing line on.
  QStringList statusesAfter;
  bool closed = false;
  auto* ui = dynamic_cast<QtUi*>(&program.ui);
  ASSERT_TRUE(ui);
  QObject::connect(ui, &QtUi::filesWritten, &Window(), [&] { closed = true; });
  QObject::connect(ui, &QtUi::commStatusChanged, &Window(), [&](const QString& text) {
    if (closed) statusesAfter << text;
  });
  QTemporaryDir folder;
  QStringList titles;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      dialog->setDirectory(folder.path());
      static_cast<QDialog*>(dialog)->accept();
    } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
      titles << box->windowTitle();
      box->defaultButton()->click();
    }
  });
  answerer.start(20);
  const auto waitFor = [](const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  };
  choose(Action::CreateFirmwareBackup);
  ClickGo();
  ASSERT_TRUE(waitFor([&] { return closed && !program.link.thread->Busy(); }));
  EXPECT_EQ(titles, QStringList({QStringLiteral("EFIS-R4 Connected?"), QStringLiteral("Backup file information")}));
  const QStringList backups = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(backups.size(), 2) << backups.join(QLatin1Char(' ')).toStdString();
  const QString backup = backups[0];
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^EFIS-R4_sn\\d+_backup_[\\d_]+\\.efs$")).match(backup).hasMatch())
      << backup.toStdString();
  EXPECT_EQ(backups[1], backup + QStringLiteral(".sha256"));

  // The line stays while the search reports the instrument found again and again.
  ASSERT_TRUE(waitFor([&] { return statusesAfter.size() >= 2; }));
  const QString where = QStringLiteral("Written to ") + folder.path() + QLatin1Char(':');
  QLabel* status = nullptr;
  for (auto* label : Window().findChildren<QLabel*>())
    if (label->toolTip().startsWith(QStringLiteral("Written:"))) status = label;
  ASSERT_TRUE(status);
  const QStringList lines = status->text().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2) << status->text().toStdString();
  const QFontMetrics metrics = status->fontMetrics();
  const int width = status->contentsRect().width();
  // Cut in the middle where too long: the folder's start and the names' ends stay.
  EXPECT_EQ(lines[0], metrics.horizontalAdvance(where) <= width ? where : metrics.elidedText(where, Qt::ElideMiddle, width));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("EFIS-R4_sn"))) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(".efs + .sha256"))) << lines[1].toStdString();
  EXPECT_EQ(status->toolTip(), QStringLiteral("Written:\n") + folder.filePath(backup) + QLatin1Char('\n') +
                                   folder.filePath(backup + QStringLiteral(".sha256")));
  const QRect needed = metrics.boundingRect(status->contentsRect(), Qt::TextWordWrap | Qt::AlignCenter, status->text());
  EXPECT_TRUE(status->contentsRect().contains(needed)) << "the line fits the status line";
  QDir().mkpath(QStringLiteral("gui-screenshots"));
  Window().grab().save(QStringLiteral("gui-screenshots/main-files-written.png"));
  // Beside it, "Open folder" hands the folder to the desktop's file manager.
  QPushButton* openFolder = nullptr;
  for (auto* b : Window().findChildren<QPushButton*>())
    if (b->text() == QLatin1String("Open folder")) openFolder = b;
  ASSERT_TRUE(openFolder);
  EXPECT_TRUE(openFolder->isVisible());
  EXPECT_FALSE(openFolder->geometry().intersects(status->geometry()));
  FileManagerStandIn fileManager;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &fileManager, "Open");
  openFolder->click();
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  EXPECT_EQ(fileManager.opened, QList<QUrl>{QUrl::fromLocalFile(folder.path())});

  // The next action gives the status line back to the link.
  choose(Action::DetectFirmwareVersion);
  ClickGo();
  EXPECT_FALSE(status->text().startsWith(QStringLiteral("Written"))) << status->text().toStdString();
  EXPECT_EQ(status->text(), statusesAfter.last());
  EXPECT_FALSE(openFolder->isVisible());
  ASSERT_TRUE(waitFor([&] { return !program.link.thread->Busy(); }));
  answerer.stop();
  EXPECT_FALSE(status->text().startsWith(QStringLiteral("Written")));
  EXPECT_TRUE(Window().close());
}

// The airspeed colour editor opened by "Go", its "Get" on the real link
// thread: the window stays responsive and refuses to close meanwhile, the
// questions come up over it, and the values read appear in it.
class EditorOnTheLinkThreadTest : public SimulatedInstrumentTest {
 protected:
  QString Preset() const override { return QStringLiteral("efis-r4-v28"); }
};

TEST_F(EditorOnTheLinkThreadTest, GetRunsOnTheLinkThreadWhileTheWindowRefusesToClose) {
  Program& program = app_->program();
  const QVector<ActionListEntry>& actions = program.mainWindow.actions;
  for (int i = 0; i < actions.size(); ++i)
    if (actions[i].action == Action::ConfigureAirspeedColors) program.mainWindow.actionIndex = i;
  Window().Refresh();
  program.settings.airspeedColorSpeeds = {};

  // Drives the editor from inside its modal loop: "Get", a close while the
  // link thread waits for the first answer, every box answered with its
  // default button, then "Done" once the work has ended.
  QStringList titles;
  QStringList knotsShown;
  bool clicked = false;
  bool closedWhileBusy = true;
  QElapsedTimer waited;
  waited.start();
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      if (!box->isVisible()) return;
      titles << box->windowTitle();
      if (titles.size() == 1) {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* editor = qobject_cast<frmConfigAirspeed*>(w)) closedWhileBusy = editor->close();
      }
      box->defaultButton()->click();
      return;
    }
    auto* editor = qobject_cast<frmConfigAirspeed*>(modal);
    if (!editor) return;
    QPushButton* get = nullptr;
    QPushButton* done = nullptr;
    for (auto* b : editor->findChildren<QPushButton*>()) {
      if (b->text() == QLatin1String("Get EFIS constants")) get = b;
      if (b->text() == QLatin1String("Done")) done = b;
    }
    if (!clicked) {
      clicked = true;
      get->click();
    } else if (done->isEnabled() || waited.elapsed() > 60000) {
      knotsShown << editor->findChildren<QLineEdit*>().first()->text();
      done->click();
    }
  });
  driver.start(20);
  ClickGo();
  driver.stop();
  EXPECT_EQ(titles, QStringList({QStringLiteral("EFIS-R4 Connected?"), QStringLiteral("Success")}));
  EXPECT_FALSE(closedWhileBusy);
  EXPECT_EQ(Log().count("\tClose refused: an action is running\r\n"), 1);
  EXPECT_EQ(knotsShown, QStringList{QStringLiteral("45")}) << "Vso as the instrument holds it";
  EXPECT_EQ(program.settings.airspeedColorSpeeds, (AirspeedTable{370, 412, 700, 1152, 1399}));
  ASSERT_FALSE(program.link.thread->Busy());
  EXPECT_TRUE(Window().close());
}

}  // namespace
}  // namespace orvane

#include "ApplicationTest.moc"
