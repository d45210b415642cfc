// Files and pages handed to the desktop: where nothing opens them, the user is
// told where they are instead of seeing a click do nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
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

}  // namespace
}  // namespace orvane
