// The checklist editor window: names and texts shown as the instrument will
// show them, the tree of each format, the window held while the link works
// and the last used checklists kept when it closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "config/ChecklistEditor.h"
#include "config/ChecklistImage.h"
#include "control/Shell.h"
#include "gui/frmConfigLists.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

void Focus(QWidget* w, bool in) {
  QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut);
  QApplication::sendEvent(w, &event);
}

QPushButton* Button(QWidget& window, const QString& text) {
  for (QPushButton* b : window.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

QLabel* LabelStarting(QWidget& window, const QString& text) {
  for (QLabel* l : window.findChildren<QLabel*>())
    if (l->text().startsWith(text)) return l;
  return nullptr;
}

struct Editor {
  explicit Editor(int format) {
    EXPECT_TRUE(StartUp(P()));
    tables.format = int16_t(format);
    LoadDefaultChecklists(P(), tables);
    window = std::make_unique<frmConfigLists>(
        P(), tables,
        [this](std::function<void()> work, std::function<void()> done) {
          posted.push_back([work = std::move(work), done = std::move(done)] {
            work();
            done();
          });
        },
        nullptr);
  }
  Program& P() { return *t.program; }
  QLineEdit* MenuName(int i) { return window->findChild<QLineEdit*>(QStringLiteral("txtMenuName%1").arg(i)); }
  QLineEdit* PageName(int i) { return window->findChild<QLineEdit*>(QStringLiteral("txtListName%1").arg(i)); }
  void Type(QLineEdit* box, const QString& text) {
    Focus(box, true);
    box->setText(text);
  }

  test::TestProgram t;
  ChecklistTables tables;
  std::vector<std::function<void()>> posted;
  std::unique_ptr<frmConfigLists> window;
};

TEST(ChecklistEditorTest, NamesAndTextsShowWhatTheInstrumentShows) {
  const struct {
    int format;
    const char* typed;
    const char* shown;
  } cases[] = {{1, "ab|c", "AB C"}, {0, "ab|c", "AB|C"}};
  for (const auto& c : cases) {
    Editor e(c.format);
    EXPECT_EQ(e.MenuName(0)->isHidden(), c.format == 0) << "the menu row belongs to the menu format";
    EXPECT_TRUE(LabelStarting(*e.window, c.format ? QStringLiteral("LISTS") : QStringLiteral("CHKLST")));
    e.Type(e.PageName(1), QString::fromLatin1(c.typed));
    EXPECT_TRUE(LabelStarting(*e.window, QLatin1Char('"') + QLatin1String(c.shown) + QStringLiteral("\":")));
    Focus(e.PageName(1), false);
    EXPECT_EQ(e.PageName(1)->text(), QLatin1String(c.shown));
    EXPECT_EQ(e.tables.pageNames[0][1], QLatin1String(c.shown));

    e.Type(e.PageName(2), QString());
    EXPECT_TRUE(LabelStarting(*e.window, QStringLiteral("\"BLANK\"")));
    Focus(e.PageName(2), false);
    EXPECT_EQ(e.tables.pageNames[0][2], QStringLiteral("BLANK"));

    auto* text = e.window->findChild<QPlainTextEdit*>();
    text->setPlainText(QStringLiteral("oil - check\n\n\n"));
    Focus(text, false);
    EXPECT_EQ(e.tables.pageTexts[0][2], QStringLiteral("OIL - CHECK"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("OIL - CHECK"));
  }
}

// Choosing another menu shows its pages; its name shows above them.
TEST(ChecklistEditorTest, MenuChoiceShowsItsPages) {
  Editor e(1);
  e.Type(e.MenuName(3), QStringLiteral("fuel"));
  EXPECT_TRUE(LabelStarting(*e.window, QStringLiteral("FUEL")));
  EXPECT_EQ(e.PageName(0)->text(), QStringLiteral("4MLST1"));
  EXPECT_EQ(e.window->findChild<QPlainTextEdit*>()->toPlainText(),
            QStringLiteral("EDIT MENU NAMES AND CHECKLIST/DATA PANEL\nNAMES ABOVE. THEN ENTER ACTUAL\n"
                           "CHECKLISTS OR DATA PANEL INFORMATION IN\nTHIS SPACE FOR LIST 1 ON MENU 4."));
}

// While the link works for the window, the window is disabled and stays
// open; when the work is done it is enabled again, and closing keeps the
// tables as the last used checklists.
TEST(ChecklistEditorTest, HeldWhileTheLinkWorksAndKeptWhenClosed) {
  Editor e(1);
  e.window->show();
  e.Type(e.MenuName(0), QStringLiteral("mine"));
  Button(*e.window, QStringLiteral("Send to Instrument"))->click();
  ASSERT_EQ(e.posted.size(), 1u);
  EXPECT_FALSE(e.window->isEnabled());
  EXPECT_EQ(e.tables.menuNames[0], QStringLiteral("MINE")) << "what was typed goes with the work";
  e.window->close();
  e.window->reject();
  EXPECT_TRUE(e.window->isVisible()) << "no closing while the link has the tables";
  EXPECT_FALSE(QFileInfo::exists(LastUsedChecklistsPath(e.P())));

  e.t.ui.ExpectBox(QStringLiteral("Change instrument checklists?"), {}, MbAnswer::No);
  e.posted.front()();
  e.t.ui.VerifyAllAnswered();
  EXPECT_TRUE(e.window->isEnabled());
  Button(*e.window, QStringLiteral("Cancel"))->click();
  EXPECT_FALSE(e.window->isVisible());
  const QByteArray saved = test::ReadAll(LastUsedChecklistsPath(e.P()));
  EXPECT_TRUE(saved.startsWith("CHECKLIST_FILE_VERSION=2\r\nMINE\r\n")) << saved.left(40).toStdString();
}

// Six characters is what a name box lets the user type; a longer name the
// program shows (a hand-edited file, an instrument) stays whole in the box,
// in the tables and in the last used checklists, and typing may shorten it
// but never lengthen it.
TEST(ChecklistEditorTest, LoadedNamesStayWholeAndTypingIsLimited) {
  Editor e(1);
  e.tables.menuNames[0] = QStringLiteral("PREFLIGHT");
  e.tables.pageNames[0][1] = QStringLiteral("ENGINESTART");
  e.window->RefreshChecklistForm();
  e.window->show();
  EXPECT_EQ(e.MenuName(0)->text(), QStringLiteral("PREFLIGHT"));
  EXPECT_EQ(e.PageName(1)->text(), QStringLiteral("ENGINESTART"));
  const auto key = [](QLineEdit* box, Qt::Key k, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
  };
  QLineEdit* box = e.MenuName(0);
  box->deselect();
  box->end(false);
  key(box, Qt::Key_X, QStringLiteral("X"));
  EXPECT_EQ(box->text(), QStringLiteral("PREFLIGHT")) << "no longer than it was";
  key(box, Qt::Key_Backspace);
  key(box, Qt::Key_X, QStringLiteral("X"));
  EXPECT_EQ(box->text(), QStringLiteral("PREFLIGH"));
  box->selectAll();
  for (const QChar c : QStringLiteral("CRUISECHECK")) key(box, Qt::Key_A, QString(c));
  EXPECT_EQ(box->text(), QStringLiteral("CRUISE")) << "a name typed anew stops at six";

  Button(*e.window, QStringLiteral("Cancel"))->click();
  EXPECT_EQ(e.tables.pageNames[0][1], QStringLiteral("ENGINESTART"));
  const QByteArray saved = test::ReadAll(LastUsedChecklistsPath(e.P()));
  EXPECT_TRUE(saved.contains("\r\nENGINESTART\r\n")) << saved.left(80).toStdString();
}

}  // namespace
}  // namespace orvane
