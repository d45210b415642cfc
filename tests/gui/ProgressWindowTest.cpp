// The progress window and the datamap entry chooser as the Qt Ui shows them:
// closing the window or its Cancel cancels the job, after a question where
// work would be lost, except while blocks are programmed; the program's own
// close cancels nothing; a job never waits for the window; the chooser hands
// back the ticks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTimer>
#include <thread>

#include "control/Shell.h"
#include "gui/QtUi.h"
#include "gui/frmChooseEntries.h"
#include "gui/frmUploadStatus.h"
#include "link/Connection.h"
#include "sim/LoopbackPort.h"
#include "sim/Presets.h"
#include "support/ManualClock.h"
#include "support/TestProgram.h"
#include "transfer/BackupCreation.h"
#include "transfer/TransferJob.h"

namespace orvane {
namespace {

frmUploadStatus* OpenWindow() {
  QApplication::processEvents();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<frmUploadStatus*>(w); window && window->isVisible()) return window;
  return nullptr;
}

class ProgressWindowTest : public ::testing::Test {
 protected:
  void Open(const QString& stopQuestion = {}) {
    ui_.OpenProgressWindow({job_, [this] { ++busyBoxes_; }, stopQuestion, QStringLiteral("Stop?")},
                           QStringLiteral(" Upload in progress"));
    window_ = OpenWindow();
    ASSERT_TRUE(window_);
  }
  QPushButton* Cancel() { return window_->findChild<QPushButton*>(); }
  // The stop question the window has open, if any.
  QMessageBox* Question() {
    QApplication::processEvents();
    for (QMessageBox* box : window_->findChildren<QMessageBox*>())
      if (box->isVisible()) return box;
    return nullptr;
  }

  QtUi ui_;
  std::shared_ptr<JobControl> job_ = std::make_shared<JobControl>();
  int busyBoxes_ = 0;
  frmUploadStatus* window_ = nullptr;
};

TEST_F(ProgressWindowTest, ShowsWhatTheJobSaysAndClosingCancels) {
  Open();
  EXPECT_EQ(window_->windowTitle(), QStringLiteral(" Upload in progress"));
  EXPECT_EQ(window_->findChild<QLineEdit*>()->text(), QStringLiteral("Status"));
  ui_.SetProgressCaption(QStringLiteral(" Backup of EMS-R4 S/N 3 in progress"));  // a later stage's caption
  ui_.SetProgressStatus(QStringLiteral("Status: Reading Chip 1/1, Section 1/2, Block 1/8"));
  QApplication::processEvents();
  EXPECT_EQ(window_->windowTitle(), QStringLiteral(" Backup of EMS-R4 S/N 3 in progress"));
  EXPECT_EQ(window_->findChild<QLineEdit*>()->text(), QStringLiteral("Status: Reading Chip 1/1, Section 1/2, Block 1/8"));
  window_->close();
  EXPECT_TRUE(job_->Stopped());
  EXPECT_FALSE(OpenWindow());
}

TEST_F(ProgressWindowTest, RefusesToCloseWhileProgramming) {
  Open();
  ASSERT_TRUE(job_->StartProgramming());
  window_->close();
  EXPECT_EQ(busyBoxes_, 1) << "the job's box says why";
  EXPECT_FALSE(job_->Stopped());
  EXPECT_EQ(OpenWindow(), window_);
  ui_.CloseProgressWindow();
  EXPECT_FALSE(OpenWindow());
  EXPECT_FALSE(job_->Stopped()) << "the program's own close cancels nothing";
}

// "Just Die" asks the window first: refused like Cancel while blocks are
// programmed; before that it takes the job's stop, so programming never
// begins under a program that is ending; with no window nothing holds it.
TEST_F(ProgressWindowTest, EndingAtOnceIsRefusedWhileProgramming) {
  EXPECT_TRUE(ui_.StopJobForExit()) << "no window";
  for (const bool programming : {true, false}) {
    SCOPED_TRACE(programming ? "programming" : "before programming");
    job_ = std::make_shared<JobControl>();
    busyBoxes_ = 0;
    Open(QStringLiteral("Stop the backup?"));
    if (programming) {
      ASSERT_TRUE(job_->StartProgramming());
    }
    EXPECT_EQ(ui_.StopJobForExit(), !programming);
    EXPECT_EQ(busyBoxes_, programming ? 1 : 0);
    EXPECT_FALSE(Question()) << "no question: the program ends or the box has said why";
    EXPECT_EQ(job_->Stopped(), !programming);
    EXPECT_EQ(job_->StartProgramming(), programming);
    ui_.CloseProgressWindow();
  }
}

TEST_F(ProgressWindowTest, CancelStopsTheJobAfterAskingWhereWorkIsLost) {
  const QString question = QStringLiteral("Stop the download? The blocks read so far are lost.");
  Open(question);
  ASSERT_TRUE(Cancel());
  EXPECT_EQ(Cancel()->text(), QStringLiteral("Cancel"));
  EXPECT_TRUE(Cancel()->isEnabled());
  Cancel()->click();
  QMessageBox* box = Question();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), question);
  EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No)) << "Return keeps the work";
  box->button(QMessageBox::No)->click();
  EXPECT_FALSE(job_->Stopped());
  EXPECT_EQ(OpenWindow(), window_);

  window_->close();  // the close box asks the same
  box = Question();
  ASSERT_TRUE(box);
  box->button(QMessageBox::Yes)->click();
  EXPECT_TRUE(job_->Stopped());
  EXPECT_FALSE(OpenWindow());
}

// The job may end, or begin programming, while the question is open: its
// end closes the window and the question; programming refuses a late Yes.
TEST_F(ProgressWindowTest, AQuestionLeftOpenStopsNothingOnceTheJobMovedOn) {
  Open(QStringLiteral("Stop the backup? The blocks read so far stay in \"b.efs.partial\", which is not a complete backup."));
  Cancel()->click();
  ASSERT_TRUE(Question());
  ASSERT_TRUE(job_->StartProgramming());
  ui_.SetProgressValue(1);  // any update shows the job's state
  QApplication::processEvents();
  EXPECT_FALSE(Cancel()->isEnabled()) << "nothing can stop the programming";
  Question()->button(QMessageBox::Yes)->click();
  EXPECT_FALSE(job_->Stopped());
  EXPECT_EQ(busyBoxes_, 1) << "the job's box says why";
  EXPECT_EQ(OpenWindow(), window_);

  job_->Finish();  // programming over
  ui_.SetProgressValue(2);
  QApplication::processEvents();
  Cancel()->click();
  ASSERT_TRUE(Question());
  ui_.CloseProgressWindow();  // the job's end
  EXPECT_FALSE(OpenWindow());
  EXPECT_FALSE(job_->Stopped());
}

TEST_F(ProgressWindowTest, EscapeNoLongerClosesOnceDisabled) {
  Open();
  ui_.DisableProgressWindow();
  QApplication::processEvents();
  QMetaObject::invokeMethod(window_, "reject");  // what Escape does
  EXPECT_EQ(OpenWindow(), window_);
  EXPECT_FALSE(job_->Stopped());
  ui_.CloseProgressWindow();
  EXPECT_FALSE(OpenWindow());
}

// A backup job of a whole instrument while the window's thread is held busy
// (dragged, or slow to draw): the job reads every block without waiting for
// the window, and the window then shows the job's last state in one step
// instead of working through every block it missed.
TEST_F(ProgressWindowTest, AJobNeverWaitsForItsWindow) {
  test::TestEnvironment env;
  test::FixedSystem system;
  system.executableFolder = env.programFolder();
  test::ManualClock clock;  // the job's waits pass at once
  Program program(ui_, system, clock);
  ASSERT_TRUE(StartUp(program));
  QString error;
  auto device = sim::Device::Create(*sim::BuildPreset(QStringLiteral("servo")), QString(), true, error);
  ASSERT_TRUE(device) << error.toStdString();
  sim::Simulator sim(std::move(device), {}, clock.MonotonicMs() * 1000);
  sim::LoopbackPort port(clock);
  constexpr int kPort = 2;
  port.Connect(kPort, &sim);
  program.port = &port;
  program.settings.commPortNumber = kPort;
  program.settings.askIfConnected = false;
  SelectProduct(program, test::IndexOfProductType(program, 9));
  ASSERT_TRUE(Connect(program, {.newConnection = true}));
  TransferJobInputs in;
  in.doBackup = in.backupOnly = true;
  in.bfName = env.appData() + QStringLiteral("servo.efs");
  RunTransferJob(program, in);

  ui_.OpenProgressWindow({program.transfer.jobControl, {}}, BackupCaption(program));
  window_ = OpenWindow();
  ASSERT_TRUE(window_);
  QList<int> valuesShown;
  QObject::connect(window_->findChild<QProgressBar*>(), &QProgressBar::valueChanged, [&](int v) {
    if (v > 0) valuesShown << v;
  });
  QString statusShown;
  QObject::connect(window_->findChild<QLineEdit*>(), &QLineEdit::textChanged, [&](const QString& t) { statusShown = t; });

  const int readsBefore = sim.PacketsReceived('R');
  QSemaphore jobEnded;
  std::thread link([&] {
    DoUpload(program);
    jobEnded.release();
  });
  // This thread is the window's: it takes no events until the job has ended.
  const bool endedWhileHeld = jobEnded.tryAcquire(1, 60000);
  link.join();
  ASSERT_TRUE(endedWhileHeld) << "the job waited for its window";
  ASSERT_TRUE(program.transfer.job.out.jobSucceeded);
  EXPECT_EQ(sim.PacketsReceived('R') - readsBefore, program.transfer.progress.maximum);

  QApplication::processEvents();
  EXPECT_EQ(valuesShown, QList<int>{program.transfer.progress.maximum}) << "one step to the last value";
  // The last block read.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Status: Reading Chip 1/1, Section \\d+/\\d+, Block (\\d+)/\\1$"))
                  .match(statusShown)
                  .hasMatch())
      << statusShown.toStdString();
  EXPECT_FALSE(OpenWindow()) << "the job's end closed it";
  Disconnect(program, true, false);
}

TEST(ChooseEntriesTest, ClearUnticksEverythingAndOkHandsItBack) {
  QtUi ui;
  QVector<DatamapEntryChoice> entries;
  for (int i = 0; i < 50; ++i) entries.append({QStringLiteral("Section %1").arg(i), i / 25, true});
  bool overwrite = true;
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<frmChooseEntries*>(QApplication::activeModalWidget());
    if (!dialog) {
      // Fail at once instead of leaving whatever is open waiting for a click.
      ADD_FAILURE() << "the chooser is not the open dialog";
      for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) && w->isVisible()) w->close();
      return;
    }
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral(" Choose Datamap Entries"));
    EXPECT_EQ(dialog->findChildren<QCheckBox*>().size(), 51);  // every section, beyond 48 too
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->text() == QLatin1String("Clr")) b->click();
    dialog->findChildren<QCheckBox*>()[3]->setChecked(true);
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->text() == QLatin1String("OK")) b->click();
  });
  ui.ChooseDatamapEntries(entries, overwrite);
  EXPECT_FALSE(overwrite);
  for (int i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].chosen, i == 3) << i;
}

}  // namespace
}  // namespace orvane
