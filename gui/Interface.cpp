/*
 * Builds the main window's controls at fixed twip positions, connects each one to the program
 * logic, and redraws them from the program's main window state in Refresh. Anything that uses the
 * port goes through postToLink_ to the link thread. RunOnLink marks an action as running and
 * refreshes, which disables the controls. It clears the flag from the link thread when the work
 * ends, then posts any follow-up back to this thread. The status line has two modes: the link's
 * status, or a closing line listing the files written. While closingLine_ is set, link statuses
 * are only stored, and EndClosingLine brings them back. The version text appears in either a
 * wrapping label or a scrolling text box.
 */
#include "gui/Interface.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

#include "config/ChecklistEditor.h"
#include "control/PowerUser.h"
#include "control/Shell.h"
#include "datalog/LogDownload.h"
#include "gui/ServiceHistoryWindow.h"
#include "gui/Twips.h"
#include "gui/WindowFont.h"
#include "gui/frmConfigAirspeed.h"
#include "gui/frmConfigInclination.h"
#include "gui/frmConfigLists.h"
#include "gui/frmSetup.h"
#include "link/PortControl.h"
#include "operations/Actions.h"
#include "platform/DesktopSystem.h"
#include "shell/FileRoutines.h"
#include "shell/Program.h"
#include "transfer/PackageFile.h"

namespace orvane {

namespace {

// The label is owned by parent, so Qt deletes it with the window; place is already in pixels, as
// TwipsRect gives it.
QLabel* MakeLabel(QWidget* parent, const QString& text, QRect place, double pointSize = kWindowFontPoints,
                  bool bold = false) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(place);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(WindowFont(pointSize, bold));
  return label;
}

// The status line, in twips; while it names the files an action wrote, it
// gives the right end of its place to "Open folder".
constexpr struct {
  int left, top, width, height;
} kStatusPlace{120, 4680, 4215, 495};
constexpr int kOpenFolderWidth = 1095;
constexpr int kOpenFolderHeight = 375;
constexpr int kOpenFolderGap = 60;

QPushButton* MakeButton(QWidget* parent, const QString& text, QRect place, const QString& toolTip = QString()) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(place);
  if (!toolTip.isEmpty()) button->setToolTip(toolTip);
  return button;
}

}  // namespace

// The window hints are given explicitly, so the title bar gets only these: a system menu and a
// close button, and the size stays fixed.
Interface::Interface(Program& program, std::function<void(std::function<void()>)> postToLink)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      program_(program),
      postToLink_(std::move(postToLink)) {
  setFixedSize(Twips(kMainWindowWidthTwips), Twips(kMainWindowHeightTwips));

  label1_ = new TitleLabelWidget(QStringLiteral("Orvane Avionics "), this);
  label1_->setGeometry(TwipsRect(600, 120, 3375, 375));
  label1_->setAlignment(Qt::AlignCenter);
  label1_->setFont(WindowFont(14.25, true));
  label2_ = new TitleLabelWidget(QStringLiteral("Product Support Program "), this);
  label2_->setGeometry(TwipsRect(480, 540, 3615, 375));
  label2_->setAlignment(Qt::AlignCenter);
  label2_->setFont(WindowFont(12));

  txtVersion_ = MakeLabel(this, QString(), TwipsRect(240, 900, 3975, 975));
  txtVersion_->setObjectName(QStringLiteral("txtVersion"));
  txtVersion_->setWordWrap(true);
  txtVersion_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Starts hidden; ShowInVersionBox shows exactly one of the two version boxes at a time.
  txtVersionScroll_ = new QPlainTextEdit(this);
  // Its top a few pixels lower than the plain box's would be: there it
  // would cover the foot of the second title's text.
  txtVersionScroll_->setGeometry(TwipsRect(240, 915, 4215, 990));
  txtVersionScroll_->setReadOnly(true);
  txtVersionScroll_->setFrameShape(QFrame::NoFrame);
  txtVersionScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtVersionScroll_->setBackgroundRole(QPalette::Window);
  txtVersionScroll_->hide();
  MakeLabel(this, QStringLiteral("Choose Product:"), TwipsRect(960, 1920, 2535, 255), 9.75, true);
  MakeLabel(this, QStringLiteral("(Click below for products)"), TwipsRect(960, 2250, 2535, 255));
  cmbProduct_ = new QComboBox(this);
  cmbProduct_->setGeometry(TwipsRect(720, 2490, 3015, 315));
  label7_ = MakeLabel(this, QStringLiteral("Choose Action:"), TwipsRect(960, 3030, 2535, 255), 9.75, true);
  label8_ = MakeLabel(this, QStringLiteral("(Click below for options,"), TwipsRect(720, 3360, 3015, 255));
  label9_ = MakeLabel(this, QStringLiteral("then click \"Go\")"), TwipsRect(720, 3600, 3015, 255));
  cmbAction_ = new QComboBox(this);
  cmbAction_->setGeometry(TwipsRect(720, 3840, 3015, 315));
  cmdGo_ = MakeButton(this, QStringLiteral("Go"), TwipsRect(720, 4200, 3015, 375));
  lblCommStatus_ = MakeLabel(this, QString(), TwipsRect(kStatusPlace.left, kStatusPlace.top, kStatusPlace.width,
                                                        kStatusPlace.height));
  lblCommStatus_->setWordWrap(true);
  // With the status place above, the button sits at x = 120 + 4215 − 1095 = 3240 twips and y =
  // 4680 + (495 − 375) / 2 = 4740, so it is centred vertically on the status line's right end.
  cmdOpenFolder_ = MakeButton(this, QStringLiteral("Open folder"),
                              TwipsRect(kStatusPlace.left + kStatusPlace.width - kOpenFolderWidth,
                                        kStatusPlace.top + (kStatusPlace.height - kOpenFolderHeight) / 2, kOpenFolderWidth,
                                        kOpenFolderHeight));
  cmdOpenFolder_->hide();
  lblCommPort_ = new QLabel(QStringLiteral("Comm: (auto)"), this);
  lblCommPort_->setGeometry(TwipsRect(240, 5280, 1215, 255));
  lblCommPort_->setToolTip(QStringLiteral("Which communications port is currently being used."));
  cmdHelp_ = MakeButton(this, QStringLiteral("Help"), TwipsRect(1560, 5160, 1215, 495),
                        QStringLiteral("Click here for help using this program"));
  cmdExit_ = MakeButton(this, QStringLiteral("Exit"), TwipsRect(3120, 5160, 1215, 495),
                        QStringLiteral("Click here to exit"));
  cmdDie_ = MakeButton(this, QStringLiteral("Just Die"), TwipsRect(0, 0, 855, 375),
                       QStringLiteral("Click here to unconditionally kill this program"));
  cmdCRC_ = MakeButton(this, QStringLiteral("CRC"), TwipsRect(0, 360, 855, 495));
  cmdDatamapParse_ = MakeButton(this, QStringLiteral("Datamap"), TwipsRect(0, 840, 855, 495));
  // The caption takes two lines in this narrow button.
  cmdParseDatalog_ = MakeButton(this, QStringLiteral("Parse\nDatalog"), TwipsRect(0, 1320, 855, 495));
  cmbBaudrate_ = new QComboBox(this);
  cmbBaudrate_->setGeometry(TwipsRect(0, 1800, 855, 315));
  cmbBaudrate_->setFont(WindowFont(7));  // "115200" beside the drop-down arrow
  // Refresh selects by position through baudIndex, so this order is the index scale: index 0 is
  // 115200 and index 4 is 4800.
  cmbBaudrate_->addItems({QStringLiteral("115200"), QStringLiteral("57600"), QStringLiteral("38400"),
                          QStringLiteral("19200"), QStringLiteral("4800")});
  cmdCommHold_ = MakeButton(this, QStringLiteral("Hold"), TwipsRect(240, 5520, 975, 255));

  // The gesture switches the power-user mode and reloads the action list,
  // both of which a running action reads: it waits for the action's end.
  connect(label1_, &TitleLabelWidget::doubleClicked, this, [this] {
    if (!program_.mainWindow.actionRunning) TitleDoubleClicked(program_, TitleLabel::Label1);
  });
  connect(label2_, &TitleLabelWidget::doubleClicked, this, [this] {
    if (!program_.mainWindow.actionRunning) TitleDoubleClicked(program_, TitleLabel::Label2);
  });
  // activated fires only on a user's choice, never on setCurrentIndex, so Refresh can set the
  // selections without re-entering these handlers.
  connect(cmbProduct_, &QComboBox::activated, this, [this](int index) { SelectProduct(program_, index); });
  // Only the index is recorded; Go reads the action from the combo's current item.
  connect(cmbAction_, &QComboBox::activated, this, [this](int index) { program_.mainWindow.actionIndex = index; });
  connect(cmdGo_, &QPushButton::clicked, this, &Interface::Go);
  connect(cmdOpenFolder_, &QPushButton::clicked, this, [this] { program_.ui.OpenFolder(writtenFolder_); });
  connect(cmdHelp_, &QPushButton::clicked, this, [this] { ShowHelp(program_); });
  connect(cmdExit_, &QPushButton::clicked, this, &QWidget::close);
  connect(cmdDie_, &QPushButton::clicked, this, [this] { JustDie(program_); });
  connect(cmdCRC_, &QPushButton::clicked, this, [this] { RunCrcTool(program_); });
  connect(cmdDatamapParse_, &QPushButton::clicked, this, [this] { RunDatamapParseTool(program_); });
  connect(cmdParseDatalog_, &QPushButton::clicked, this, [this] { RunParseDatalogTool(program_); });
  connect(cmdCommHold_, &QPushButton::clicked, this, [this] {
    // The flag flips at once; Refresh then relabels the button "Release" or "Hold".
    program_.settings.holdPort = !program_.settings.holdPort;
    Refresh();
  });
  connect(cmbBaudrate_, &QComboBox::activated, this, [this](int index) {
    program_.mainWindow.baudIndex = index;
    // The item text is the rate itself: choosing index 1 posts ChangeBaudRate(program_, 57600) to
    // the link thread.
    const int baud = cmbBaudrate_->itemText(index).toInt();
    postToLink_([this, baud] { ChangeBaudRate(program_, baud); });
  });
  Refresh();
}

// Combos are rebuilt only when their contents differ from the state, and their signals are blocked
// meanwhile, so redrawing never reads as a user choice.
void Interface::Refresh() {
  const MainWindowState& w = program_.mainWindow;
  setWindowTitle(w.caption);
  {
    const QSignalBlocker block(cmbProduct_);
    // The product list is rebuilt only when its length differs from the state's; otherwise only
    // the selection is set.
    if (cmbProduct_->count() != w.products.size()) {
      cmbProduct_->clear();
      for (const ProductListEntry& e : w.products) cmbProduct_->addItem(e.text, e.type);
    }
    cmbProduct_->setCurrentIndex(w.productIndex);
  }
  {
    const QSignalBlocker block(cmbAction_);
    // The shown action items are read back as entries (text plus action) so they can be compared
    // with w.actions one by one.
    QVector<ActionListEntry> shown;
    for (int i = 0; i < cmbAction_->count(); ++i)
      shown.push_back({cmbAction_->itemText(i), static_cast<Action>(cmbAction_->itemData(i).toInt())});
    if (shown != w.actions) {
      cmbAction_->clear();
      for (const ActionListEntry& e : w.actions) cmbAction_->addItem(e.text, static_cast<int>(e.action));
    }
    cmbAction_->setCurrentIndex(w.actionIndex);
  }
  // While an action runs, nothing that it reads may change under it: the
  // product, the action list, the port and its speed, the chip table, the
  // remembered folders (the tools' file dialogs keep theirs); nor may a tool
  // ask for the port ("Just Die" alone ends everything at once).
  const bool linkFree = !w.busy && !w.actionRunning;
  // The action controls also need actionsEnabled: with the link free but actionsEnabled false, the
  // product list stays usable while "Go" and the action list are greyed.
  const bool actions = w.actionsEnabled && linkFree;
  for (QWidget* c : {static_cast<QWidget*>(cmbAction_), static_cast<QWidget*>(cmdGo_), static_cast<QWidget*>(label7_),
                     static_cast<QWidget*>(label8_), static_cast<QWidget*>(label9_)})
    c->setEnabled(actions);
  for (QWidget* c : {static_cast<QWidget*>(cmbProduct_), static_cast<QWidget*>(cmdExit_),
                     static_cast<QWidget*>(cmbBaudrate_), static_cast<QWidget*>(cmdCommHold_),
                     static_cast<QWidget*>(cmdDatamapParse_), static_cast<QWidget*>(cmdCRC_),
                     static_cast<QWidget*>(cmdParseDatalog_)})
    c->setEnabled(linkFree);
  cmbBaudrate_->setCurrentIndex(w.baudIndex);

  const PowerUserControls tools = PowerUserControlsFor(program_.settings);
  cmdDie_->setVisible(tools.justDie);
  cmdCommHold_->setVisible(tools.hold);
  cmdCommHold_->setText(program_.settings.holdPort ? QStringLiteral("Release") : QStringLiteral("Hold"));
  cmdCRC_->setVisible(tools.crc);
  cmdDatamapParse_->setVisible(tools.datamap);
  cmdParseDatalog_->setVisible(tools.parseDatalog);
  cmbBaudrate_->setVisible(tools.baudRate);
  // The developer tools sit over the left end of the version box; its text keeps clear of them.
  const int clearance = tools.crc ? cmdCRC_->geometry().right() + 1 - txtVersion_->x() : 0;
  txtVersion_->setContentsMargins(clearance, 0, 0, 0);
  txtVersionScroll_->setContentsMargins(clearance, 0, 0, 0);
  SetTextWithToolTip(txtVersion_, txtVersion_->text());
}

void Interface::SetCommStatus(const QString& text) {
  // Every status is kept, so EndClosingLine can bring back the newest one even if it arrived while
  // the closing line was showing.
  linkStatus_ = text;
  if (!closingLine_) SetTextWithToolTip(lblCommStatus_, text);
}

void Interface::ShowFilesWritten(const QStringList& files) {
  // An empty list leaves the status line and the button as they are.
  if (files.isEmpty()) return;
  const QString folder = QFileInfo(files.first()).absolutePath();
  // For example, C:\a\x.pkg and C:\a\y.pkg list as "x.pkg, y.pkg" under "Written to C:\a:"; if a
  // third file is in C:\b, every name is listed as its full native path.
  const bool oneFolder = std::all_of(files.begin(), files.end(),
                                     [&](const QString& f) { return QFileInfo(f).absolutePath() == folder; });
  QStringList names, paths;
  for (const QString& file : files) {
    QString name = oneFolder ? QFileInfo(file).fileName() : QDir::toNativeSeparators(file);
    paths << QDir::toNativeSeparators(file);
    // A package's checksum file was written with it.
    const QString checksum = ChecksumFileName(file);
    if (QFileInfo::exists(checksum)) {
      name += QStringLiteral(" + .sha256");
      paths << QDir::toNativeSeparators(checksum);
    }
    names << name;
  }
  // "Open folder" opens where the files went (the first one's folder when
  // they went to several).
  writtenFolder_ = folder;
  cmdOpenFolder_->setToolTip(QDir::toNativeSeparators(folder));
  cmdOpenFolder_->show();
  // Narrows the line to 4215 − 1095 − 60 = 3060 twips, so the text ends before the button's left
  // edge with a gap.
  lblCommStatus_->setGeometry(TwipsRect(kStatusPlace.left, kStatusPlace.top,
                                        kStatusPlace.width - kOpenFolderWidth - kOpenFolderGap, kStatusPlace.height));
  // Two lines, each cut in the middle where it is too long (a path's start and
  // a name's end tell most); the tool tip has every path whole.
  const QFontMetrics metrics = lblCommStatus_->fontMetrics();
  // This is read after the geometry change, so the text is elided to the narrowed width.
  const int width = lblCommStatus_->contentsRect().width();
  const QString where = oneFolder ? QStringLiteral("Written to ") + QDir::toNativeSeparators(folder) + QLatin1Char(':')
                                  : QStringLiteral("Written:");
  // Set before the text is shown, so any SetCommStatus from now on only stores its status.
  closingLine_ = true;
  lblCommStatus_->setText(metrics.elidedText(where, Qt::ElideMiddle, width) + QLatin1Char('\n') +
                          metrics.elidedText(names.join(QStringLiteral(", ")), Qt::ElideMiddle, width));
  lblCommStatus_->setToolTip(QStringLiteral("Written:\n") + paths.join(QLatin1Char('\n')));
}

void Interface::EndClosingLine() {
  // Without a closing line, the button and the line's full width are already in place.
  if (!closingLine_) return;
  closingLine_ = false;
  cmdOpenFolder_->hide();
  lblCommStatus_->setGeometry(
      TwipsRect(kStatusPlace.left, kStatusPlace.top, kStatusPlace.width, kStatusPlace.height));
  SetTextWithToolTip(lblCommStatus_, linkStatus_);
}

void Interface::SetPortLabel(const QString& text, const QString& toolTip) {
  lblCommPort_->setText(text);
  // An empty tool tip falls back to the text the constructor gives.
  lblCommPort_->setToolTip(toolTip.isEmpty() ? QStringLiteral("Which communications port is currently being used.")
                                             : toolTip);
}

void Interface::ShowVersionText(const QString& text, bool scrolling) {
  // A new text clears the mark, so the next MarkVersionTextLastDetected adds its heading again,
  // just once.
  versionText_ = text;
  versionScrolling_ = scrolling;
  versionMarked_ = false;
  ShowInVersionBox(text, scrolling);
}

void Interface::MarkVersionTextLastDetected() {
  // Does nothing when there is no text or it is already marked, so the heading is never doubled.
  if (versionText_.isEmpty() || versionMarked_) return;
  versionMarked_ = true;
  const QString marked = QStringLiteral("Last detected unit:\r\n") + versionText_;
  // One line more: the scrolling box takes it when the plain one has no room.
  const QRect box = txtVersion_->contentsRect();
  // This measures the height the marked text would take, wrapped, in the plain label's content
  // area; if that exceeds the area, the scrolling box takes it. versionText_ keeps the unmarked
  // text.
  const QRect needed = txtVersion_->fontMetrics().boundingRect(box, Qt::TextWordWrap | Qt::AlignCenter, ShownText(marked));
  ShowInVersionBox(marked, versionScrolling_ || needed.height() > box.height());
}

void Interface::ShowInVersionBox(const QString& text, bool scrolling) {
  const QString shown = ShownText(text);
  // The hidden box gets empty text, so only the visible one holds the version.
  SetTextWithToolTip(txtVersion_, scrolling ? QString() : shown);
  txtVersionScroll_->setPlainText(scrolling ? shown : QString());
  txtVersion_->setVisible(!scrolling);
  txtVersionScroll_->setVisible(scrolling);
}

void Interface::StorePlacement() {
  WindowPlacement& p = program_.mainWindow.placement;
  // The state is stored as a code: 1 for minimized, 2 for maximized, 0 otherwise. The position is
  // converted from pixels to twips.
  p.state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
  p.top = y() * DesktopSystem::kTwipsPerPixel;
  p.left = x() * DesktopSystem::kTwipsPerPixel;
}

void Interface::Go() {
  EndClosingLine();
  // Dispatch receives the item as shown and returns what this window still has to do; Action::None
  // means nothing is left.
  const Action action =
      Dispatch(program_, {cmbAction_->currentText(), static_cast<Action>(cmbAction_->currentData().toInt())});
  if (action == Action::ConfigureProgramOptions) {
    // exec runs its own event loop; the dialog lives on the stack and is gone when Go returns.
    frmSetup setup(program_, this);
    setup.exec();
  } else if (action == Action::ConfigureAirspeedColors) {
    frmConfigAirspeed editor(program_, WindowLinkRunner(), this);
    editor.exec();
  } else if (action == Action::SetMagneticInclination) {
    frmConfigInclination editor(program_, WindowLinkRunner(), this);
    editor.exec();
  } else if (action == Action::ServiceHistory) {
    ServiceHistoryWindow window(program_, this);
    window.exec();
  } else if (action == Action::PlotLoggedData) {
    const QString path = ShowOpenDialog(program_.ui, program_.settings.datalogFolder, kCsvFileFilter, QString());
    // A cancelled dialog returns an empty path, and nothing is plotted.
    if (!path.isEmpty()) program_.ui.ShowLogPlot(path);
  } else if (action == Action::ConfigureChecklists) {
    // The question and an optional get run on the link; the editor follows.
    auto opened = std::make_shared<bool>(false);
    RunOnLink(
        [this, opened] {
          // Its only instrument work is reading the checklists.
          *opened = RunInstrumentAction(
              program_, Action::ConfigureChecklists, [this] { return EditChecklists(program_, checklists_); }, true);
        },
              [this, opened] {
                if (*opened) OpenChecklistEditor();
              });
  } else if (action != Action::None) {
    // The remaining instrument actions have no follow-up on this thread.
    RunOnLink([this, action] { RunInstrumentAction(program_, action); }, {});
  }
}

// The flag is set and the controls are disabled before the work is posted, so nothing the work
// reads can change from a click while it waits or runs.
void Interface::RunOnLink(std::function<void()> work, std::function<void()> done) {
  EndClosingLine();
  program_.mainWindow.actionRunning = true;
  Refresh();
  postToLink_([this, work = std::move(work), done = std::move(done)] {
    work();
    // The flag is cleared through ChangeMainWindow from the link thread, before the follow-up is
    // queued to the window thread.
    program_.ChangeMainWindow([](MainWindowState& window) { window.actionRunning = false; });
    if (done) program_.ui.OnWindowThread(done);
  });
}

LinkRunner Interface::WindowLinkRunner() {
  // Instrument windows run their work through this, so their work also counts as the running
  // action and holds this window's controls.
  return [this](std::function<void()> work, std::function<void()> done) { RunOnLink(std::move(work), std::move(done)); };
}

void Interface::OpenChecklistEditor() {
  // The editor works on checklists_, a member, so the tables outlive this call. It is shown
  // without exec: WA_DeleteOnClose frees it, and application modality blocks the other windows
  // until it closes.
  auto* editor = new frmConfigLists(program_, checklists_, WindowLinkRunner(), this);
  editor->setAttribute(Qt::WA_DeleteOnClose);
  editor->setWindowModality(Qt::ApplicationModal);
  editor->show();
}

void Interface::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Moves made before the window is first shown do not overwrite the stored placement.
  if (isVisible()) StorePlacement();
}

void Interface::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isVisible()) StorePlacement();
}

void Interface::closeEvent(QCloseEvent* event) {
  // The placement is stored before the question, so it is recorded even when the close is refused.
  StorePlacement();
  if (!QueryClose(program_)) {
    event->ignore();
    return;
  }
  // Other top-level windows close first; closing is then emitted, and Unload runs last.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != this) window->close();
  emit closing();
  Unload(program_);
  event->accept();
}

}  // namespace orvane
