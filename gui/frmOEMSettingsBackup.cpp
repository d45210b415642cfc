#include "gui/frmOEMSettingsBackup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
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
  label->setGeometry(TwipsRect(0, row * kEntryRowStep, kBodyWidth, 450));
  box->setGeometry(TwipsRect(0, row * kEntryRowStep + 480, kBodyWidth, 300));
}

QLabel* NoteLabel(QWidget* parent, int top, int height) {
  auto* note = new QLabel(parent);
  note->setGeometry(TwipsRect(0, top, kBodyWidth, height));
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return note;
}

void ShowNote(QLabel* note, const QString& text) {
  note->setText(ShownText(text));
  note->setVisible(!text.isEmpty());
}

}  // namespace

frmOEMSettingsBackup::frmOEMSettingsBackup(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral(" Settings Backup Wizard"));
  setFixedSize(Twips(kWidthTwips), Twips(kHeightTwips));
  lblTitle_ = new QLabel(this);
  lblTitle_->setObjectName(QStringLiteral("lblTitle"));
  lblTitle_->setFont(WindowFont(kTitlePoints, true));
  lblTitle_->setGeometry(TwipsRect(kBodyLeft, 120, kBodyWidth, 300));

  const auto frame = [this](const char* name) {
    auto* body = new QWidget(this);
    body->setObjectName(QString::fromLatin1(name));
    body->setGeometry(TwipsRect(kBodyLeft, kBodyTop, kBodyWidth, kBodyHeight));
    return body;
  };
  frameOptions_ = frame("frameOptions");
  for (int i = 0; i < kWizardOptions; ++i) {
    optChoice_[i] = new QRadioButton(frameOptions_);
    optChoice_[i]->setGeometry(TwipsRect(0, i * 360, 2535, 285));
    lblOptDesc_[i] = new QLabel(frameOptions_);
    lblOptDesc_[i]->setGeometry(TwipsRect(2595, i * 360 + 30, 2820, 255));
  }
  lblOptionNote_ = NoteLabel(frameOptions_, 1560, 1200);

  frameEnterText_ = frame("frameEnterText");
  const auto entryRow = [this] {
    auto* label = new QLabel(frameEnterText_);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return std::pair{label, new QLineEdit(frameEnterText_)};
  };
  for (int i = 0; i < 2; ++i) std::tie(lblEntryDesc_[i], txtEntry_[i]) = entryRow();
  std::tie(lblAgain_, txtAgain_) = entryRow();
  lblAgain_->setText(QStringLiteral("Type the password again:"));
  txtAgain_->setEchoMode(QLineEdit::Password);
  cmdBrowse_ = new QPushButton(QStringLiteral("Change Location"), frameEnterText_);
  cmdBrowse_->setGeometry(TwipsRect(0, 1740, 1815, 345));
  lblEntryNote_ = NoteLabel(frameEnterText_, kEntryNoteTop, kBodyHeight - kEntryNoteTop);

  frameCheckboxes_ = frame("frameCheckboxes");
  chkMaster_ = new QCheckBox(frameCheckboxes_);
  chkMaster_->setGeometry(TwipsRect(0, 0, 3495, 255));
  chkMaster_->setTristate(true);
  for (int i = 0; i < kWizardChecks; ++i) {
    chkSlave_[i] = new QCheckBox(frameCheckboxes_);
    chkSlave_[i]->setGeometry(TwipsRect(240, 300 + i * 270, 2535, 255));
    lblCheckDesc_[i] = new QLabel(frameCheckboxes_);
    lblCheckDesc_[i]->setGeometry(TwipsRect(2835, 300 + i * 270, 2580, 255));
    connect(chkSlave_[i], &QCheckBox::clicked, this, &frmOEMSettingsBackup::SlaveClicked);
  }
  connect(chkMaster_, &QCheckBox::clicked, this, &frmOEMSettingsBackup::MasterClicked);
  lblCheckNote_ = NoteLabel(frameCheckboxes_, 1680, 1920);

  const auto button = [this](const QString& text, int left, WizardButton pressed) {
    auto* b = new QPushButton(text, this);
    b->setGeometry(TwipsRect(left, kButtonTop, 1215, 375));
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
  busy_ = page.busy;
  lblTitle_->setText(ShownText(page.title));
  frameOptions_->setVisible(page.body == WizardBody::Options);
  frameEnterText_->setVisible(page.body == WizardBody::Entries);
  frameCheckboxes_->setVisible(page.body == WizardBody::Checkboxes);
  for (int i = 0; i < kWizardOptions; ++i) {
    optChoice_[i]->setText(page.options[i].caption);
    lblOptDesc_[i]->setText(ShownText(page.options[i].description));
    optChoice_[i]->setVisible(page.options[i].visible);
    lblOptDesc_[i]->setVisible(page.options[i].visible);
  }
  if (page.selected >= 0 && page.selected < kWizardOptions) optChoice_[page.selected]->setChecked(true);
  ShowNote(lblOptionNote_, page.body == WizardBody::Options ? page.note : QString());
  // A field typed twice gets the second box right under it; the rows after
  // it, and the note, move down by one.
  int row = 0;
  int twice = -1;
  for (int i = 0; i < 2; ++i) {
    const WizardEntry& entry = page.entries[i];
    lblEntryDesc_[i]->setText(ShownText(entry.label));
    txtEntry_[i]->setText(entry.text);
    txtEntry_[i]->setEchoMode(entry.secret ? QLineEdit::Password : QLineEdit::Normal);
    txtEntry_[i]->setEnabled(entry.enabled && !page.busy);
    lblEntryDesc_[i]->setVisible(entry.visible);
    txtEntry_[i]->setVisible(entry.visible);
    PlaceEntryRow(lblEntryDesc_[i], txtEntry_[i], row++);
    if (entry.typedTwice && entry.visible) {
      twice = i;
      PlaceEntryRow(lblAgain_, txtAgain_, row++);
    }
  }
  lblAgain_->setVisible(twice >= 0);
  txtAgain_->setVisible(twice >= 0);
  txtAgain_->setText(twice >= 0 ? page.entries[twice].text : QString());
  txtAgain_->setEnabled(twice >= 0 && page.entries[twice].enabled && !page.busy);
  const int noteTop = kEntryNoteTop + (twice >= 0 ? kEntryRowStep : 0);
  lblEntryNote_->setGeometry(TwipsRect(0, noteTop, kBodyWidth, kBodyHeight - noteTop));
  cmdBrowse_->setVisible(page.browseVisible);
  cmdBrowse_->setEnabled(page.browseEnabled);
  ShowNote(lblEntryNote_, page.body == WizardBody::Entries ? page.note : QString());
  {
    const QSignalBlocker block(chkMaster_);
    chkMaster_->setText(page.masterCaption);
    for (int i = 0; i < kWizardChecks; ++i) {
      chkSlave_[i]->setText(page.checks[i].caption);
      chkSlave_[i]->setChecked(page.checks[i].checked);
      lblCheckDesc_[i]->setText(ShownText(page.checks[i].description));
      chkSlave_[i]->setVisible(page.checks[i].visible);
      lblCheckDesc_[i]->setVisible(page.checks[i].visible);
    }
    chkMaster_->setCheckState(Qt::PartiallyChecked);
  }
  if (page.checks[0].visible) SlaveClicked();
  ShowNote(lblCheckNote_, page.body == WizardBody::Checkboxes ? page.note : QString());
  cmdBack_->setEnabled(page.backEnabled);
  cmdNext_->setEnabled(page.nextEnabled);
  cmdCancel_->setEnabled(page.cancelEnabled);
  cmdCancel_->setText(page.cancelCaption);
  cmdHelp_->setEnabled(!page.busy);
  if (page.focusNext) cmdNext_->setFocus();
}

WizardAnswer frmOEMSettingsBackup::WaitForButton() {
  pressed_.reset();
  QEventLoop loop;
  waiting_ = &loop;
  loop.exec();
  waiting_ = nullptr;
  return Answer(pressed_.value_or(WizardButton::Cancel));
}

WizardAnswer frmOEMSettingsBackup::Answer(WizardButton button) const {
  WizardAnswer answer;
  answer.button = button;
  for (int i = 0; i < kWizardOptions; ++i)
    if (optChoice_[i]->isChecked()) answer.selected = i;
  for (int i = 0; i < 2; ++i) answer.entries[i] = txtEntry_[i]->text();
  answer.typedAgain = txtAgain_->text();
  for (int i = 0; i < kWizardChecks; ++i) answer.checked[i] = chkSlave_[i]->isChecked();
  return answer;
}

void frmOEMSettingsBackup::closeEvent(QCloseEvent* event) {
  // While the wizard works (a connection, a backup, the countdown) the
  // window stays; the progress window is where a job is cancelled.
  if (busy_) {
    event->ignore();
    return;
  }
  Press(WizardButton::Cancel);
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
  for (QCheckBox* box : chkSlave_) box->setChecked(chkMaster_->checkState() == Qt::Checked);
  syncing_ = false;
}

void frmOEMSettingsBackup::SlaveClicked() {
  if (syncing_) return;
  syncing_ = true;
  chkMaster_->setCheckState(Qt::PartiallyChecked);
  bool same = true;
  for (int i = 0; i < kWizardChecks; ++i)
    if (!chkSlave_[i]->isHidden() && chkSlave_[i]->isChecked() != chkSlave_[0]->isChecked()) same = false;
  if (same) chkMaster_->setCheckState(chkSlave_[0]->isChecked() ? Qt::Checked : Qt::Unchecked);
  syncing_ = false;
}

}  // namespace orvane
