// Files and pages handed to the desktop: where nothing opens them, the user is
// told where they are instead of seeing a click do nothing. Questions whose
// Yes writes to an instrument or destroys data: Enter and Escape say No.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include "gui/QtUi.h"

namespace orvane {
namespace {

TEST(QtUiTest, AFileNothingOpensIsNamedInABoxAndTheLog) {
  // Only the offscreen platform is sure to have no program to open the file with.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) GTEST_SKIP() << "needs the offscreen platform";
  QtUi ui;
  QStringList log;
  ui.SetLog([&log](const QString& line) { log << line; });
  const QString path = QStringLiteral("/tmp/datamap_1234567.txt");

  QString shown;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&shown] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->accept();
    }
  });
  closer.start(10);
  ui.OpenTextFile(path);
  const QDeadlineTimer deadline(5000);
  while (shown.isEmpty() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  closer.stop();

  EXPECT_TRUE(shown.contains(path)) << shown.toStdString();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].contains(path));
}

// The flows mark such a question with Mb::DefaultButton2 (the tests of the
// flows press Enter on them through the scripted user); here the window's
// box answers the keys as that says.
struct KeyCase {
  int style;
  int key;
  int answer;
};

TEST(QtUiTest, EnterAndEscapeSayNoToAQuestionThatStartsOnNo) {
  const KeyCase cases[] = {
      {Mb::YesNo | Mb::DefaultButton2, Qt::Key_Return, MbAnswer::No},
      {Mb::YesNo | Mb::DefaultButton2 | Mb::IconError, Qt::Key_Escape, MbAnswer::No},
      {Mb::YesNoCancel | Mb::DefaultButton2, Qt::Key_Return, MbAnswer::No},
      {Mb::YesNoCancel | Mb::DefaultButton2, Qt::Key_Escape, MbAnswer::Cancel},
      // A question whose Yes changes nothing keeps Yes first.
      {Mb::YesNo, Qt::Key_Return, MbAnswer::Yes},
  };
  QtUi ui;
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "style " << c.style << ", key " << c.key);
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&c] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
      QApplication::sendEvent(box, &press);
    });
    presser.start(10);
    EXPECT_EQ(ui.MessageBox(QStringLiteral("Clear it?"), c.style, QStringLiteral("Question")), c.answer);
    presser.stop();
  }
}

}  // namespace
}  // namespace orvane
