// "Open in Browser" hands the page to the desktop; where no browser opens it,
// the help window says so, names the file, and the debug log gets a line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTextBrowser>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "gui/HelpWindow.h"

namespace orvane {
namespace {

class BrowserStandIn : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void Open(const QUrl& url) { opened << url; }
};

QPushButton* Button(QWidget& window, const QString& text) {
  for (QPushButton* b : window.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST(HelpWindowTest, OpenInBrowserSaysWhenNoBrowserOpens) {
  // Only the offscreen platform is sure to have no browser to open the page with.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) GTEST_SKIP() << "needs the offscreen platform";
  const QString page = QStringLiteral(ORVANE_SOURCE_DATA "/help/index.html");
  for (const bool browser : {true, false}) {
    SCOPED_TRACE(browser ? "with a browser" : "without a browser");
    BrowserStandIn standIn;
    if (browser) QDesktopServices::setUrlHandler(QStringLiteral("file"), &standIn, "Open");
    QStringList log;
    HelpWindow help([&log](const QString& line) { log << line; });
    help.ShowPage(page);
    Button(help, QStringLiteral("Open in Browser"))->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    EXPECT_EQ(standIn.opened, browser ? QList<QUrl>{QUrl::fromLocalFile(page)} : QList<QUrl>{});
    QLabel* message = nullptr;
    for (QLabel* label : help.findChildren<QLabel*>())
      if (label->text().startsWith(QStringLiteral("No web browser"))) message = label;
    EXPECT_EQ(message && !message->isHidden(), !browser);
    if (!browser) {
      EXPECT_TRUE(message->text().contains(page));
      ASSERT_EQ(log.size(), 1);
      EXPECT_TRUE(log[0].contains(page));
    } else {
      EXPECT_TRUE(log.isEmpty());
    }
  }
}

// Help opens over the middle of the window it was asked from (kept inside
// the screen), and Escape, typed wherever the focus is, closes it.
TEST(HelpWindowTest, OpensOverItsWindowAndEscapeClosesIt) {
  QWidget main;
  main.setGeometry(250, 100, 300, 390);
  HelpWindow help([](const QString&) {});
  help.CentreOn(main);
  EXPECT_EQ(help.frameGeometry().center(), main.frameGeometry().center());
  main.move(0, 0);  // at the screen's corner the help window would stick out: it stays inside
  help.CentreOn(main);
  const QRect room = main.screen()->availableGeometry();
  EXPECT_TRUE(room.contains(help.frameGeometry().topLeft())) << help.x() << "," << help.y();

  help.ShowPage(QStringLiteral(ORVANE_SOURCE_DATA "/help/index.html"));
  ASSERT_TRUE(help.isVisible());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(help.findChild<QTextBrowser*>(), &escape);
  EXPECT_FALSE(help.isVisible());
}

TEST(HelpWindowTest, AMissingPageCannotBeOpenedInTheBrowser) {
  HelpWindow help([](const QString&) {});
  help.ShowPage(QStringLiteral("/nonexistent/help/index.html"));
  EXPECT_FALSE(Button(help, QStringLiteral("Open in Browser"))->isEnabled());
}

}  // namespace
}  // namespace orvane

#include "HelpWindowTest.moc"
