#include <QFile>

#include "e2e/SimFixture.h"
#include "operations/VersionReport.h"
#include "shell/Shell.h"

namespace orvane::test {
namespace {

using DetectTest = SimFixture;

int IndexOfType(Program& p, int type) {
  for (int i = 0; i < p.mainWindow.products.size(); ++i)
    if (p.mainWindow.products[i].type == type) return i;
  return -1;
}

TEST_F(DetectTest, EfisWithEdcShowsItsVersionAndTheEdcLine) {
  Start(QStringLiteral("efis-r4"));
  SelectProduct(P(), IndexOfType(P(), 16));
  ExpectConnectPrompt(QStringLiteral("EFIS-R4"));
  Ui().ExpectBox(QStringLiteral("EFIS-R4 Detected"), QStringLiteral("EFIS-R4 v5.4.0.2 (Serial #"), MbAnswer::Ok);
  EXPECT_TRUE(DetectFirmwareVersion(P()));
  EXPECT_TRUE(Ui().VersionText().contains(QStringLiteral("\r\nEDC-R4A v"))) << Ui().VersionText().toStdString();
  EXPECT_FALSE(P().link.linkConnected);
  EXPECT_FALSE(P().mainWindow.busy);
}

TEST_F(DetectTest, BusHostListsEveryDeviceOnItsBus) {
  Start(QStringLiteral("efis-r4a"));
  SelectProduct(P(), IndexOfType(P(), 1));
  ExpectConnectPrompt(QStringLiteral("EFIS-R4A"));
  Ui().ExpectBox(QStringLiteral("EFIS-R4A Detected"),
                 QStringLiteral("EFIS-R4A v6.1.0.7 (Serial #52001)\r\nEDC-R4A v2.1.0.4 (Serial #5501)\r\n"
                                "QBX: Servo v2.3.0.1 (Serial #3101)\r\nQBX: NX-ADAHRS-1 v1.7.0.3 (Serial #7702)"),
                 MbAnswer::Ok);
  EXPECT_TRUE(DetectFirmwareVersion(P()));
}

}  // namespace
}  // namespace orvane::test
