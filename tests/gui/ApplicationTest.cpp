#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "gui/Application.h"
#include "shell/Settings.h"
#include "control/Shell.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(appData_.isValid());
    qputenv("APPDATA", appData_.path().toLocal8Bit());
    QDir().mkpath(DataFolder());
  }
  void TearDown() override { qunsetenv("APPDATA"); }
  QString DataFolder() const { return appData_.path() + QStringLiteral("/Orvane Support/"); }
  void WriteSettingsWithoutSplash() {
    Settings settings;
    settings.showSplash = false;
    test::WriteAll(DataFolder() + QStringLiteral("Orvane Support.ini"),
                   WriteSettingsFile(settings, QSize(1, 1), {}, -1));
  }

  QTemporaryDir appData_;
};

using ApplicationTiming = ApplicationTest;

TEST_F(ApplicationTiming, StartsInUnderASecond) {
  WriteSettingsWithoutSplash();
  QElapsedTimer clock;
  clock.start();
  Application app;
  ASSERT_TRUE(app.Start());
  QApplication::processEvents();
  const qint64 startMs = clock.elapsed();
  RecordProperty("StartUpMs", static_cast<int>(startMs));
  std::printf("start-up to shown main window: %lld ms\n", static_cast<long long>(startMs));
  EXPECT_LT(startMs, 1000) << "start-up should take a few hundred milliseconds at most";
  app.window().close();
}

TEST_F(ApplicationTest, StartsShowsTheMainWindowAndClosesInOrder) {
  WriteSettingsWithoutSplash();
  Application app;
  ASSERT_TRUE(app.Start());
  QApplication::processEvents();

  Interface& window = app.window();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.size(), QSize(299, 387));
  EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral(" Product Support ")));
  auto* products = window.findChildren<QComboBox*>().first();
  EXPECT_EQ(products->count(), 8);
  EXPECT_EQ(products->itemText(1), QStringLiteral("EFIS-R4A / Autopilot"));
  QDir().mkpath(QStringLiteral("gui-screenshots"));
  window.grab().save(QStringLiteral("gui-screenshots/main-window.png"));

  // Choosing a product enables the actions.
  SelectProduct(app.program(), 0);
  QPushButton* go = nullptr;
  for (auto* b : window.findChildren<QPushButton*>())
    if (b->text() == QLatin1String("Go")) go = b;
  ASSERT_TRUE(go);
  EXPECT_TRUE(go->isEnabled());

  EXPECT_TRUE(window.close());
  const QByteArray log = test::ReadAll(DataFolder() + QStringLiteral("debug1.log"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}(_\\d\\d){5}_\\d{3}\\tLog File Started\\r\\n"))
                  .match(QString::fromLatin1(log))
                  .hasMatch())
      << log.left(80).toStdString();
  EXPECT_TRUE(log.endsWith("\tUnloading Forms\r\n" + log.right(log.size() - log.lastIndexOf('\n', -2) - 1)));
  EXPECT_TRUE(log.contains("\tClosing Log File\r\n"));
  const QByteArray settings = test::ReadAll(DataFolder() + QStringLiteral("Orvane Support.ini"));
  EXPECT_EQ(settings.count("\r\n"), test::kSettingsFileLines);
  EXPECT_TRUE(settings.startsWith(" 18 \r\n"));
}

TEST_F(ApplicationTest, TheSplashClosesItselfAndThenTheWindowShows) {
  constexpr int kShortSplashMs = 200;
  QElapsedTimer clock;
  clock.start();
  Application app(kShortSplashMs);
  ASSERT_TRUE(app.Start());
  EXPECT_GE(clock.elapsed(), kShortSplashMs) << "the window waits for the splash";
  EXPECT_TRUE(app.window().isVisible());
  EXPECT_TRUE(app.program().mainWindow.visible);
  app.window().close();
}

}  // namespace
}  // namespace orvane
