#include "gui/frmSetup.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>

#include "gui/Twips.h"
#include "control/Options.h"
#include "shell/Program.h"

namespace orvane {

namespace {

constexpr int kStripLeft = 120;
constexpr int kStripTop = 120;
constexpr int kPageWidth = 3300;
constexpr int kRow = 300;

QCheckBox* Box(QWidget* page, const QString& text, int row, bool checked) {
  auto* box = new QCheckBox(text, page);
  box->setGeometry(TwipsRect(0, row * kRow, kPageWidth, 255));
  box->setChecked(checked);
  return box;
}

}  // namespace

frmSetup::frmSetup(Program& program, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      program_(program) {
  setWindowTitle(QStringLiteral(" Program Setup"));
  const OptionBoxes b = OptionBoxesFrom(program.settings);
  const bool powerUser = program.settings.powerUserMode;

  tabs_ = new QTabBar(this);
  tabs_->addTab(QStringLiteral("Options"));
  tabs_->setTabToolTip(0, QStringLiteral("Basic Program Options"));
  tabs_->addTab(QStringLiteral("Advanced Options"));
  tabs_->setTabToolTip(1, QStringLiteral("Advanced Program Options"));
  tabs_->setGeometry(TwipsRect(kStripLeft, kStripTop, 3420, 330));

  for (auto*& page : pages_) {
    page = new QWidget(this);
    page->setGeometry(TwipsRect(kStripLeft + 120, kStripTop + 360, kPageWidth, 5 * kRow));
  }
  chkShowSplash_ = Box(pages_[0], QStringLiteral("Show splash screen on startup"), 0, b.showSplash);
  chkAskConnected_ =
      Box(pages_[0], QStringLiteral("Ask if product is connected before attempting communications"), 1, b.askIfConnected);
  chkEnableOEM_ = Box(pages_[0], QStringLiteral("Enable Special OEM Functions"), 2, b.enableOem);
  lblPowerUser_ = new QLabel(QStringLiteral("PowerUser:"), pages_[0]);
  lblPowerUser_->setGeometry(TwipsRect(0, 3 * kRow, 1000, 255));
  chkRememberPower_ = Box(pages_[0], QStringLiteral("Persist"), 3, b.persist);
  chkRememberPower_->setGeometry(TwipsRect(1000, 3 * kRow, 1000, 255));
  chkDevPowerUser_ = Box(pages_[0], QStringLiteral("Dev"), 3, b.dev);
  chkDevPowerUser_->setGeometry(TwipsRect(2000, 3 * kRow, 1000, 255));
  for (QWidget* w : {static_cast<QWidget*>(lblPowerUser_), static_cast<QWidget*>(chkRememberPower_),
                     static_cast<QWidget*>(chkDevPowerUser_)})
    w->setVisible(powerUser);

  chkShowDatamap_ = Box(pages_[1], QStringLiteral("Show data map report when checking product version"), 0, b.showDatamap);
  chkErrorHide_ = Box(pages_[1], QStringLiteral("Hide non-fatal communication errors"), 1, b.errorHide);
  chkDatamapWarning_ = Box(pages_[1], QStringLiteral("Prompt before overwriting a higher datamap version"), 2,
                           b.datamapWarning);
  chkDisableScreenSaver_ = Box(pages_[1], QStringLiteral("Disable screen saver when communicating with instrument"), 3,
                               b.disableScreenSaver);
  chkCommNone_ = Box(pages_[1], QStringLiteral("No Handshaking"), 4, program.settings.noHandshaking);
  chkCommNone_->setVisible(false);

  const int buttonsTop = kStripTop + 360 + 5 * kRow + 120;
  auto* save = new QPushButton(QStringLiteral("Save"), this);
  save->setGeometry(TwipsRect(600, buttonsTop, 1095, 375));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setGeometry(TwipsRect(1965, buttonsTop, 1095, 375));
  setFixedSize(Twips(3660), Twips(buttonsTop + 375 + 600));

  connect(tabs_, &QTabBar::currentChanged, this, &frmSetup::ShowTab);
  connect(save, &QPushButton::clicked, this, &frmSetup::Save);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  ShowTab(0);
}

void frmSetup::ShowTab(int index) {
  pages_[0]->hide();
  pages_[1]->hide();
  if (index == 1 && !ConfirmAdvancedOptions(program_)) {
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(0);
    index = 0;
  }
  pages_[index]->show();
}

void frmSetup::Save() {
  OptionBoxes b;
  b.showSplash = chkShowSplash_->isChecked();
  b.askIfConnected = chkAskConnected_->isChecked();
  b.enableOem = chkEnableOEM_->isChecked();
  b.persist = chkRememberPower_->isChecked();
  b.dev = chkDevPowerUser_->isChecked();
  b.showDatamap = chkShowDatamap_->isChecked();
  b.errorHide = chkErrorHide_->isChecked();
  b.datamapWarning = chkDatamapWarning_->isChecked();
  b.disableScreenSaver = chkDisableScreenSaver_->isChecked();
  SaveOptions(program_, b);
  accept();
}

}  // namespace orvane
