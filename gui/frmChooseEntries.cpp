/*
 * A dialog with one check box per datamap entry, laid out in columns, and an Overwrite box. The
 * caller builds it from the entries and the overwrite flag, runs it, then calls Read to copy the
 * ticks back into the same entries. Clr unticks every box, Overwrite included. OK accepts. Each
 * box's tool tip shows its entry's chip plus one.
 */
#include "gui/frmChooseEntries.h"

#include <QCheckBox>
#include <QPushButton>

#include "gui/Twips.h"

namespace orvane {

namespace {

// Two columns: 22 boxes on the left, 26 on the right; an instrument with more
// sections gets further columns of 26.
constexpr int kFirstColumnBoxes = 22;
constexpr int kColumnBoxes = 26;
constexpr int kColumnWidth = 3720;
constexpr int kRowHeight = 240;

// Box 21 is column 0, row 21. Box 22 opens column 1 at row 0. Box 48 (22 + 26) opens column 2.
int Column(int i) { return i < kFirstColumnBoxes ? 0 : 1 + (i - kFirstColumnBoxes) / kColumnBoxes; }
int Row(int i) { return i < kFirstColumnBoxes ? i : (i - kFirstColumnBoxes) % kColumnBoxes; }

}  // namespace

frmChooseEntries::frmChooseEntries(const QVector<DatamapEntryChoice>& entries, bool overwrite, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral(" Choose Datamap Entries"));
  // At least two columns, even for few or no entries. With 50 entries the last index 49 gives
  // Column 1 + 27/26 = 2, so there are three columns and the window is 120 + 3 × 3720 twips wide.
  const int columns = entries.isEmpty() ? 2 : std::max(2, Column(static_cast<int>(entries.size()) - 1) + 1);
  setFixedSize(Twips(120 + columns * kColumnWidth), Twips(6645));
  for (int i = 0; i < entries.size(); ++i) {
    auto* box = new QCheckBox(entries[i].name, this);
    box->setGeometry(TwipsRect(120 + Column(i) * kColumnWidth, 240 + Row(i) * kRowHeight, 3495, 195));
    box->setChecked(entries[i].chosen);
    box->setToolTip(QStringLiteral("Chip %1").arg(entries[i].chip + 1));
    chkEntry_.append(box);
  }
  auto* cmdClear = new QPushButton(QStringLiteral("Clr"), this);
  cmdClear->setGeometry(TwipsRect(120, 5760, 855, 375));
  chkOverwrite_ = new QCheckBox(QStringLiteral("Overwrite old datamap"), this);
  chkOverwrite_->setGeometry(TwipsRect(1200, 5520, 2535, 255));
  chkOverwrite_->setChecked(overwrite);
  auto* cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdOK->setGeometry(TwipsRect(1200, 5880, 1215, 375));
  connect(cmdClear, &QPushButton::clicked, this, [this] {
    for (QCheckBox* box : chkEntry_) box->setChecked(false);
    chkOverwrite_->setChecked(false);
  });
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
}

void frmChooseEntries::Read(QVector<DatamapEntryChoice>& entries, bool& overwrite) const {
  overwrite = chkOverwrite_->isChecked();
  // Copies the ticks by position and stops at the shorter list, so the caller passes the entries
  // in the order the dialog was built from.
  for (int i = 0; i < entries.size() && i < chkEntry_.size(); ++i) entries[i].chosen = chkEntry_[i]->isChecked();
}

}  // namespace orvane
