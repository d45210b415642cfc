// Every text a window shows fits its box and no other control covers it:
// labels, buttons, check boxes, combo entries, tabs, the status line and the
// window caption, measured with the fonts the windows are drawn in. Each
// window is also saved as a picture in gui-screenshots/ for a look by eye.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLegendMarker>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTimer>
#include <QMessageBox>
#include <functional>
#include <memory>
#include <pty.h>
#include <unistd.h>

#include "config/ChecklistEditor.h"
#include "config/ChecklistImage.h"
#include "control/PowerUser.h"
#include "control/Shell.h"
#include "gui/HelpWindow.h"
#include "gui/SerialPortsDialog.h"
#include "gui/ServiceHistoryWindow.h"
#include "history/ServiceHistory.h"
#include "oem/WizardPages.h"
#include "gui/Interface.h"
#include "gui/QtUi.h"
#include "gui/WindowFont.h"
#include "gui/frmCRC.h"
#include "gui/frmChooseEntries.h"
#include "gui/frmConfigAirspeed.h"
#include "gui/frmConfigInclination.h"
#include "gui/frmOEMSettingsBackup.h"
#include "gui/frmConfigLists.h"
#include "gui/frmPlot.h"
#include "gui/frmSetup.h"
#include "gui/frmSplash.h"
#include "gui/frmUploadStatus.h"
#include "platform/PortMap.h"
#include "shell/Catalogue.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

// Room a desktop's title bar takes beside the caption: the close button and
// the margins on both sides.
constexpr int kTitleBarButtonsPx = 48;

QString Name(const QWidget* w) {
  return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
}

class Fit {
 public:
  explicit Fit(QWidget* window) : window_(window) {}

  // The texts that do not fit, or that another control covers.
  QStringList Problems() {
    if (!window_->windowFlags().testFlag(Qt::FramelessWindowHint)) {
      const QSize caption = QFontMetrics(TitleBarFont()).size(Qt::TextSingleLine, window_->windowTitle());
      Check(window_, window_->windowTitle(), caption, QSize(window_->width() - kTitleBarButtonsPx, caption.height()));
    }
    for (QWidget* w : window_->findChildren<QWidget*>()) {
      if (w->isHidden()) continue;
      if (auto* label = qobject_cast<QLabel*>(w))
        CheckLabel(label);
      else if (auto* button = qobject_cast<QAbstractButton*>(w))
        CheckButton(button);
      else if (auto* combo = qobject_cast<QComboBox*>(w))
        CheckCombo(combo);
      else if (auto* edit = qobject_cast<QLineEdit*>(w))
        CheckLineEdit(edit);
      else if (auto* tabs = qobject_cast<QTabBar*>(w))
        CheckTabs(tabs);
      else if (auto* chart = qobject_cast<QChartView*>(w))
        CheckChart(chart);
    }
    return problems_;
  }

 private:
  // The desktop draws the caption; its font is the window font in bold.
  static QFont TitleBarFont() {
    QFont font = QApplication::font();
    font.setBold(true);
    return font;
  }

  void Check(const QWidget* w, const QString& text, QSize need, QSize room) {
    if (text.isEmpty() || (need.width() <= room.width() && need.height() <= room.height())) return;
    problems_ << QStringLiteral("%1 \"%2\" needs %3x%4 px, has %5x%6")
                     .arg(Name(w), text)
                     .arg(need.width())
                     .arg(need.height())
                     .arg(room.width())
                     .arg(room.height());
  }

  void CheckLabel(QLabel* label) {
    const QString text = label->text();
    if (text.isEmpty()) return;
    const QRect box = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                     -label->margin());
    const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect drawn = label->fontMetrics().boundingRect(box, flags, text);
    Check(label, text, drawn.size(), box.size());
    // Another control on top of the drawn text hides part of it.
    const QRect onParent = drawn.translated(label->pos());
    for (QWidget* sibling : label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (sibling == label || sibling->isHidden() || qobject_cast<QLabel*>(sibling)) continue;
      if (sibling->geometry().intersects(onParent))
        problems_ << QStringLiteral("%1 \"%2\" is covered by %3").arg(Name(label), text, Name(sibling));
    }
  }

  void CheckButton(QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool isPush = qobject_cast<QPushButton*>(button);
    const QRect room = button->style()->subElementRect(
        isPush ? QStyle::SE_PushButtonContents : QStyle::SE_CheckBoxContents, &option, button);
    Check(button, button->text(), button->fontMetrics().size(Qt::TextShowMnemonic, button->text()), room.size());
  }

  void CheckCombo(QComboBox* combo) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    const QRect room =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    for (int i = 0; i < combo->count(); ++i)
      Check(combo, combo->itemText(i), combo->fontMetrics().size(Qt::TextSingleLine, combo->itemText(i)),
            room.size());
  }

  void CheckLineEdit(QLineEdit* edit) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    constexpr int kLineEditTextMarginPx = 2;  // what QLineEdit keeps on each side of its text
    const QRect room = edit->style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                           .marginsRemoved(edit->textMargins())
                           .adjusted(kLineEditTextMarginPx, 0, -kLineEditTextMarginPx, 0);
    Check(edit, edit->text(), edit->fontMetrics().size(Qt::TextSingleLine, edit->text()), room.size());
  }

  void CheckTabs(QTabBar* tabs) {
    const int padding = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
    for (int i = 0; i < tabs->count(); ++i) {
      const QSize text = tabs->fontMetrics().size(Qt::TextShowMnemonic, tabs->tabText(i));
      Check(tabs, tabs->tabText(i), text + QSize(padding, 0), tabs->tabRect(i).intersected(tabs->rect()).size());
    }
  }

  // A chart cuts a legend entry or an axis title that does not fit down to
  // "...": each must be drawn whole.
  void CheckChart(QChartView* view) {
    QStringList drawn;
    for (QGraphicsItem* item : view->scene()->items()) {
      if (!item->isVisible()) continue;
      if (auto* text = dynamic_cast<QGraphicsTextItem*>(item)) drawn << text->toPlainText();
      if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item)) drawn << text->text();
    }
    QStringList wanted;
    for (QLegendMarker* marker : view->chart()->legend()->markers())
      if (marker->isVisible()) wanted << marker->label();
    for (QAbstractAxis* axis : view->chart()->axes())
      if (axis->isTitleVisible()) wanted << axis->titleText();
    for (const QString& text : wanted)
      if (!text.isEmpty() && !drawn.contains(text))
        problems_ << QStringLiteral("%1 \"%2\" is cut").arg(Name(view), text);
  }

  QWidget* window_;
  QStringList problems_;
};

void ExpectEveryTextFits(QWidget* window, const QString& picture) {
  window->show();
  QApplication::processEvents();
  QDir().mkpath(QStringLiteral("gui-screenshots"));
  window->grab().save(QStringLiteral("gui-screenshots/%1.png").arg(picture));
  const QStringList problems = Fit(window).Problems();
  EXPECT_TRUE(problems.isEmpty()) << picture.toStdString() << ":\n  "
                                  << problems.join(QStringLiteral("\n  ")).toStdString();
}

TEST(LabelFitTest, TheWindowsUseTheMetricCompatibleSans) {
  EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("Liberation Sans"))
      << "the window font is not installed (scripts/setup.sh installs it)";
  test::TestProgram t;
  Interface window(*t.program, [](std::function<void()>) {});
  const QFont title = window.findChild<TitleLabelWidget*>()->font();
  EXPECT_EQ(title.pointSizeF(), 14.25);
  EXPECT_TRUE(title.bold());
}

// A text that can outgrow its box (the status lines, the version report)
// carries the whole of it as its tool tip, and only then.
TEST(LabelFitTest, ACutTextIsItsOwnToolTip) {
  test::TestProgram t;
  Interface window(*t.program, [](std::function<void()>) {});
  frmUploadStatus progress({std::make_shared<JobControl>()}, QString(), [](const QString&) {}, nullptr);
  const std::function<void(const QString&)> shows[] = {
      [&](const QString& text) { window.SetCommStatus(text); },
      [&](const QString& text) { window.ShowVersionText(text, false); },
      [&](const QString& text) { progress.SetStatus(text); },
  };
  const auto showing = [&](const QString& text) -> QWidget* {
    for (QWidget* w : window.findChildren<QWidget*>() + progress.findChildren<QWidget*>())
      if (w->property("text").toString() == text) return w;
    return nullptr;
  };
  const QString shortText = QStringLiteral("Found instrument on comm 3");
  const QString longText = QStringLiteral("Status: Reading Chip 1/1, Section 1/2, Block 1/8 ").repeated(12);
  for (const auto& show : shows) {
    for (const QString& text : {shortText, longText, shortText}) {
      show(text);
      QWidget* box = showing(text);
      ASSERT_TRUE(box) << text.left(30).toStdString();
      EXPECT_EQ(box->toolTip(), text == shortText ? QString() : text) << box->metaObject()->className();
    }
    show(QString());
  }
}

// The version box marks its text as the last unit detected in the plain box
// while the line more fits there, else in the scrolling one; a new text
// comes unmarked.
TEST(LabelFitTest, TheVersionBoxMarksTheLastDetectedUnitWhereItFits) {
  test::TestProgram t;
  Interface window(*t.program, [](std::function<void()>) {});
  window.show();
  const QString one = QStringLiteral("EMS-R4 v3.0.0.7 (Serial #30456)");
  const QString five = QStringLiteral("EFIS-R4A v6.1.0.7 (Serial #52001)\r\nEDC-R4A v1.2.0.0 (Serial #123456)\r\n"
                                      "QBX: Servo v2.3.0.1 (Serial #7)\r\nQBX: NX-ADAHRS-1 v1.7.0.3 (Serial #8)\r\n"
                                      "QBX: Servo v2.3.0.1 (Serial #9)");
  const auto shown = [&](bool scrolling) {
    return scrolling ? window.findChild<QPlainTextEdit*>()->toPlainText() : window.findChild<QLabel*>(QStringLiteral("txtVersion"))->text();
  };
  struct Case {
    QString text;
    bool scrollingAfterMark;
  };
  for (const Case& c : {Case{one, false}, Case{five, true}}) {
    window.ShowVersionText(c.text, false);
    EXPECT_EQ(shown(false), ShownText(c.text));
    window.MarkVersionTextLastDetected();
    window.MarkVersionTextLastDetected();  // once is enough
    EXPECT_EQ(shown(c.scrollingAfterMark), ShownText(QStringLiteral("Last detected unit:\r\n") + c.text));
    ExpectEveryTextFits(&window, QStringLiteral("main-last-detected"));
  }
  window.ShowVersionText(one, false);
  EXPECT_EQ(shown(false), ShownText(one));
  window.ShowVersionText(QString(), false);
  window.MarkVersionTextLastDetected();
  EXPECT_EQ(shown(false), QString()) << "an empty box stays empty";
}

// The main window in each mode, with every product's action list, a long
// version report and the longest status lines.
TEST(LabelFitTest, MainWindowInEveryMode) {
  struct Mode {
    const char* picture;
    bool powerUser, dev, oem;
  };
  for (const Mode mode : {Mode{"main-normal", false, false, false}, Mode{"main-oem", false, false, true},
                          Mode{"main-power-user", true, false, false}, Mode{"main-developer", true, true, false}}) {
    SCOPED_TRACE(mode.picture);
    test::TestProgram t;
    Program& program = *t.program;
    ASSERT_TRUE(StartUp(program));
    program.settings.powerUserMode = mode.powerUser;
    program.settings.powerUserDev = mode.dev;
    program.settings.enableOem = mode.oem;
    program.settings.holdPort = true;  // "Release" is the longer caption of the hold button
    SetPowerUserControls(program);
    Interface window(program, [](std::function<void()>) {});
    window.ShowVersionText(QStringLiteral("EFIS-R4A v6.2.0.3 (Serial #4294967295)\r\nEDC-R4A v1.2.0.0 (Serial #123456)\r\n"
                                          "QBX: NX-ADAHRS-1 (Serial #1234567)\r\nQBX: NX-COM-PANEL (Serial #1234567)"),
                           false);
    window.MarkVersionTextLastDetected();
    window.SetPortLabel(QStringLiteral("Comm: 99"), QString());
    for (const QString& status :
         {QStringLiteral("Can't open comm 99. Please close any programs which may be using a comm or serial port."),
          QStringLiteral("Please connect power on your instrument, and connect it to comm 99 on this computer")}) {
      window.SetCommStatus(status);
      for (int product = 0; product < program.mainWindow.products.size(); ++product) {
        SelectProduct(program, product);
        window.Refresh();
        ExpectEveryTextFits(&window, QString::fromLatin1(mode.picture));
      }
    }
  }
}

TEST(LabelFitTest, OptionsDialogBothPagesInPowerUserMode) {
  test::TestProgram t;
  ASSERT_TRUE(StartUp(*t.program));
  t.program->settings.powerUserMode = true;
  frmSetup dialog(*t.program, nullptr);
  ExpectEveryTextFits(&dialog, QStringLiteral("options"));
}

// Both layouts, with the widest names the boxes take and the engine
// monitors' main menu; under the page, the warning about a line the
// instrument splits and the note on read-only checklists.
TEST(LabelFitTest, ChecklistEditorInBothFormats) {
  for (const int format : {1, 0}) {
    test::TestProgram t;
    ASSERT_TRUE(StartUp(*t.program));
    t.program->link.learned.instrumentProductType = format ? 3 : 16;
    ChecklistTables tables;
    tables.format = int16_t(format);
    LoadDefaultChecklists(*t.program, tables);
    for (auto& names : tables.pageNames) names.fill(QStringLiteral("WWWWWW"));
    tables.menuNames.fill(QStringLiteral("MMMMMM"));
    tables.pageTexts[0][0] = QStringLiteral("L\r\n").repeated(13) + QString(41, QLatin1Char('W'));
    tables.readOnly = format == 0;
    frmConfigLists window(*t.program, tables, [](std::function<void()>, std::function<void()>) {}, nullptr);
    EXPECT_FALSE(window.findChild<QLabel*>(QStringLiteral("lblPageWarning"))->text().isEmpty());
    ExpectEveryTextFits(&window, format ? QStringLiteral("checklists-menus") : QStringLiteral("checklists-five-lists"));
  }
}

// The serial ports window lists the port map's entries, each line whole.
TEST(LabelFitTest, SerialPortsWindow) {
  test::TestProgram t;
  ASSERT_TRUE(StartUp(*t.program));
  char name[256] = {};
  int master = -1, device = -1;
  ASSERT_EQ(::openpty(&master, &device, name, nullptr, nullptr), 0);
  ::close(device);
  QString error;
  ASSERT_TRUE(PortMap::Edit(t.program->dataFolder, [&](PortMap& map) { map.Set(42, QString::fromLocal8Bit(name)); },
                            error));
  SerialPortsDialog dialog(t.program->dataFolder, nullptr);
  const QListWidget* list = dialog.findChild<QListWidget*>();
  ASSERT_TRUE(list);
  const QList<QListWidgetItem*> found = list->findItems(QStringLiteral("Comm 42  %1: usable").arg(QString::fromLocal8Bit(name)),
                                                        Qt::MatchExactly);
  EXPECT_EQ(found.size(), 1);
  ExpectEveryTextFits(&dialog, QStringLiteral("serial-ports"));
  ::close(master);
}

TEST(LabelFitTest, ServiceHistoryWindowWithARecordAndANotice) {
  test::TestProgram t;
  ASSERT_TRUE(StartUp(*t.program));
  ServiceRecord r = CommonRecordFields();
  r.action = QStringLiteral("Upload Firmware/Settings Backup");
  r.product = QStringLiteral("NX-COM-PANEL");
  r.serial = 1234567;
  r.hostSerial = 7654321;
  r.result = kResultCanceled;
  ASSERT_EQ(StoreRecords(HistoryPlaceOf(*t.program), {r}, HistoryDatabase::kBusyTimeoutMs), QString());
  // A shared database that is not there: the window says where the records come from.
  t.program->site.historyDatabase = QStringLiteral("postgresql://tech@127.0.0.1:1/history");
  ServiceHistoryWindow window(*t.program, nullptr);
  const QDeadlineTimer deadline(10000);
  while (window.Reading() && !deadline.hasExpired()) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  EXPECT_EQ(window.Model().rowCount(), 1);
  ExpectEveryTextFits(&window, QStringLiteral("service-history"));
}

TEST(LabelFitTest, ProgressWindowWithTheLongestCaptionAndStatus) {
  frmUploadStatus window({std::make_shared<JobControl>()}, QStringLiteral(" Backup of NX-COM-PANEL S/N 1234567 in progress"),
                         [](const QString&) {}, nullptr);
  window.SetStatus(QStringLiteral("Status: Reading Chip 7/7, Section 15/15, Block 65536/65536"));
  window.SetRate(QStringLiteral("Writing, then verifying: 1234.5 blocks/s, 999:59 left"));
  ExpectEveryTextFits(&window, QStringLiteral("progress"));
}

// A box whose text is short still shows its caption whole: every product's
// "Detected" box, the questions with the longest captions, an input box; and
// the progress window widens for a step of an upgrade.
TEST(LabelFitTest, BoxesAndTheProgressWindowShowTheirCaptionsWhole) {
  QtUi ui;
  QStringList problems;
  QStringList captions;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
      captions << dialog->windowTitle();
      problems << Fit(dialog).Problems();
      dialog->done(0);
    }
  });
  closer.start(10);
  QStringList titles;
  for (const QString& name : ProductNames()) titles << name + QStringLiteral(" Detected");
  titles << QStringLiteral("LAPTOP BATTERY IS DANGEROUSLY LOW") << QStringLiteral("EDC Not Detected - Continue?")
         << QStringLiteral("Confirm instrument will not lose power during upload");
  for (const QString& title : titles) ui.MessageBox(QStringLiteral("EMS-R4 v3.0.0.7"), Mb::Ok, title);
  ui.InputBox(QStringLiteral("RMA #:"), QStringLiteral("Enter the RMA number of this instrument"), QString());
  closer.stop();
  EXPECT_EQ(captions.size(), titles.size() + 1);
  EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();

  frmUploadStatus window({std::make_shared<JobControl>()}, QStringLiteral(" Upload in progress"), [](const QString&) {},
                         nullptr);
  window.SetCaption(QStringLiteral(" Step 1 of 2: intermediate firmware 5.0.0.1 - Upload to EFIS-R4A / Autopilot S/N "
                                   "4294967295 in progress"));
  window.SetStatus(QStringLiteral("Status: Programming Block #65536/65536"));
  ExpectEveryTextFits(&window, QStringLiteral("progress-step"));
}

TEST(LabelFitTest, PlotWindowWithLongColumnNames) {
  QTemporaryDir dir;
  const QString csv = dir.filePath(QStringLiteral("EMS-R4_sn30456_20261213_datalog.csv"));
  test::WriteAll(csv,
                 "\"Byte # in record\",1,3,3\r\n\"# Bytes in record\",2,1,1\r\n\"Mask\",\"0x0000FFFF\",0x01,0x02\r\n"
                 "\"Divide by\",1,0x01,0x02\r\n\"Record Type\",\"EMS\",\"EMS\",\"EMS\"\r\n"
                 "\"Label\",\"FUEL FLOW\",\"ALERTS\",\"ALERTS\"\r\n"
                 "\"Bit Label\",\"(N/A)\",\"OIL PRESS\",\"FUEL LOW\",\"EMS raw data\"\r\n"
                 "1,12.5625,0,1,\"0x00\"\r\n2,-1,1,0,\"0x00\"\r\n3,13.4375,1,0,\"0x00\"\r\n");
  frmPlot window;
  ASSERT_TRUE(window.Load(csv));
  // Each column on its own scale: the legend names every range.
  window.Choose({QStringLiteral("FUEL FLOW"), QStringLiteral("ALERTS/OIL PRESS"), QStringLiteral("ALERTS/FUEL LOW")});
  ExpectEveryTextFits(&window, QStringLiteral("plot"));
}

// The settings editors with every limit's texts and the longest values.
TEST(LabelFitTest, SettingsEditors) {
  test::TestProgram t;
  Program& program = *t.program;
  ASSERT_TRUE(StartUp(program));
  const LinkRunner idle = [](std::function<void()>, std::function<void()>) {};
  program.settings.airspeedColorSpeeds = {4095, 4095, 4095, 4095, 4095};
  frmConfigAirspeed airspeed(program, idle, nullptr);
  auto* limits = airspeed.findChild<QComboBox*>();
  ASSERT_TRUE(limits);
  for (int i = 0; i < limits->count(); ++i) {
    emit limits->activated(i);
    ExpectEveryTextFits(&airspeed, QStringLiteral("airspeed-colors"));
  }
  // The picture with limits of a light aircraft: 45, 50, 85, 140 and 170 knots.
  program.settings.airspeedColorSpeeds = {370, 412, 700, 1152, 1399};
  frmConfigAirspeed typical(program, idle, nullptr);
  ExpectEveryTextFits(&typical, QStringLiteral("airspeed-colors"));
  {
    // Vso typed above every other limit moves the four others along, and
    // the form names them.
    frmConfigAirspeed moved(program, idle, nullptr);
    QLineEdit* knots = moved.findChildren<QLineEdit*>().first();
    emit knots->textEdited(QStringLiteral("497"));
    QFocusEvent left(QEvent::FocusOut);
    QApplication::sendEvent(knots, &left);
    QStringList texts;
    for (const QLabel* label : moved.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Vs1, Vfe, Vno, Vne moved to 497 kn to keep the limits in order.")))
        << texts.join(QLatin1Char('|')).toStdString();
    ExpectEveryTextFits(&moved, QStringLiteral("airspeed-colors-moved"));
  }
  // The limit names beside the bar never overlap, whether limits lie close
  // together at the bottom (Vso 60, Vs1 61 knots under a high Vne), at the top,
  // or all at one speed.
  const int line = typical.fontMetrics().height();
  for (const AirspeedTable& speeds : {AirspeedTable{494, 502, 700, 1152, 4095}, AirspeedTable{370, 412, 4090, 4093, 4095},
                                      AirspeedTable{0, 0, 0, 0, 0}, AirspeedTable{800, 800, 800, 800, 800}}) {
    const auto tops = AirspeedNameTops(speeds, line);
    for (int k = 1; k < kAirspeedLimitCount; ++k) EXPECT_LE(tops[k] + line, tops[k - 1]) << k;
    EXPECT_GE(tops[kAirspeedLimitCount - 1], 0);
    EXPECT_LE(tops[0] + line, typical.height());
  }
  program.settings.magneticInclination = -127.99609375;
  frmConfigInclination inclination(program, idle, nullptr);
  ExpectEveryTextFits(&inclination, QStringLiteral("magnetic-inclination"));
}

// Every page of every choice, for the product that shows every lock page and
// has the longest name in the password page's note, and the titles of the
// busy steps.
TEST(LabelFitTest, SettingsBackupWizardEveryPage) {
  test::TestProgram t;
  t.program->settings.powerUserMode = true;
  t.program->currentProductType = 7;
  t.program->settings.oemBackupFolder = QStringLiteral("/home/technician/Aircraft/N123OV/");
  frmOEMSettingsBackup window(nullptr);
  for (const WizardChoice choice : {WizardChoice::Regular, WizardChoice::Locked, WizardChoice::Unlock, WizardChoice::Rma}) {
    for (int page = 0; page <= kDonePage; ++page) {
      WizardState state;
      state.choice = choice;
      state.page = page;
      state.fileName = DefaultSettingsFileName(choice, 7);
      window.ShowPage(BuildWizardPage(*t.program, state));
      ExpectEveryTextFits(&window, QStringLiteral("wizard-%1-%2").arg(static_cast<int>(choice)).arg(page));
    }
  }
  WizardPageView busy;
  for (const char* title : {"Upgrading to latest firmware . . . ", "RMA Backup Save Location (5):",
                            "Creating locked OEM settings backup . . . ", "Creating RMA settings backup . . . "}) {
    busy.title = QString::fromLatin1(title);
    window.ShowPage(busy);
    ExpectEveryTextFits(&window, QStringLiteral("wizard-busy"));
  }
}

// Where each line starts when a wrapping box of the given width draws the text.
QVector<int> LineStarts(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  QVector<int> starts;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    starts << line.textStart();
  }
  layout.endLayout();
  return starts;
}

// Whether a wrapping box of some width breaks the name (where it first
// stands in the text) between two lines.
bool SomeWidthBreaks(const QString& text, const QString& name, const QFont& font) {
  const qsizetype at = text.indexOf(name);
  const QFontMetrics metrics(font);
  for (int width = metrics.horizontalAdvance(name); width <= metrics.horizontalAdvance(text); ++width)
    for (const int start : LineStarts(text, font, width))
      if (start > at && start < at + name.size()) return true;
  return false;
}

// Product names with a hyphen are shown with the non-breaking one, so a
// wrapping box never ends a line in "EMS-"; paths and file names that hold a
// product name keep the plain hyphen, as do other words.
TEST(LabelFitTest, ProductNamesAreNeverBrokenAtTheirHyphen) {
  const QChar nb(0x2011);
  const QString emsR4 = QStringLiteral("EMS") + nb + QStringLiteral("R4");
  struct Case {
    QString text, shown;
  };
  const Case cases[] = {
      {QStringLiteral("Do you want to create a backup of your EMS-R4 (S/N 30456)?"),
       QStringLiteral("Do you want to create a backup of your ") + emsR4 + QStringLiteral(" (S/N 30456)?")},
      {QStringLiteral("any EFIS-R4A."), QStringLiteral("any EFIS") + nb + QStringLiteral("R4A.")},
      {QStringLiteral("EFIS-R4A / Autopilot"), QStringLiteral("EFIS") + nb + QStringLiteral("R4A / Autopilot")},
      {QStringLiteral("QBX: NX-COM-PANEL"), QStringLiteral("QBX: NX") + nb + QStringLiteral("COM") + nb + QStringLiteral("PANEL")},
      {QStringLiteral("EMS-R4 v3.0.0.7\r\nEMS-R9"), emsR4 + QStringLiteral(" v3.0.0.7\nEMS") + nb + QStringLiteral("R9")},
      {QStringLiteral("/home/tech/EMS-R4_sn1234_backup.efs"), QStringLiteral("/home/tech/EMS-R4_sn1234_backup.efs")},
      {QStringLiteral("Backups/EMS-R4/ and N1-EMS-R4"), QStringLiteral("Backups/EMS-R4/ and N1-EMS-R4")},
      {QStringLiteral("EMS-R4.efs, EMS-R44, vice-versa, -1"), QStringLiteral("EMS-R4.efs, EMS-R44, vice-versa, -1")},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownText(c.text), c.shown) << c.text.toStdString();

  // The window font draws the non-breaking hyphen (from its fallback family):
  // no glyph is missing.
  QTextLayout drawn(emsR4, WindowFont());
  drawn.beginLayout();
  drawn.createLine();
  drawn.endLayout();
  for (const QGlyphRun& run : drawn.glyphRuns())
    for (const quint32 glyph : run.glyphIndexes()) EXPECT_NE(glyph, 0u) << run.rawFont().familyName().toStdString();

  // At every width the plain hyphen breaks somewhere; the shown name never.
  const QString question = cases[0].text;
  EXPECT_TRUE(SomeWidthBreaks(question, QStringLiteral("EMS-R4"), WindowFont()));
  EXPECT_FALSE(SomeWidthBreaks(ShownText(question), emsR4, WindowFont()));

  // The wizard's password page, whose note names the product.
  test::TestProgram t;
  t.program->currentProductType = 3;
  frmOEMSettingsBackup window(nullptr);
  WizardState state;
  state.choice = WizardChoice::Regular;
  state.page = kPasswordPage;
  window.ShowPage(BuildWizardPage(*t.program, state));
  ExpectEveryTextFits(&window, QStringLiteral("wizard-product-name"));
  QLabel* note = nullptr;
  for (QLabel* label : window.findChildren<QLabel*>())
    if (label->isVisible() && label->text().contains(emsR4)) note = label;
  ASSERT_TRUE(note) << "the note shows the name whole";
  EXPECT_FALSE(SomeWidthBreaks(note->text(), emsR4, note->font()));

  // A message box naming the product.
  QtUi ui;
  QString boxText;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
      boxText = box->text();
      QDir().mkpath(QStringLiteral("gui-screenshots"));
      box->grab().save(QStringLiteral("gui-screenshots/box-product-name.png"));
      box->accept();
    }
  });
  closer.start(10);
  ui.MessageBox(question, Mb::YesNo, QStringLiteral("Create backup of EMS-R4?"));
  closer.stop();
  EXPECT_EQ(boxText, cases[0].shown);
}

TEST(LabelFitTest, SplashChooserHexEntryAndHelp) {
  frmSplash splash;
  ExpectEveryTextFits(&splash, QStringLiteral("splash"));

  QVector<DatamapEntryChoice> entries;
  const QStringList names = {QStringLiteral("Bus Configuration Update"), QStringLiteral("PSoC2 Calibration Table"),
                             QStringLiteral("Checklists/Data Panels"), QStringLiteral("EDC Firmware Version")};
  for (int i = 0; i < 60; ++i) entries.append({names[i % names.size()], i / 20, true});
  frmChooseEntries chooser(entries, true, nullptr);
  ExpectEveryTextFits(&chooser, QStringLiteral("chooser"));

  frmCRC hexEntry;
  for (const QString& message :
       {QStringLiteral("Enter Hex String to find CRC for"), QStringLiteral("Enter Hex String of datamap to parse"),
        QStringLiteral("Enter Hex String of data log")}) {
    hexEntry.SetMessage(message);
    ExpectEveryTextFits(&hexEntry, QStringLiteral("hex-entry"));
  }

  HelpWindow help([](const QString&) {});
  help.ShowPage(QStringLiteral(ORVANE_SOURCE_DATA "/help/index.html"));
  for (QPushButton* b : help.findChildren<QPushButton*>())
    if (b->text() == QLatin1String("Open in Browser")) b->click();  // no browser here: the window says so
  ExpectEveryTextFits(&help, QStringLiteral("help"));
}

}  // namespace
}  // namespace orvane
