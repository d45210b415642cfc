/*
 * Builds the options dialog with fixed positions in twips: a tab bar above two pages, each filled
 * top to bottom by a BoxColumn, with Save and Cancel under the taller page. The boxes start from
 * OptionBoxesFrom(program). Save reads them back into an OptionBoxes, passes it to SaveOptions and
 * accepts, while Cancel rejects without saving. ShowTab shows one page at a time, and it shows the
 * advanced page only once ConfirmAdvancedOptions agrees.
 */
#include "gui/frmSetup.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>

#include "control/Options.h"
#include "gui/SerialPortsDialog.h"
#include "gui/Twips.h"
#include "gui/WindowFont.h"
#include "shell/Program.h"

namespace orvane {

namespace {

// Positions and sizes in this file are in twips and are turned into pixels by Twips(); BoxColumn
// keeps its rows in pixels.
constexpr int kStripLeft = 120;
constexpr int kStripTop = 120;
constexpr int kPageWidth = 3300;
constexpr int kBoxHeight = 255;
constexpr int kBoxGap = 45;

// The option boxes go down a page one under the other; a text too long for
// one line wraps onto the next and its box grows by a line.
class BoxColumn {
 public:
  explicit BoxColumn(QWidget* page) : page_(page) {}

  QCheckBox* Add(const QString& text, bool checked) {
    auto* box = new QCheckBox(page_);
    box->setChecked(checked);
    QStyleOptionButton option;
    option.initFrom(box);
    // The room for the text is the page width less the indicator and the gap after it, so the
    // wrapped text never runs past the page edge.
    const int textRoom = Twips(kPageWidth) - box->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, box) -
                         box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, box);
    box->setText(WrapToWidth(text, box->fontMetrics(), textRoom));
    const int lines = static_cast<int>(box->text().count(QLatin1Char('\n'))) + 1;
    // Each wrapped line past the first adds one line spacing: a text wrapped into three lines gets
    // Twips(255) plus two line spacings.
    box->setGeometry(0, top_, Twips(kPageWidth), Twips(kBoxHeight) + (lines - 1) * box->fontMetrics().lineSpacing());
    Skip(box->height());
    return box;
  }
  // A line of text (wrapped) in place of a box.
  QLabel* AddNote(const QString& text) {
    auto* note = new QLabel(page_);
    note->setText(WrapToWidth(text, note->fontMetrics(), Twips(kPageWidth)));
    const int lines = static_cast<int>(note->text().count(QLatin1Char('\n'))) + 1;
    // A note is only as tall as its lines, plus two pixels.
    note->setGeometry(0, top_, Twips(kPageWidth), lines * note->fontMetrics().lineSpacing() + 2);
    Skip(note->height());
    return note;
  }
  // The top of the next row, in pixels.
  int Top() const { return top_; }
  // Every row (box, note, power-user row or button) moves the top down by its height and one gap.
  void Skip(int height) { top_ += height + Twips(kBoxGap); }

 private:
  QWidget* page_;
  int top_ = 0;
};

}  // namespace

frmSetup::frmSetup(Program& program, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      program_(program) {
  setWindowTitle(QStringLiteral(" Program Setup"));
  // The current option values, used to tick the boxes.
  const OptionBoxes b = OptionBoxesFrom(program);
  const bool powerUser = program.settings.powerUserMode;

  tabs_ = new QTabBar(this);
  tabs_->addTab(QStringLiteral("Options"));
  tabs_->setTabToolTip(0, QStringLiteral("Basic Program Options"));
  tabs_->addTab(QStringLiteral("Advanced Options"));
  tabs_->setTabToolTip(1, QStringLiteral("Advanced Program Options"));
  tabs_->setGeometry(TwipsRect(kStripLeft, kStripTop, 3420, 330));

  for (auto*& page : pages_) page = new QWidget(this);
  BoxColumn basic(pages_[0]);
  chkShowSplash_ = basic.Add(QStringLiteral("Show splash screen on startup"), b.showSplash);
  chkAskConnected_ =
      basic.Add(QStringLiteral("Ask if product is connected before attempting communications"), b.askIfConnected);
  chkEnableOEM_ = basic.Add(QStringLiteral("Enable Special OEM Functions"), b.enableOem);
  lblPowerUser_ = new QLabel(QStringLiteral("PowerUser:"), pages_[0]);
  // The power-user row puts three 1000-twip cells side by side on one row; the row keeps its space
  // even when powerUser hides it.
  lblPowerUser_->setGeometry(0, basic.Top(), Twips(1000), Twips(kBoxHeight));
  chkRememberPower_ = new QCheckBox(QStringLiteral("Persist"), pages_[0]);
  chkRememberPower_->setGeometry(Twips(1000), basic.Top(), Twips(1000), Twips(kBoxHeight));
  chkRememberPower_->setChecked(b.persist);
  chkDevPowerUser_ = new QCheckBox(QStringLiteral("Dev"), pages_[0]);
  chkDevPowerUser_->setGeometry(Twips(2000), basic.Top(), Twips(1000), Twips(kBoxHeight));
  chkDevPowerUser_->setChecked(b.dev);
  basic.Skip(Twips(kBoxHeight));
  for (QWidget* w : {static_cast<QWidget*>(lblPowerUser_), static_cast<QWidget*>(chkRememberPower_),
                     static_cast<QWidget*>(chkDevPowerUser_)})
    w->setVisible(powerUser);
  chkVerify_ = basic.Add(QStringLiteral("Verify after uploading"), b.verifyAfterWrite);
  chkShowChanges_ = basic.Add(QStringLiteral("Show the changes before uploading"), b.showChanges);
  auto* ports = new QPushButton(QStringLiteral("Serial Ports..."), pages_[0]);
  // The button is at least 1500 twips wide, and wider if its text needs it.
  ports->setGeometry(0, basic.Top(), std::max(Twips(1500), ports->sizeHint().width()), Twips(375));
  basic.Skip(Twips(375));
  // Runs the serial ports dialog modally over this one.
  connect(ports, &QPushButton::clicked, this, [this] { SerialPortsDialog(program_.dataFolder, this).exec(); });

  BoxColumn advanced(pages_[1]);
  chkShowDatamap_ = advanced.Add(QStringLiteral("Show data map report when checking product version"), b.showDatamap);
  chkErrorHide_ = advanced.Add(QStringLiteral("Hide non-fatal communication errors"), b.errorHide);
  chkDatamapWarning_ =
      advanced.Add(QStringLiteral("Prompt before overwriting a higher datamap version"), b.datamapWarning);
  chkDisableScreenSaver_ =
      advanced.Add(QStringLiteral("Disable screen saver when communicating with instrument"), b.disableScreenSaver);
  advanced.AddNote(QStringLiteral("Debug logs of earlier runs are kept within ") + KeptLogSizeText() +
                   QStringLiteral("; the oldest are removed first."));
  chkCommNone_ = advanced.Add(QStringLiteral("No Handshaking"), b.noHandshaking);
  chkCommNone_->setVisible(false);

  // Both pages take the taller column's height, so the buttons below stay put whichever tab is
  // shown.
  const int pagesHeight = std::max(basic.Top(), advanced.Top());
  for (QWidget* page : pages_)
    page->setGeometry(Twips(kStripLeft + 120), Twips(kStripTop + 360), Twips(kPageWidth), pagesHeight);
  const int buttonsTop = Twips(kStripTop + 360 + 120) + pagesHeight;
  auto* save = new QPushButton(QStringLiteral("Save"), this);
  save->setGeometry(Twips(600), buttonsTop, Twips(1095), Twips(375));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setGeometry(Twips(1965), buttonsTop, Twips(1095), Twips(375));
  // The window's height follows the pages: the buttons' top, their height and a 600-twip bottom
  // margin.
  setFixedSize(Twips(3660), buttonsTop + Twips(375 + 600));

  connect(tabs_, &QTabBar::currentChanged, this, &frmSetup::ShowTab);
  connect(save, &QPushButton::clicked, this, &frmSetup::Save);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Hides both pages and shows the basic one, since every page starts out visible.
  ShowTab(0);
}

void frmSetup::ShowTab(int index) {
  pages_[0]->hide();
  pages_[1]->hide();
  // Leaving the advanced tab unconfirmed sends the strip back to the first tab; the blocker keeps
  // setCurrentIndex from calling ShowTab again.
  if (index == 1 && !ConfirmAdvancedOptions(program_)) {
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(0);
    index = 0;
  }
  pages_[index]->show();
}

void frmSetup::Save() {
  // The boxes are read even when hidden, so the power-user ticks keep the values they started
  // with.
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
  b.verifyAfterWrite = chkVerify_->isChecked();
  b.showChanges = chkShowChanges_->isChecked();
  SaveOptions(program_, b);
  accept();
}

}  // namespace orvane
