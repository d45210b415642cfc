/*
 * Draws the wizard pages described by WizardPageView and returns a WizardAnswer; the caller
 * alternates ShowPage and WaitForButton. Three body frames (options, entries, check boxes) and the
 * summary box share one rectangle, and ShowPage shows only the one page.body names. Each button,
 * Change Location, the close request and Escape go through Press, which records the button and
 * quits the nested event loop WaitForButton is running. busy_, set from the page, blocks both
 * close and Escape, and syncing_ keeps the master and slave check box handlers from retriggering
 * each other.
 */
#include "gui/frmOEMSettingsBackup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <tuple>

#include "gui/Twips.h"
#include "gui/WindowFont.h"

namespace orvane {

namespace {

// Taller than the window was first laid out for: the longest notes need
// the room on Linux fonts.
constexpr int kWidthTwips = 5895;
// Sizes in twips, converted by Twips and TwipsRect. The button row at 4200 + 375 = 4575 ends
// inside the 4800-twip height.
constexpr int kHeightTwips = 4800;
constexpr int kBodyLeft = 240;
constexpr int kBodyTop = 480;
constexpr int kBodyWidth = 5415;
constexpr int kBodyHeight = 3600;
constexpr int kButtonTop = 4200;
constexpr double kTitlePoints = 9.75;
constexpr int kEntryRowStep = 840;  // a field's label and box
// Just under "Change Location": a note of three lines under a field typed
// twice keeps room for a line that the fallback font (a product name's
// non-breaking hyphen) makes a pixel taller.
constexpr int kEntryNoteTop = 2100;

// The rows of the entry body: a label above its box.
void PlaceEntryRow(QLabel* label, QLineEdit* box, int row) {
  // Row r puts the label at r × 840 and the box 480 lower. Row 0's box spans 480 to 780, row 1's
  // 1320 to 1620, and row 2's label starts at 1680.
  label->setGeometry(TwipsRect(0, row * kEntryRowStep, kBodyWidth, 450));
  box->setGeometry(TwipsRect(0, row * kEntryRowStep + 480, kBodyWidth, 300));
}

// A full-width note that wraps and starts at its top edge, so long notes grow downwards.
QLabel* NoteLabel(QWidget* parent, int top, int height) {
  auto* note = new QLabel(parent);
  note->setGeometry(TwipsRect(0, top, kBodyWidth, height));
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return note;
}

}  // namespace

template <typename Control, int N>
void frmOEMSettingsBackup::Body<Control, N>::ShowRow(int i, bool visible) const {
  // A row's control and its label are hidden or shown together.
  controls[i]->setVisible(visible);
  labels[i]->setVisible(visible);
}

template <typename Control, int N>
void frmOEMSettingsBackup::Body<Control, N>::Show(bool shown, const QString& pageNote) const {
  frame->setVisible(shown);
  // A hidden body's note is cleared. A shown body's note is hidden when the page has none.
  const QString text = shown ? pageNote : QString();
  note->setText(ShownText(text));
  note->setVisible(!text.isEmpty());
}

frmOEMSettingsBackup::frmOEMSettingsBackup(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral(" Settings Backup Wizard"));
  setFixedSize(Twips(kWidthTwips), Twips(kHeightTwips));
  lblTitle_ = new QLabel(this);
  lblTitle_->setObjectName(QStringLiteral("lblTitle"));
  lblTitle_->setFont(WindowFont(kTitlePoints, true));
  lblTitle_->setGeometry(TwipsRect(kBodyLeft, 120, kBodyWidth, 300));

  // Each body frame takes the same rectangle as the summary box; which one is visible decides
  // which page body is shown.
  const auto frame = [this](const char* name) {
    auto* body = new QWidget(this);
    body->setObjectName(QString::fromLatin1(name));
    body->setGeometry(TwipsRect(kBodyLeft, kBodyTop, kBodyWidth, kBodyHeight));
    return body;
  };
  options_.frame = frame("frameOptions");
  for (int i = 0; i < kWizardOptions; ++i) {
    // All the radio buttons share one frame parent, so Qt keeps at most one of them checked.
    options_.controls[i] = new QRadioButton(options_.frame);
    options_.controls[i]->setGeometry(TwipsRect(0, i * 360, 2535, 285));
    options_.labels[i] = new QLabel(options_.frame);
    // Each label sits to the right of its radio button, 30 twips lower to line up with the
    // button's text.
    options_.labels[i]->setGeometry(TwipsRect(2595, i * 360 + 30, 2820, 255));
  }
  options_.note = NoteLabel(options_.frame, 1560, 1200);

  entries_.frame = frame("frameEnterText");
  const auto entryRow = [this] {
    auto* label = new QLabel(entries_.frame);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return std::pair{label, new QLineEdit(entries_.frame)};
  };
  // The two field rows and the second-password row are built the same way; ShowPage places them.
  for (int i = 0; i < 2; ++i) std::tie(entries_.labels[i], entries_.controls[i]) = entryRow();
  std::tie(lblAgain_, txtAgain_) = entryRow();
  lblAgain_->setText(QStringLiteral("Type the password again:"));
  txtAgain_->setEchoMode(QLineEdit::Password);
  cmdBrowse_ = new QPushButton(QStringLiteral("Change Location"), entries_.frame);
  cmdBrowse_->setGeometry(TwipsRect(0, 1740, 1815, 345));
  entries_.note = NoteLabel(entries_.frame, kEntryNoteTop, kBodyHeight - kEntryNoteTop);

  checks_.frame = frame("frameCheckboxes");
  chkMaster_ = new QCheckBox(checks_.frame);
  chkMaster_->setGeometry(TwipsRect(0, 0, 3495, 255));
  // Tristate lets the master show grey when the visible boxes disagree.
  chkMaster_->setTristate(true);
  for (int i = 0; i < kWizardChecks; ++i) {
    checks_.controls[i] = new QCheckBox(checks_.frame);
    checks_.controls[i]->setGeometry(TwipsRect(240, 300 + i * 270, 2535, 255));
    checks_.labels[i] = new QLabel(checks_.frame);
    checks_.labels[i]->setGeometry(TwipsRect(2835, 300 + i * 270, 2580, 255));
    // QCheckBox::clicked comes only from the user, not from setChecked, so ShowPage's own settings
    // do not trigger SlaveClicked.
    connect(checks_.controls[i], &QCheckBox::clicked, this, &frmOEMSettingsBackup::SlaveClicked);
  }
  connect(chkMaster_, &QCheckBox::clicked, this, &frmOEMSettingsBackup::MasterClicked);
  checks_.note = NoteLabel(checks_.frame, 1680, 1920);

  txtSummary_ = new QPlainTextEdit(this);
  txtSummary_->setObjectName(QStringLiteral("txtSummary"));
  txtSummary_->setGeometry(TwipsRect(kBodyLeft, kBodyTop, kBodyWidth, kBodyHeight));
  txtSummary_->setReadOnly(true);
  txtSummary_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

  const auto button = [this](const QString& text, int left, WizardButton pressed) {
    auto* b = new QPushButton(text, this);
    b->setGeometry(TwipsRect(left, kButtonTop, 1215, 375));
    // Each wizard button only records itself; the caller acts on the answer.
    connect(b, &QPushButton::clicked, this, [this, pressed] { Press(pressed); });
    return b;
  };
  cmdHelp_ = button(QStringLiteral("Help"), 240, WizardButton::Help);
  cmdBack_ = button(QStringLiteral("<  Back"), 2040, WizardButton::Back);
  cmdNext_ = button(QStringLiteral("Next  >"), 3240, WizardButton::Next);
  cmdCancel_ = button(QStringLiteral("Cancel"), 4440, WizardButton::Cancel);
  connect(cmdBrowse_, &QPushButton::clicked, this, [this] { Press(WizardButton::ChangeLocation); });
}

void frmOEMSettingsBackup::ShowPage(const WizardPageView& page) {
  // Kept for closeEvent and reject, which refuse to cancel while the page is busy.
  busy_ = page.busy;
  lblTitle_->setText(ShownText(page.title));
  for (int i = 0; i < kWizardOptions; ++i) {
    options_.controls[i]->setText(page.options[i].caption);
    options_.labels[i]->setText(ShownText(page.options[i].description));
    options_.ShowRow(i, page.options[i].visible);
  }
  // A selection outside 0 to kWizardOptions − 1 leaves the radio buttons as they were.
  if (page.selected >= 0 && page.selected < kWizardOptions) options_.controls[page.selected]->setChecked(true);
  options_.Show(page.body == WizardBody::Options, page.note);
  // A field typed twice gets the second box right under it; the rows after
  // it, and the note, move down by one.
  int row = 0;
  // Index of the field typed twice, or −1. With field 0 typed twice, the rows go field 0,
  // again-box, field 1 at rows 0, 1 and 2, and the note moves to 2100 + 840 = 2940.
  int twice = -1;
  for (int i = 0; i < 2; ++i) {
    const WizardEntry& entry = page.entries[i];
    entries_.labels[i]->setText(ShownText(entry.label));
    entries_.controls[i]->setText(entry.text);
    entries_.controls[i]->setEchoMode(entry.secret ? QLineEdit::Password : QLineEdit::Normal);
    entries_.controls[i]->setEnabled(entry.enabled && !page.busy);
    entries_.ShowRow(i, entry.visible);
    // Rows are counted for hidden fields too, so a hidden field still takes its row.
    PlaceEntryRow(entries_.labels[i], entries_.controls[i], row++);
    if (entry.typedTwice && entry.visible) {
      twice = i;
      PlaceEntryRow(lblAgain_, txtAgain_, row++);
    }
  }
  lblAgain_->setVisible(twice >= 0);
  txtAgain_->setVisible(twice >= 0);
  // The second box starts with the field's own text, so a value that was already there matches
  // without being typed again.
  txtAgain_->setText(twice >= 0 ? page.entries[twice].text : QString());
  txtAgain_->setEnabled(twice >= 0 && page.entries[twice].enabled && !page.busy);
  const int noteTop = kEntryNoteTop + (twice >= 0 ? kEntryRowStep : 0);
  entries_.note->setGeometry(TwipsRect(0, noteTop, kBodyWidth, kBodyHeight - noteTop));
  cmdBrowse_->setVisible(page.browseVisible);
  cmdBrowse_->setEnabled(page.browseEnabled);
  entries_.Show(page.body == WizardBody::Entries, page.note);
  {
    // Signals from the master are blocked while its caption and the boxes' states are set; the
    // master is then left grey for SlaveClicked to settle.
    const QSignalBlocker block(chkMaster_);
    chkMaster_->setText(page.masterCaption);
    for (int i = 0; i < kWizardChecks; ++i) {
      checks_.controls[i]->setText(page.checks[i].caption);
      checks_.controls[i]->setChecked(page.checks[i].checked);
      checks_.labels[i]->setText(ShownText(page.checks[i].description));
      checks_.ShowRow(i, page.checks[i].visible);
    }
    chkMaster_->setCheckState(Qt::PartiallyChecked);
  }
  // Settles the master from the boxes just set: checked or unchecked when every visible box agrees
  // with box 0, grey otherwise.
  if (page.checks[0].visible) SlaveClicked();
  checks_.Show(page.body == WizardBody::Checkboxes, page.note);
  txtSummary_->setPlainText(page.body == WizardBody::Summary ? ShownText(page.note) : QString());
  txtSummary_->setVisible(page.body == WizardBody::Summary);
  cmdBack_->setEnabled(page.backEnabled);
  cmdNext_->setEnabled(page.nextEnabled);
  cmdCancel_->setEnabled(page.cancelEnabled);
  cmdCancel_->setText(page.cancelCaption);
  cmdHelp_->setEnabled(!page.busy);
  if (page.focusNext) cmdNext_->setFocus();
}

WizardAnswer frmOEMSettingsBackup::WaitForButton() {
  // A press made while no wait is running is dropped here.
  pressed_.reset();
  QEventLoop loop;
  waiting_ = &loop;
  loop.exec();
  waiting_ = nullptr;
  // If the loop ends with no button recorded, the answer is Cancel.
  return Answer(pressed_.value_or(WizardButton::Cancel));
}

WizardAnswer frmOEMSettingsBackup::Answer(WizardButton button) const {
  WizardAnswer answer;
  answer.button = button;
  for (int i = 0; i < kWizardOptions; ++i)
    if (options_.controls[i]->isChecked()) answer.selected = i;
  for (int i = 0; i < 2; ++i) answer.entries[i] = entries_.controls[i]->text();
  answer.typedAgain = txtAgain_->text();
  // Hidden boxes are reported too, with whatever state the last page gave them.
  for (int i = 0; i < kWizardChecks; ++i) answer.checked[i] = checks_.controls[i]->isChecked();
  return answer;
}

void frmOEMSettingsBackup::closeEvent(QCloseEvent* event) {
  // While the wizard works (a connection, a backup, the countdown) the
  // window stays; the progress window is where a job is cancelled.
  if (busy_) {
    // The close request is refused outright while busy.
    event->ignore();
    return;
  }
  Press(WizardButton::Cancel);
  // Ignored here too: the window never closes itself; the caller gets Cancel and decides what
  // happens next.
  event->ignore();
}

void frmOEMSettingsBackup::reject() {
  // Escape: the same as the close request.
  if (!busy_) Press(WizardButton::Cancel);
}

void frmOEMSettingsBackup::Press(WizardButton button) {
  pressed_ = button;
  if (waiting_) waiting_->quit();
}

void frmOEMSettingsBackup::MasterClicked() {
  if (syncing_) return;
  syncing_ = true;
  // A click on the master never leaves it grey: it goes on or off and takes
  // every box with it.
  if (chkMaster_->checkState() == Qt::PartiallyChecked) chkMaster_->setCheckState(Qt::Checked);
  // Hidden boxes are set along with the visible ones.
  for (QCheckBox* box : checks_.controls) box->setChecked(chkMaster_->checkState() == Qt::Checked);
  syncing_ = false;
}

void frmOEMSettingsBackup::SlaveClicked() {
  if (syncing_) return;
  syncing_ = true;
  // Grey unless the visible boxes agree. With boxes 0 and 2 checked and box 1 hidden, all visible
  // boxes match box 0, so the master becomes checked.
  chkMaster_->setCheckState(Qt::PartiallyChecked);
  bool same = true;
  for (int i = 0; i < kWizardChecks; ++i)
    if (!checks_.controls[i]->isHidden() && checks_.controls[i]->isChecked() != checks_.controls[0]->isChecked())
      same = false;
  if (same) chkMaster_->setCheckState(checks_.controls[0]->isChecked() ? Qt::Checked : Qt::Unchecked);
  syncing_ = false;
}

}  // namespace orvane
