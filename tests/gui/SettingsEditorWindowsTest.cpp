// The airspeed colour and inclination windows on their main paths against
// the simulated EFIS in this process: typing, leaving a box, reading the
// instrument into the window, sending, the colour bar as drawn, the web link
// and help, and the window closing itself for firmware that sets the values
// from its own menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "e2e/SimFixture.h"
#include "gui/Twips.h"
#include "gui/frmConfigAirspeed.h"
#include "gui/frmConfigInclination.h"

namespace orvane::test {
namespace {

// The work runs at once on the test's thread, as the link thread would run it.
const LinkRunner kRunHere = [](std::function<void()> work, std::function<void()> done) {
  work();
  done();
};

template <typename T>
T* Child(QWidget& window, const QString& text) {
  for (T* w : window.findChildren<T*>())
    if (w->property("text").toString() == text) return w;
  return nullptr;
}

QLineEdit* Box(QWidget& window, int index) { return window.findChildren<QLineEdit*>().at(index); }

// Keys as a user types them into the box, then the box loses the focus.
void TypeAndLeave(QLineEdit* box, const QString& text) {
  box->selectAll();
  QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(box, &erase);
  for (const QChar c : text) {
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(box, &key);
  }
  QFocusEvent left(QEvent::FocusOut);
  QApplication::sendEvent(box, &left);
}

void Click(QPushButton* button) {
  ASSERT_TRUE(button);
  button->click();
}

QRgb Pixel(QWidget& window, int xTwips, int yTwips) { return window.grab().toImage().pixel(Twips(xTwips), Twips(yTwips)); }

class SettingsEditorWindowsTest : public SimFixture {
 protected:
  void On(const QString& preset) {
    Start(preset);
    SelectType(kEfisR4ProductType);
  }
  void ExpectConnect() { ExpectConnectPrompt(QStringLiteral("EFIS-R4")); }
};

TEST_F(SettingsEditorWindowsTest, AirspeedWindowReadsTypesKeepsOrderAndSends) {
  On(QStringLiteral("efis-r4-v28"));
  P().settings.airspeedColorSpeeds = {};
  frmConfigAirspeed window(P(), kRunHere, nullptr);
  window.show();
  EXPECT_EQ(window.size(), QSize(472, 248));
  for (int b = 0; b < 4; ++b) EXPECT_EQ(Box(window, b)->text(), QStringLiteral("0"));
  ASSERT_TRUE(Child<QLabel>(window, QStringLiteral("0 meters/second")));
  ASSERT_TRUE(Child<QLabel>(window, QStringLiteral("Stalling Speed Landing")));

  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Success"), QStringLiteral("Successfully retrieved constants from EFIS"), MbAnswer::Ok);
  Click(Child<QPushButton>(window, QStringLiteral("Get EFIS constants")));
  Ui().VerifyAllAnswered();
  // Vso 45 knots as the instrument holds it: 370 sixteenths of a metre per second.
  EXPECT_EQ(Box(window, 0)->text(), QStringLiteral("45"));
  EXPECT_EQ(Box(window, 1)->text(), QStringLiteral("52"));
  EXPECT_EQ(Box(window, 2)->text(), QStringLiteral("83"));
  EXPECT_EQ(Box(window, 3)->text(), QStringLiteral("23"));
  ASSERT_TRUE(Child<QLabel>(window, QStringLiteral("23.125 meters/second")));
  const AirspeedTable read{370, 412, 700, 1152, 1399};
  EXPECT_EQ(P().settings.airspeedColorSpeeds, read);

  // The bar follows once the window's events have run the redraw timer.
  EXPECT_EQ(window.BarSpeeds(), AirspeedTable{});
  QElapsedTimer waited;
  waited.start();
  while (window.BarSpeeds() != read && waited.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(window.BarSpeeds(), read);
  // Boundaries at 83 (Vne), 687 (Vno), 1793 (Vfe), 2497 (Vs1) and 2600 (Vso) twips.
  EXPECT_EQ(Pixel(window, 30, 40), qRgb(255, 0, 0));
  EXPECT_EQ(Pixel(window, 100, 400), qRgb(255, 255, 0));
  EXPECT_EQ(Pixel(window, 30, 2100), qRgb(0, 255, 0));
  EXPECT_EQ(Pixel(window, 100, 2100), qRgb(255, 255, 255)) << "white beside green between Vs1 and Vfe";
  EXPECT_EQ(Pixel(window, 100, 3000), qRgb(128, 128, 128));

  // Vno lowered below Vfe: Vfe follows it, and Vno stays chosen.
  auto* list = window.findChild<QComboBox*>();
  emit list->activated(3);
  EXPECT_EQ(Box(window, 0)->text(), QStringLiteral("140"));
  TypeAndLeave(Box(window, 0), QStringLiteral("80"));
  EXPECT_EQ(list->currentText(), QStringLiteral("Vno"));
  EXPECT_EQ(Box(window, 1)->text(), QStringLiteral("92"));
  const AirspeedTable edited{370, 412, 658, 658, 1399};
  EXPECT_EQ(P().settings.airspeedColorSpeeds, edited);

  // Vfe moved along without being typed: it is named before it is sent.
  Ui().ExpectBox(QStringLiteral("Send these limits?"), QStringLiteral("\r\n\r\nVfe 80 kn\r\n\r\n"), MbAnswer::Yes);
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Upload Successful"), QStringLiteral("Upload of airspeed constants successfully completed."),
                 MbAnswer::Ok);
  Click(Child<QPushButton>(window, QStringLiteral("Send EFIS constants")));
  Ui().VerifyAllAnswered();
  EXPECT_TRUE(window.isVisible());
  P().settings.airspeedColorSpeeds = {};
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Success"), QString(), MbAnswer::Ok);
  Click(Child<QPushButton>(window, QStringLiteral("Get EFIS constants")));
  EXPECT_EQ(P().settings.airspeedColorSpeeds, edited) << "read back from the instrument";
  Click(Child<QPushButton>(window, QStringLiteral("Done")));
  EXPECT_FALSE(window.isVisible());
}

TEST_F(SettingsEditorWindowsTest, InclinationWindowBoxLinkHelpAndRoundTrip) {
  On(QStringLiteral("efis-r4-v28"));
  P().settings.magneticInclination = 65.579;
  frmConfigInclination window(P(), kRunHere, nullptr);
  window.show();
  EXPECT_EQ(window.size(), QSize(400, 264));
  QLineEdit* degrees = Box(window, 0);
  EXPECT_EQ(degrees->text(), QStringLiteral("65.579"));

  for (const auto& [typed, left] : {std::pair{"abc", "0"}, {"12.3456789012", "12.3456789"}}) {
    TypeAndLeave(degrees, QLatin1String(typed));
    EXPECT_EQ(degrees->text(), QLatin1String(left));
  }
  EXPECT_EQ(P().settings.magneticInclination, 12.3456789);

  auto* link = qobject_cast<LinkBox*>(Box(window, 1));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->text(), QStringLiteral("https://www.orvane-avionics.com/docs/maginfo.html"));
  EXPECT_TRUE(link->isReadOnly());
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(link, &release);
  EXPECT_EQ(Ui().OpenedUrls(), QStringList{link->text()});
  Click(Child<QPushButton>(window, QStringLiteral("Help")));
  ASSERT_EQ(Ui().HelpPages().size(), 1);
  EXPECT_TRUE(Ui().HelpPages().first().endsWith(QStringLiteral("/help/InclinationBasics.htm")));

  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Success"), QStringLiteral("Successfully retrieved constants from EFIS"), MbAnswer::Ok);
  Click(Child<QPushButton>(window, QStringLiteral("Get from EFIS")));
  EXPECT_EQ(degrees->text(), QStringLiteral("62.5"));

  // Typed without leaving the box, then sent.
  degrees->setText(QStringLiteral("-5"));
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Upload Successful"), QStringLiteral("Magnetic Inclination upload successfully completed."),
                 MbAnswer::Ok);
  Click(Child<QPushButton>(window, QStringLiteral("Send to EFIS")));
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Success"), QString(), MbAnswer::Ok);
  Click(Child<QPushButton>(window, QStringLiteral("Get from EFIS")));
  EXPECT_EQ(degrees->text(), QStringLiteral("-5"));

  degrees->setText(QStringLiteral("200"));
  Ui().ExpectBox(QStringLiteral("Inclination out of range"), QStringLiteral("200 degrees cannot be sent"), MbAnswer::Ok);
  Click(Child<QPushButton>(window, QStringLiteral("Send to EFIS")));
  Ui().VerifyAllAnswered();
  window.close();
  EXPECT_EQ(P().settings.magneticInclination, 200) << "the box's value is kept when the window closes";
}

// Firmware that sets the values from its own menu: each window says so and closes.
TEST_F(SettingsEditorWindowsTest, NewerFirmwareClosesTheWindows) {
  On(QStringLiteral("efis-r4"));
  frmConfigAirspeed airspeed(P(), kRunHere, nullptr);
  frmConfigInclination inclination(P(), kRunHere, nullptr);
  const std::pair<QDialog*, const char*> windows[] = {{&airspeed, "Get EFIS constants"}, {&inclination, "Send to EFIS"}};
  for (const auto& [window, button] : windows) {
    window->show();
    ExpectConnect();
    Ui().ExpectBox(QStringLiteral("Newer EFIS softare detected"), QStringLiteral("no longer necessary or recommended."),
                   MbAnswer::Ok);
    Click(Child<QPushButton>(*window, QLatin1String(button)));
    Ui().VerifyAllAnswered();
    EXPECT_FALSE(window->isVisible()) << button;
    EXPECT_EQ(window->result(), QDialog::Rejected);
  }
}

}  // namespace
}  // namespace orvane::test
