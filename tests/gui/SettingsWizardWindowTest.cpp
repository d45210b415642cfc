// The settings backup wizard in its window: the flow runs on a thread of its
// own as on the link thread, the window on the GUI thread; a person clicks
// through the pages of each choice. Also the window's own behaviour: a close
// request answers Cancel while a page waits and is refused while the wizard
// works, and the master check box and the others follow each other.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <algorithm>
#include <QLineEdit>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "gui/QtUi.h"
#include "gui/frmOEMSettingsBackup.h"
#include "operations/SettingsBackupWizard.h"
#include "support/NamedCase.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

constexpr int kPageWaitMs = 5000;

frmOEMSettingsBackup* Window() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* wizard = qobject_cast<frmOEMSettingsBackup*>(w); wizard && wizard->isVisible()) return wizard;
  return nullptr;
}

QString Title(frmOEMSettingsBackup* window) { return window->findChild<QLabel*>(QStringLiteral("lblTitle"))->text(); }

QPushButton* Button(frmOEMSettingsBackup* window, const QString& text) {
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

struct SequenceCase : test::NamedCase {
  int productType;
  int option;
  bool powerUser;
  QStringList titles;  // the pages up to the one where the user cancels
};

class WizardSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(WizardSequenceTest, NextLeadsThroughThePagesOfTheChoice) {
  const SequenceCase& c = GetParam();
  QtUi ui;
  test::TestProgram t;
  Program program(ui, t.system, t.clock);
  program.programFolder = t.program->programFolder;
  program.settings.powerUserMode = c.powerUser;
  program.currentProductType = c.productType;
  program.settings.oemBackupFolder = QDir::tempPath() + QLatin1Char('/');  // a folder that takes the file
  std::atomic<bool> created{true};
  std::unique_ptr<QThread> link(QThread::create([&] { created = StartWizard(program); }));
  link->start();

  // The clicks come from a timer: a page that waits runs its own event loop,
  // and the timer's calls are served inside it.
  QStringList seen;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    frmOEMSettingsBackup* window = Window();
    if (!window || (!seen.isEmpty() && Title(window) == seen.last()) || seen.size() >= c.titles.size()) return;
    seen << Title(window);
    if (seen.size() == 1) window->findChildren<QRadioButton*>()[c.option]->click();
    const bool last = seen.size() == c.titles.size() || seen.last() != c.titles[seen.size() - 1];
    Button(window, last ? QStringLiteral("Cancel") : QStringLiteral("Next  >"))->click();
  });
  user.start(5);
  const QDeadlineTimer deadline(kPageWaitMs);
  while (!link->isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  user.stop();
  ASSERT_TRUE(link->wait(kPageWaitMs));
  EXPECT_EQ(seen, c.titles);
  EXPECT_FALSE(created);
  const QDeadlineTimer closing(kPageWaitMs);
  while (Window() && !closing.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(Window(), nullptr) << "the wizard's window stays open";
}

const QString kChoose = QStringLiteral("What do you want to create?");
const QString kSaveAs = QStringLiteral("Save file as . . . ");
const QString kSections = QStringLiteral("Which settings sections should be backed up?");
const QString kContact = QStringLiteral("Enter contact info");
const QString kCalibration = QStringLiteral("Which EFIS Calibration menus should be locked?");
const QString kDisplay = QStringLiteral("Which EFIS Display setup menus should be locked?");
const QString kIo = QStringLiteral("Which EFIS I/O setup menus should be locked?");
const QString kEms = QStringLiteral("Which EMS setup menus should be locked?");
const QString kOther = QStringLiteral("Which other items should be locked?");
const QString kPassword = QStringLiteral("Enter password");

INSTANTIATE_TEST_SUITE_P(
    Choices, WizardSequenceTest,
    ::testing::Values(
        SequenceCase{"Regular", 16, 0, false, {kChoose, kSaveAs, kSections}},
        SequenceCase{"LockedEfis", 16, 1, false, {kChoose, kSaveAs, kSections, kContact, kCalibration, kDisplay, kIo, kOther, kPassword}},
        SequenceCase{"LockedEfisAndEms", 7, 1, false,
                     {kChoose, kSaveAs, kSections, kContact, kCalibration, kDisplay, kIo, kEms, kOther, kPassword}},
        SequenceCase{"LockedEms", 3, 1, false, {kChoose, kSaveAs, kSections, kContact, kEms, kOther, kPassword}},
        SequenceCase{"Unlock", 16, 2, false, {kChoose, kSaveAs, kPassword}},
        SequenceCase{"Rma", 16, 3, true, {kChoose, QStringLiteral("Enter RMA Number")}}),
    test::CaseName());

TEST(WizardWindowTest, ACloseRequestCancelsAWaitingPageAndIsRefusedWhileBusy) {
  frmOEMSettingsBackup window(nullptr);
  WizardPageView page;
  page.title = QStringLiteral("Connecting . . . ");
  page.busy = true;
  window.ShowPage(page);
  window.show();
  window.close();
  EXPECT_TRUE(window.isVisible());

  page.busy = false;
  page.title = kSaveAs;
  window.ShowPage(page);
  QTimer::singleShot(0, &window, [&window] { window.close(); });
  EXPECT_EQ(window.WaitForButton().button, WizardButton::Cancel);
}

TEST(WizardWindowTest, TheMasterBoxAndTheOthersFollowEachOther) {
  frmOEMSettingsBackup window(nullptr);
  WizardPageView page;
  page.body = WizardBody::Checkboxes;
  page.masterCaption = QStringLiteral("All Sections");
  for (int i = 0; i < 3; ++i) page.checks[i] = {QStringLiteral("Box %1").arg(i), QString(), true, i < 2};
  window.ShowPage(page);
  window.show();
  QList<QCheckBox*> boxes = window.findChildren<QCheckBox*>();
  QCheckBox* master = boxes.takeFirst();
  EXPECT_EQ(master->checkState(), Qt::PartiallyChecked);
  master->click();
  EXPECT_EQ(window.Answer(WizardButton::Next).checked, (std::array<bool, kWizardChecks>{true, true, true, true, true}));
  boxes[2]->click();
  EXPECT_EQ(master->checkState(), Qt::PartiallyChecked);
  boxes[2]->click();
  EXPECT_EQ(master->checkState(), Qt::Checked);
}

// The password is never shown, and is typed twice: the second box sits
// right under the first, starts with the same text, and the answer carries
// both; a page without such a field has no second box.
TEST(WizardWindowTest, ThePasswordIsMaskedAndTypedTwice) {
  frmOEMSettingsBackup window(nullptr);
  WizardPageView page;
  page.body = WizardBody::Entries;
  page.entries[0] = {QStringLiteral("Password:"), QStringLiteral("hangar7")};
  page.entries[0].secret = page.entries[0].typedTwice = true;
  page.entries[1] = {QStringLiteral("Serial number:"), QString()};
  window.ShowPage(page);
  window.show();
  QList<QLineEdit*> shown;
  for (QLineEdit* box : window.findChildren<QLineEdit*>())
    if (box->isVisible()) shown << box;
  std::sort(shown.begin(), shown.end(), [](QLineEdit* a, QLineEdit* b) { return a->y() < b->y(); });
  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(shown[0]->echoMode(), QLineEdit::Password);
  EXPECT_EQ(shown[1]->echoMode(), QLineEdit::Password);
  EXPECT_EQ(shown[1]->text(), QStringLiteral("hangar7"));
  EXPECT_EQ(shown[2]->echoMode(), QLineEdit::Normal) << "the serial number comes last";
  shown[0]->setText(QStringLiteral("hangar9"));
  shown[1]->setText(QStringLiteral("hangar8"));
  const WizardAnswer answer = window.Answer(WizardButton::Next);
  EXPECT_EQ(answer.entries[0], QStringLiteral("hangar9"));
  EXPECT_EQ(answer.typedAgain, QStringLiteral("hangar8"));

  page.entries[0].secret = page.entries[0].typedTwice = false;
  window.ShowPage(page);
  int visible = 0;
  for (QLineEdit* box : window.findChildren<QLineEdit*>()) visible += box->isVisible();
  EXPECT_EQ(visible, 2);
}

}  // namespace
}  // namespace orvane
