/*
 * Builds the checklist editor as a drawn menu tree: fixed labels for the main menu, editable boxes
 * for five menu names and five page names, and a text box for the selected page's text. tables_ is
 * the one store. The Store methods pull box contents into it, normalised through ChecklistName and
 * ChecklistPageText, on focus-out and before any button acts. SelectMenu and SelectPage push table
 * contents back into the boxes. MarkUnchanged keeps a normalised copy in unchanged_ for MayClose
 * to compare against, and paintEvent draws the red path from selectedMenu_ and selectedPage_,
 * which is why each selection change calls update().
 */
#include "gui/frmConfigLists.h"

#include <QFocusEvent>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "config/ChecklistEditor.h"
#include "config/ChecklistImage.h"
#include "config/InstrumentText.h"
#include "gui/Twips.h"
#include "gui/WindowFont.h"
#include "link/SafeMsgBox.h"
#include "shell/Program.h"

namespace orvane {

namespace {

// The tree: a column of row titles, then seven columns of names; the page
// text below the page row, the buttons to its left.
constexpr int kTitleLeft = 120;
constexpr int kTitleWidth = 1260;
constexpr int kColumnLeft = 1440;
constexpr int kColumnStep = 1080;
constexpr int kNameWidth = 900;
constexpr int kNameHeight = 330;
constexpr int kTopRow = 240;
constexpr int kUpperBus = 840;
constexpr int kMenuRow = 1140;
constexpr int kLowerBus = 1740;
constexpr int kPageRow = 2040;
constexpr int kTextTop = 2820;
constexpr int kTextLeft = 2520;
constexpr int kTextWidth = 5400;
constexpr int kTextHeight = 3360;
constexpr int kButtonWidth = 2280;
constexpr int kButtonHeight = 375;
constexpr int kFormWidth = 9060;
// Sits just under the page text: 2820 + 3360 + 60 = 6240 twips, and the 255-twip line ends at
// 6495, inside the form's 6720.
constexpr int kWarningTop = kTextTop + kTextHeight + 60;
constexpr int kFormHeight = 6720;
constexpr int kSelectMargin = 3;  // pixels between a name and its red box
constexpr int kTypedNameLength = 6;  // what a name box lets the user type

// Shown instead of the line warning whenever the tables are read-only.
const QString kReadOnlyNote = QStringLiteral("Read-only: the aircraft's manufacturer has locked these checklists.");

// One name per top-row column, 0 to 5. RefreshChecklistForm picks this list or the engine
// monitor's and renames the checklist entry (column 3 here, column 0 there) to LISTS or CHKLST.
const QStringList kInstrumentMenu = {QStringLiteral("POWER"), QStringLiteral("BARO"), QStringLiteral("BUGS"),
                                     QStringLiteral("CHKLST"), QStringLiteral("MORE"), QStringLiteral("EXIT")};
const QStringList kEngineMonitorMenu = {QStringLiteral("CHKLST"), QStringLiteral("SETUP"), QStringLiteral("INSTR"),
                                        QStringLiteral("DIM"), QStringLiteral("MORE"), QStringLiteral("EXIT")};

// Courier New's widths, on Linux.
QFont FixedFont(double points) {
  QFont font(QStringLiteral("Liberation Mono"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSizeF(points);
  return font;
}

// Twips of a column's left edge. Column 6 starts at 1440 + 6 × 1080 = 7920, and its 900-twip name
// ends at 8820, inside the 9060-wide form.
int Column(int column) { return kColumnLeft + column * kColumnStep; }

// A framed, centred label the same size as a name box, so fixed names and editable names line up
// in the tree.
QLabel* NameLabel(QWidget* parent, const QString& text, int column, int top) {
  auto* label = new QLabel(text, parent);
  label->setFont(FixedFont(kWindowFontPoints));
  label->setAlignment(Qt::AlignCenter);
  label->setFrameShape(QFrame::Box);
  label->setGeometry(TwipsRect(Column(column), top, kNameWidth, kNameHeight));
  return label;
}

// The limit holds for typing only: a longer name the program shows (from an
// older or hand-edited file, or from the instrument) stays whole, and typing
// may shorten it but never lengthen it.
void AllowTypingUpTo(QLineEdit* box, qsizetype length) {
  box->setMaxLength(int(std::max<qsizetype>(kTypedNameLength, length)));
}

void ShowName(QLineEdit* box, const QString& name) {
  AllowTypingUpTo(box, name.size());
  box->setText(name);
}

QLineEdit* NameBox(QWidget* parent, int column, int top) {
  auto* box = new QLineEdit(parent);
  box->setFont(FixedFont(kWindowFontPoints));
  box->setAlignment(Qt::AlignCenter);
  // A new box starts at the typing limit of six characters.
  AllowTypingUpTo(box, 0);
  box->setGeometry(TwipsRect(Column(column), top, kNameWidth, kNameHeight));
  // Re-applying the limit after each edit lets a long name only shrink. An 8-character name allows
  // 8; deleting one leaves 7, which sets the limit to max(6, 7) = 7, so the eighth character
  // cannot come back.
  QObject::connect(box, &QLineEdit::textEdited, box, [box](const QString& text) { AllowTypingUpTo(box, text.size()); });
  return box;
}

QLabel* Title(QWidget* parent, const QString& text, const QRect& place) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(place);
  return label;
}

// The text box shows lines ended by LF; the tables keep CR LF.
QString ForBox(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
// Adds CR before each LF, so "A\nB" from the box is kept as "A\r\nB", and ForBox turns it back.
QString FromBox(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")); }

// The tables as the editor keeps them once each box has been left: what a
// change is measured on, so that looking through the pages changes nothing.
ChecklistTables AsKept(ChecklistTables tables) {
  // Normalises each name and text the same way the Store methods do. A page that is only opened
  // (and so re-stored by SelectPage) then still compares equal to the copy in unchanged_.
  for (QString& name : tables.menuNames) name = ChecklistName(name, tables.format);
  for (int m = 0; m < kChecklistMenus; ++m) {
    for (int p = 0; p < kChecklistPages; ++p) {
      tables.pageNames[m][p] = ChecklistName(tables.pageNames[m][p], tables.format);
      tables.pageTexts[m][p] = ChecklistPageText(tables.pageTexts[m][p], tables.format);
    }
  }
  return tables;
}

}  // namespace

// lblTopMenu_ holds the six top-row labels in slots 0 to 5, the menu row's BACK in slot 6 and the
// page row's BACK in slot 7. The constructor ends by showing the tables and then taking them as
// unchanged, so the first state is the one MayClose compares against.
frmConfigLists::frmConfigLists(Program& program, ChecklistTables& tables, LinkRunner runOnLink, QWidget* parent)
    : InstrumentDialog(program, Action::ConfigureChecklists, std::move(runOnLink), parent), tables_(tables) {
  setWindowTitle(QStringLiteral(" Configure Checklists and Data Panels"));
  setFixedSize(Twips(kFormWidth), Twips(kFormHeight));
  lblMainMenu_ = Title(this, QStringLiteral("Main Menu:"), TwipsRect(kTitleLeft, kTopRow + 45, kTitleWidth, 255));
  lblMenus_ = Title(this, QStringLiteral("Menus:"), TwipsRect(kTitleLeft, kMenuRow + 45, kTitleWidth, 255));
  lblPagesTitle_ = Title(this, QStringLiteral("Pages:"), TwipsRect(kTitleLeft, kPageRow + 45, kTitleWidth, 255));
  for (int i = 0; i < 6; ++i) lblTopMenu_[i] = NameLabel(this, kInstrumentMenu[i], i, kTopRow);
  lblTopName_ = NameLabel(this, QStringLiteral("LISTS"), 0, kMenuRow);
  lblTopMenu_[6] = NameLabel(this, QStringLiteral("BACK"), 6, kMenuRow);
  lblPages_ = NameLabel(this, QString(), 0, kPageRow);
  lblTopMenu_[7] = NameLabel(this, QStringLiteral("BACK"), 6, kPageRow);
  for (int i = 0; i < 5; ++i) {
    txtMenuName_[i] = NameBox(this, i + 1, kMenuRow);
    txtMenuName_[i]->setObjectName(QStringLiteral("txtMenuName%1").arg(i));
    txtListName_[i] = NameBox(this, i + 1, kPageRow);
    txtListName_[i]->setObjectName(QStringLiteral("txtListName%1").arg(i));
    txtMenuName_[i]->installEventFilter(this);
    txtListName_[i]->installEventFilter(this);
    // Only the selected menu's box drives the page row's leading label, normalised as the
    // instrument shows names; typing in another menu's box changes nothing else, since its pages
    // are not shown.
    connect(txtMenuName_[i], &QLineEdit::textChanged, this, [this, i](const QString& text) {
      if (i == selectedMenu_) lblPages_->setText(ChecklistName(text, tables_.format));
    });
    // Keeps the "Enter text below for page" line in step while the selected page's name is typed.
    connect(txtListName_[i], &QLineEdit::textChanged, this, [this, i] {
      if (i == selectedPage_) ShowEnterText();
    });
  }
  lblEnterTitle_ = Title(this, QStringLiteral("Enter text below for page"), TwipsRect(kTitleLeft, kTextTop, kButtonWidth, 255));
  lblEnterText_ = Title(this, QString(), TwipsRect(kTitleLeft, kTextTop + 255, kButtonWidth, 255));
  txtPageData_ = new QPlainTextEdit(this);
  txtPageData_->setFont(FixedFont(9.75));
  txtPageData_->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtPageData_->setGeometry(TwipsRect(kTextLeft, kTextTop, kTextWidth, kTextHeight));
  txtPageData_->installEventFilter(this);
  lblPageWarning_ = Title(this, QString(), TwipsRect(kTextLeft, kWarningTop, kFormWidth - kTextLeft - kTitleLeft, 255));
  lblPageWarning_->setObjectName(QStringLiteral("lblPageWarning"));
  QPalette warning = lblPageWarning_->palette();
  warning.setColor(QPalette::WindowText, Qt::darkRed);
  lblPageWarning_->setPalette(warning);
  // The line warning is recomputed on each change of the page text, including changes SelectPage
  // and StorePageText make.
  connect(txtPageData_, &QPlainTextEdit::textChanged, this, &frmConfigLists::ShowPageWarning);

  // The buttons stack in the left column under the title. Cancel's top, 2820 + 3360 − 375 = 5805,
  // makes it end level with the page text box.
  const auto button = [this](const QString& text, int top) {
    return Button(this, text, TwipsRect(kTitleLeft, top, kButtonWidth, kButtonHeight));
  };
  cmdLoad_ = button(QStringLiteral("Load from disk"), kTextTop + 660);
  cmdSave_ = button(QStringLiteral("Save to disk"), kTextTop + 1140);
  cmdGet_ = button(QStringLiteral("Get from Instrument"), kTextTop + 1620);
  cmdUpload_ = button(QStringLiteral("Send to Instrument"), kTextTop + 2100);
  cmdCancel_ = button(QStringLiteral("Cancel"), kTextTop + kTextHeight - kButtonHeight);
  connect(cmdLoad_, &QPushButton::clicked, this, [this] {
    // Typed edits are taken in first, so if loading does not go ahead the tables still hold them
    // and they are still counted as changes.
    StoreEdits();
    if (!LoadChecklistsClicked(program_, tables_)) return;
    RefreshChecklistForm();
    MarkUnchanged();
  });
  connect(cmdSave_, &QPushButton::clicked, this, [this] {
    StoreEdits();
    // Only a save that succeeds resets the baseline; after a failed save the edits still count as
    // changes on closing.
    if (SaveChecklistsClicked(program_, tables_)) MarkUnchanged();
  });
  // Get passes reading = true and Send passes false; both go through OnLink, which stores the
  // edits and redraws the form afterwards.
  connect(cmdGet_, &QPushButton::clicked, this, [this] { OnLink(true, [this] { return GetChecklistsClicked(program_, tables_); }); });
  connect(cmdUpload_, &QPushButton::clicked, this, [this] { OnLink(false, [this] { return SendChecklistsClicked(program_, tables_); }); });
  connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
  RefreshChecklistForm();
  MarkUnchanged();
}

// Any positive format adds the menu row; zero or below gives the flat layout, with pages straight
// under the main-menu entry.
bool frmConfigLists::MenuFormat() const { return tables_.format > 0; }

void frmConfigLists::RefreshChecklistForm() {
  // Product types 3 and 6 get the engine monitor's main menu, with the checklist entry in column
  // 0. Any other value gets the instrument menu, with the entry in column 3; paintEvent starts its
  // red path from that column.
  const int instrument = program_.link.learned.instrumentProductType;
  const bool engineMonitor = instrument == 3 || instrument == 6;
  const QStringList& top = engineMonitor ? kEngineMonitorMenu : kInstrumentMenu;
  checklistEntry_ = engineMonitor ? 0 : 3;
  const bool menus = MenuFormat();
  for (int i = 0; i < 6; ++i) lblTopMenu_[i]->setText(top[i]);
  lblTopMenu_[checklistEntry_]->setText(menus ? QStringLiteral("LISTS") : QStringLiteral("CHKLST"));
  // The menu row's title, its LISTS label and its BACK label appear only in menu format.
  for (QWidget* w : {static_cast<QWidget*>(lblMenus_), static_cast<QWidget*>(lblTopName_),
                     static_cast<QWidget*>(lblTopMenu_[6])})
    w->setVisible(menus);
  for (int i = 0; i < 5; ++i) {
    txtMenuName_[i]->setVisible(menus);
    // The names are loaded even while hidden, so the menu boxes always hold the tables' names, and
    // StoreEdits, which reads them only in menu format, stores nothing stale.
    ShowName(txtMenuName_[i], tables_.menuNames[i]);
  }
  // In flat format, selectedMenu_ is left as it was, because SelectMenu ignores calls then; the
  // five pages shown are the pageNames row at that index.
  if (menus) {
    SelectMenu(0);
  } else {
    for (int i = 0; i < 5; ++i) ShowName(txtListName_[i], tables_.pageNames[selectedMenu_][i]);
    lblPages_->setText(QStringLiteral("CHKLST"));
    SelectPage(0);
  }
  ShowReadOnly();
}

void frmConfigLists::ShowReadOnly() {
  // The boxes stay focusable: choosing a box is how a menu or page is shown.
  const bool readOnly = tables_.readOnly;
  for (int i = 0; i < 5; ++i) {
    txtMenuName_[i]->setReadOnly(readOnly);
    txtListName_[i]->setReadOnly(readOnly);
  }
  txtPageData_->setReadOnly(readOnly);
  // Load and Send are switched off while read-only; Save and Get stay on, so read-only tables can
  // still be written to a file or replaced from the instrument.
  cmdLoad_->setEnabled(!readOnly);
  cmdUpload_->setEnabled(!readOnly);
  ShowPageWarning();
}

void frmConfigLists::ShowPageWarning() {
  // The warning is computed on the CR LF form that the tables keep, not on the box's LF lines.
  lblPageWarning_->setText(tables_.readOnly
                               ? kReadOnlyNote
                               : ChecklistPageWarning(FromBox(txtPageData_->toPlainText()), tables_.format));
}

void frmConfigLists::SelectMenu(int menu) {
  // A flat layout has no menu row, so there is nothing to select.
  if (!MenuFormat()) return;
  selectedMenu_ = menu;
  // The label comes from the box's current text rather than from the table, so a name typed but
  // not yet stored still heads the page row.
  lblPages_->setText(ChecklistName(txtMenuName_[menu]->text(), tables_.format));
  for (int i = 0; i < 5; ++i) ShowName(txtListName_[i], tables_.pageNames[menu][i]);
  SelectPage(0);
  update();
}

void frmConfigLists::SelectPage(int page) {
  selectedPage_ = page;
  ShowEnterText();
  // The box is overwritten without storing what it held. The old text has already been stored by
  // the FocusOut the eventFilter handles on txtPageData_.
  txtPageData_->setPlainText(ForBox(tables_.pageTexts[selectedMenu_][page]));
  // Normalises the freshly shown text straight away, so the box shows what the instrument would
  // keep and merely viewing a page leaves AsKept(tables_) unchanged.
  StorePageText();
  update();
}

void frmConfigLists::ShowEnterText() {
  // The page's name, normalised as the instrument shows it, is quoted and followed by a colon. A
  // name that is empty or only spaces shows as "BLANK".
  const QString shown = NormaliseInstrumentText(txtListName_[selectedPage_]->text(), tables_.format);
  lblEnterText_->setText(shown.trimmed().isEmpty() ? QStringLiteral("\"BLANK\"")
                                                   : QLatin1Char('"') + shown + QStringLiteral("\":"));
}

void frmConfigLists::StoreMenuName(int menu) {
  const QString name = ChecklistName(txtMenuName_[menu]->text(), tables_.format);
  // The box is rewritten only when normalising changed the name. ShowName widens the typing limit
  // to fit the stored form.
  if (txtMenuName_[menu]->text() != name) ShowName(txtMenuName_[menu], name);
  tables_.menuNames[menu] = name;
}

void frmConfigLists::StorePageName(int page) {
  const QString name = ChecklistName(txtListName_[page]->text(), tables_.format);
  if (txtListName_[page]->text() != name) ShowName(txtListName_[page], name);
  // Stored under selectedMenu_, so this has to run before a different menu is selected.
  tables_.pageNames[selectedMenu_][page] = name;
}

void frmConfigLists::StorePageText() {
  const QString text = ChecklistPageText(FromBox(txtPageData_->toPlainText()), tables_.format);
  // The box is rewritten only when normalising changed something; the rewrite fires textChanged,
  // which refreshes the warning.
  if (FromBox(txtPageData_->toPlainText()) != text) txtPageData_->setPlainText(ForBox(text));
  tables_.pageTexts[selectedMenu_][selectedPage_] = text;
}

void frmConfigLists::StoreEdits() {
  // All five names are stored, whichever box was edited; in flat format the menu boxes are
  // skipped.
  for (int i = 0; i < 5; ++i) {
    if (MenuFormat()) StoreMenuName(i);
    StorePageName(i);
  }
  StorePageText();
}

void frmConfigLists::OnLink(bool reading, std::function<bool()> work) {
  // Edits are stored before the work starts, so it acts on what is typed.
  StoreEdits();
  // Set on the link thread, read on the window's once the work has ended.
  auto kept = std::make_shared<bool>(false);
  RunOnLink(
      [work = std::move(work), kept] {
        *kept = work();
        return *kept;
      },
      [this, kept] {
        // The form is redrawn from the tables whether or not the work succeeded; only success
        // resets the baseline.
        RefreshChecklistForm();
        if (*kept) MarkUnchanged();
      },
      reading);
}

void frmConfigLists::MarkUnchanged() {
  // Storing first takes in anything still being typed before the copy is made.
  StoreEdits();
  unchanged_ = AsKept(tables_);
}

// The whole window is disabled while link work runs, not just the inputs.
void frmConfigLists::SetInputsEnabled(bool enabled) { setEnabled(enabled); }

bool frmConfigLists::MayClose() {
  StoreEdits();
  // Both sides are in normalised form, so only real edits count. Answering No keeps the window
  // open; either way, Closing later saves the tables.
  if (AsKept(tables_) == unchanged_) return true;
  return SafeMsgBox(program_,
                    QStringLiteral("These checklists have changes that have not been sent to the instrument ") +
                        kNewLine + QStringLiteral("or saved to a file. Close anyway?") + kNewLine + kNewLine +
                        QStringLiteral("The changes stay as the last used checklists."),
                    Mb::YesNo | Mb::DefaultButton2, QStringLiteral("Close the checklist editor?")) == MbAnswer::Yes;
}

void frmConfigLists::Closing() {
  StoreEdits();
  // Runs on each close, changed or not, and writes the tables to the last-used file.
  SaveChecklistFile(program_, tables_, LastUsedChecklistsPath(program_));
}

bool frmConfigLists::eventFilter(QObject* watched, QEvent* event) {
  const bool in = event->type() == QEvent::FocusIn;
  const bool out = event->type() == QEvent::FocusOut;
  // Only focus changes are handled here; every other event goes straight to the base filter.
  if (!in && !out) return InstrumentDialog::eventFilter(watched, event);
  // Qt delivers FocusOut to the box being left before FocusIn to the new one. The old box's
  // contents are therefore stored under the old menu and page before a new selection replaces the
  // boxes.
  if (watched == txtPageData_ && out) StorePageText();
  for (int i = 0; i < 5; ++i) {
    if (watched == txtMenuName_[i]) {
      // Entering a menu box selects that menu. selectAll lets typing replace the whole name.
      if (in && i != selectedMenu_) SelectMenu(i);
      if (in) txtMenuName_[i]->selectAll();
      if (out) StoreMenuName(i);
    }
    if (watched == txtListName_[i]) {
      // Entering a page name box selects that page and loads its text.
      if (in && i != selectedPage_) SelectPage(i);
      if (in) txtListName_[i]->selectAll();
      if (out) StorePageName(i);
    }
  }
  return InstrumentDialog::eventFilter(watched, event);
}

void frmConfigLists::paintEvent(QPaintEvent* event) {
  InstrumentDialog::paintEvent(event);
  QPainter painter(this);
  const QPen plain(palette().color(QPalette::WindowText), 2);
  const QPen red(Qt::red, 3);
  const auto centre = [](const QWidget* w) { return w->geometry().center().x(); };
  // A red frame kSelectMargin pixels outside a widget marks the selected item in the tree.
  const auto box = [&](const QWidget* w) {
    painter.setPen(QPen(Qt::red, 2));
    painter.drawRect(w->geometry().adjusted(-kSelectMargin, -kSelectMargin, kSelectMargin, kSelectMargin));
  };
  // Connectors hang from a bus line down to a row of names; the selected one
  // and the bus up to it are red.
  const auto connectors = [&](int busY, const std::array<QLineEdit*, 5>& row, const QLabel* back, int selected,
                              int fromX) {
    // The drops end at the top of the red frame rather than at the box's own edge.
    const int top = row[0]->geometry().top() - kSelectMargin;
    painter.setPen(plain);
    painter.drawLine(centre(row[0]), busY, centre(back), busY);
    for (int i = 0; i < 5; ++i) {
      painter.setPen(i == selected ? red : plain);
      painter.drawLine(centre(row[i]), busY, centre(row[i]), top);
    }
    painter.setPen(plain);
    painter.drawLine(centre(back), busY, centre(back), back->geometry().top());
    painter.setPen(red);
    painter.drawLine(fromX, busY, centre(row[selected]), busY);
    box(row[selected]);
  };
  // The main menu's checklist entry is always framed, and a red line runs from it down to the
  // upper bus.
  const QLabel* entry = lblTopMenu_[checklistEntry_];
  const int upperBus = Twips(kUpperBus);
  box(entry);
  painter.setPen(red);
  painter.drawLine(centre(entry), entry->geometry().bottom() + kSelectMargin, centre(entry), upperBus);
  // In menu format the path runs entry, menu row, lower bus, page row; in flat format the page row
  // hangs straight off the upper bus.
  if (MenuFormat()) {
    connectors(upperBus, txtMenuName_, lblTopMenu_[6], selectedMenu_, centre(entry));
    const QLineEdit* menu = txtMenuName_[selectedMenu_];
    painter.setPen(red);
    painter.drawLine(centre(menu), menu->geometry().bottom() + kSelectMargin, centre(menu), Twips(kLowerBus));
    connectors(Twips(kLowerBus), txtListName_, lblTopMenu_[7], selectedPage_, centre(menu));
  } else {
    connectors(upperBus, txtListName_, lblTopMenu_[7], selectedPage_, centre(entry));
  }
  const QLineEdit* page = txtListName_[selectedPage_];
  painter.setPen(red);
  // The last red line joins the selected page to the top of the text box that shows its text.
  painter.drawLine(centre(page), page->geometry().bottom() + kSelectMargin, centre(page), txtPageData_->geometry().top());
}

}  // namespace orvane
