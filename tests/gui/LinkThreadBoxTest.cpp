// Message boxes asked on the window's thread while the link thread owns the
// port: two threads, so this runs with the window tests (and under
// ThreadSanitizer with them).
#include <QSemaphore>
#include <algorithm>

#include "e2e/SimFixture.h"
#include "link/LinkThread.h"
#include "link/PortControl.h"
#include "link/SafeMsgBox.h"

namespace orvane::test {
namespace {

using LinkThreadBoxTest = SimFixture;

// A box asked on the window's thread: while the link is free the link thread
// lets go of the port and takes it back, and the log reads as for a box the
// link thread asks; while an action runs nobody waits and the port stays open.
TEST_F(LinkThreadBoxTest, ABoxAskedOffTheLinkThreadReleasesThePortOnlyWhileTheLinkIsFree) {
  Start(QStringLiteral("efis-r4"));
  ASSERT_TRUE(OpenPort(P(), kSimPort));
  LinkThread link;
  P().link.thread = &link;

  Ui().ExpectBox(QStringLiteral("Free"), QStringLiteral("Text"), MbAnswer::Ok);
  EXPECT_EQ(SafeMsgBox(P(), QStringLiteral("Text"), Mb::Ok, QStringLiteral("Free")), MbAnswer::Ok);
  ASSERT_TRUE(link.RunAndWait([] {}, 30000)) << "the port is taken back on the link thread";
  const QByteArray freeLog = Log();
  const QList<qsizetype> order = {freeLog.indexOf("\tSafeMsgBox: Closing comm port\r\n"),
                                  freeLog.indexOf("\tSafeMsgBox: \"Text\", Caption: \"Free\"\r\n"),
                                  freeLog.indexOf("\tSafeMsgBox: Reopening comm port\r\n"),
                                  freeLog.indexOf("\tSafeMsgBox Return Value: 1\r\n")};
  EXPECT_TRUE(order[0] >= 0 && std::is_sorted(order.begin(), order.end())) << freeLog.toStdString();

  QSemaphore actionMayEnd;
  link.Post([&actionMayEnd] { actionMayEnd.acquire(); });
  Ui().ExpectBox(QStringLiteral("Busy"), QStringLiteral("Text"), MbAnswer::Ok);
  EXPECT_EQ(SafeMsgBox(P(), QStringLiteral("Text"), Mb::Ok, QStringLiteral("Busy")), MbAnswer::Ok);
  actionMayEnd.release();
  bool stillOpen = false;
  ASSERT_TRUE(link.RunAndWait([&] { stillOpen = P().port->IsOpen(); }, 30000));
  EXPECT_TRUE(stillOpen);
  const QByteArray busyLog = Log().mid(freeLog.size());
  EXPECT_TRUE(busyLog.contains("\tSafeMsgBox: the link is busy; the port stays as it is\r\n")) << busyLog.toStdString();
  EXPECT_FALSE(busyLog.contains("Closing comm port"));
  P().link.thread = nullptr;
}

}  // namespace
}  // namespace orvane::test
