// The checklist editor window: names and texts shown as the instrument will
// show them, page lines the instrument would split pointed out while typing,
// the tree of each format, the window held while the link works, no closing
// on unsent changes without asking, the last used checklists kept when it
// closes, and a locked instrument's checklists shown read-only.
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
#include "e2e/SimFixture.h"
#include "gui/frmConfigLists.h"
#include "shell/Catalogue.h"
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

const QString kCloseTitle = QStringLiteral("Close the checklist editor?");

QLabel* LabelStarting(QWidget& window, const QString& text) {
  for (QLabel* l : window.findChildren<QLabel*>())
    if (l->text().startsWith(text)) return l;
  return nullptr;
}

// The work waits in posted until the test runs it, as the link thread would.
std::unique_ptr<frmConfigLists> Window(Program& program, ChecklistTables& tables,
                                       std::vector<std::function<void()>>& posted) {
  return std::make_unique<frmConfigLists>(
      program, tables,
      [&posted](std::function<void()> work, std::function<void()> done) {
        posted.push_back([work = std::move(work), done = std::move(done)] {
          work();
          done();
        });
      },
      nullptr);
}

struct Editor {
  explicit Editor(int format) {
    EXPECT_TRUE(StartUp(P()));
    tables.format = int16_t(format);
    LoadDefaultChecklists(P(), tables);
    window = Window(P(), tables, posted);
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
  e.t.ui.ExpectBox(kCloseTitle, {}, MbAnswer::Yes);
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

  e.t.ui.ExpectBox(kCloseTitle, {}, MbAnswer::Yes);
  Button(*e.window, QStringLiteral("Cancel"))->click();
  EXPECT_EQ(e.tables.pageNames[0][1], QStringLiteral("ENGINESTART"));
  const QByteArray saved = test::ReadAll(LastUsedChecklistsPath(e.P()));
  EXPECT_TRUE(saved.contains("\r\nENGINESTART\r\n")) << saved.left(80).toStdString();
}

// Keys as a user types them at the end of the box.
void TypeAtEnd(QPlainTextEdit* box, const QString& text) {
  box->moveCursor(QTextCursor::End);
  for (const QChar c : text) {
    const bool newLine = c == QLatin1Char('\n');
    QKeyEvent key(QEvent::KeyPress, newLine ? Qt::Key_Return : Qt::Key_A, Qt::NoModifier, newLine ? QString() : QString(c));
    QApplication::sendEvent(box, &key);
  }
}

// The instrument shows 40 characters of a line and 14 lines of a page; a
// wider line is split there, in the menu format at the last space (the
// "...CHECK FULL" / "TRAVEL" of a user's checklist). The window says so under
// the page as it is typed, and leaves what was typed whole.
TEST(ChecklistEditorTest, PageLinesTheInstrumentWouldChangeAreShownWhileTyping) {
  const QString split = QStringLiteral("Line 2 is longer than 40 characters: the instrument splits it.");
  const QString cut = QStringLiteral("The instrument shows 14 lines: line 15 and after are left out.");
  const QString travel = QStringLiteral("FLAPS - SET\nCONTROLS - FREE AND CORRECT, CHECK FULL TRAVEL");  // 46 wide
  const QString forty = QStringLiteral("X\n") + QString(40, QLatin1Char('W'));
  const QString fourteen = QStringLiteral("L\n").repeated(13) + QStringLiteral("L");
  const struct {
    int format;
    QString typed;
    QString warning;
  } cases[] = {
      {1, travel, split},
      {0, travel, split},
      {1, forty, {}},
      {1, forty + QStringLiteral("   \nY"), {}},  // the menu format drops a line's trailing spaces
      {0, forty + QStringLiteral(" \nY"), split},  // the five-list format shows them, on a line of their own
      {1, fourteen + QStringLiteral("\n\n\n"), {}},  // blank lines at the end are dropped
      {1, fourteen + QStringLiteral("\nL"), cut},
      {0, fourteen + QStringLiteral("\nL"), cut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    Editor e(c.format);
    auto* text = e.window->findChild<QPlainTextEdit*>();
    auto* warning = e.window->findChild<QLabel*>(QStringLiteral("lblPageWarning"));
    ASSERT_TRUE(warning);
    text->clear();
    TypeAtEnd(text, c.typed);
    EXPECT_EQ(warning->text(), c.warning);
    EXPECT_EQ(text->toPlainText(), c.typed) << "typing is not refused";
  }
}

// Changes not sent, saved or typed back are not closed on without asking,
// whether by Cancel or by the title bar's close button; No keeps the window
// and the changes.
TEST(ChecklistEditorTest, ClosingOnUnsentChangesAsksFirst) {
  Editor e(1);
  e.window->show();
  auto* text = e.window->findChild<QPlainTextEdit*>();
  const QString original = text->toPlainText();
  const QString typed = QStringLiteral("FUEL - ON");
  text->setPlainText(typed);
  e.t.ui.ExpectBox(kCloseTitle, QStringLiteral("have not been sent to the instrument"), MbAnswer::No);
  Button(*e.window, QStringLiteral("Cancel"))->click();
  e.t.ui.ExpectBox(kCloseTitle, {}, MbAnswer::No);
  e.window->close();
  e.t.ui.VerifyAllAnswered();
  EXPECT_TRUE(e.window->isVisible());
  EXPECT_EQ(text->toPlainText(), typed);

  text->setPlainText(original);
  Focus(text, false);
  Focus(e.PageName(2), true);  // looking through the pages changes nothing
  Button(*e.window, QStringLiteral("Cancel"))->click();  // typed back: nothing to ask
  EXPECT_FALSE(e.window->isVisible());

  Editor saved(1);
  saved.window->show();
  saved.window->findChild<QPlainTextEdit*>()->setPlainText(typed);
  saved.t.ui.Expect({PromptKind::SaveFile, {}, {}, saved.t.env.appData() + QStringLiteral("mine.ckl")});
  saved.t.ui.ExpectBox(QStringLiteral("Checklists saved to file"), {}, MbAnswer::Ok);
  Button(*saved.window, QStringLiteral("Save to disk"))->click();
  saved.window->close();
  saved.t.ui.VerifyAllAnswered();
  EXPECT_FALSE(saved.window->isVisible()) << "saved to a file: nothing to ask";
}

class ChecklistEditorOnInstrumentTest : public test::SimFixture {};

// After the warning about the manufacturer's lock the editor opens on the
// instrument's checklists read-only: its pages can be looked through (and
// saved to a file), but nothing can be typed, loaded over them or sent.
TEST_F(ChecklistEditorOnInstrumentTest, LockedChecklistsOpenReadOnly) {
  constexpr int kLockedEfis = 1;
  Start(QStringLiteral("efis-r4a"));
  SelectType(kLockedEfis);
  Ui().ExpectBox(QStringLiteral("Retrieve Checklists?"), {}, MbAnswer::Yes);
  ExpectConnectPrompt(ProductName(kLockedEfis));
  Ui().ExpectBox(QStringLiteral("Warning: Cannot Modify Checklists"), QStringLiteral("READ-ONLY."), MbAnswer::Ok);
  ChecklistTables tables;
  ASSERT_TRUE(EditChecklists(P(), tables));
  Ui().VerifyAllAnswered();

  std::vector<std::function<void()>> posted;
  const auto window = Window(P(), tables, posted);
  window->show();
  for (const QLineEdit* box : window->findChildren<QLineEdit*>()) EXPECT_TRUE(box->isReadOnly()) << box->objectName().toStdString();
  auto* text = window->findChild<QPlainTextEdit*>();
  EXPECT_TRUE(text->isReadOnly());
  const struct {
    const char* button;
    bool enabled;
  } buttons[] = {{"Load from disk", false}, {"Send to Instrument", false}, {"Save to disk", true},
                 {"Get from Instrument", true}, {"Cancel", true}};
  for (const auto& b : buttons) EXPECT_EQ(Button(*window, QLatin1String(b.button))->isEnabled(), b.enabled) << b.button;
  EXPECT_TRUE(LabelStarting(*window, QStringLiteral("Read-only")));

  QLineEdit* page = window->findChild<QLineEdit*>(QStringLiteral("txtListName1"));
  const QString name = page->text();
  Focus(page, true);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("X"));
  QApplication::sendEvent(page, &key);
  EXPECT_EQ(page->text(), name);
  EXPECT_EQ(text->toPlainText(), QString(tables.pageTexts[0][1]).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
      << "choosing a page still shows it";
  Button(*window, QStringLiteral("Cancel"))->click();
  EXPECT_FALSE(window->isVisible()) << "nothing changed: nothing to ask";
}

}  // namespace
}  // namespace orvane
