#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "device/FirmwareVersion.h"
#include "support/TestProgram.h"
#include "transfer/PackageFile.h"

namespace orvane {
namespace {

TEST(PackageLineReader, TrimsSkipsEmptyLinesAndEndsLinesAtCrLfOrLoneCr) {
  PackageLineReader in(QByteArray("  14 \r\n\r\n   \r\n16\rTYPE=UPGRADE\r\n\tW\t\r\n  "));
  EXPECT_EQ(in.ReadPackageLine(), QStringLiteral("14"));
  EXPECT_EQ(in.ReadPackageLine(), QStringLiteral("16"));
  EXPECT_EQ(in.ReadPackageLine(), QStringLiteral("TYPE=UPGRADE"));
  EXPECT_FALSE(in.AtEnd());
  EXPECT_EQ(in.ReadPackageLine(), QStringLiteral("W"));
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(in.ReadPackageLine(), QString());
}

TEST(PackageLineReader, LoneLineFeedDoesNotEndALine) {
  PackageLineReader in(QByteArray("14\n16\nTYPE=UPGRADE\n"));
  EXPECT_EQ(in.ReadPackageLine(), QStringLiteral("14\n16\nTYPE=UPGRADE\n"));
  EXPECT_TRUE(in.AtEnd());
}

TEST(PackageWriter, WritesFieldsAsTheVersionAsksWithNumbersPrintedWithBlanks) {
  PackageRecord w;
  w.sectionId = 44;
  w.sectionName = QStringLiteral("Lockdown");
  w.versionNumber = -2;
  w.numberOfBlocks = 1;
  w.hexLines = {QByteArray(128, 'A')};
  PackageRecord n;
  n.marker = 'N';
  n.sectionId = 12;
  n.sectionName = QStringLiteral("Version");
  n.values = {5, 4, 0xC2, 1};
  PackageRecord m;
  m.marker = 'M';
  m.sectionId = 9;
  m.sectionName = QStringLiteral("Moved");
  m.keepWhole = 1;

  PackageWriter v14(14, 16, QStringLiteral("TYPE=UPGRADE"), true);
  for (const auto& r : {w, n, m}) v14.Add(r);
  EXPECT_EQ(v14.Content(), QByteArray(" 14 \r\n 16 \r\nTYPE=UPGRADE\r\n"
                                      "W\r\n 44 \r\n 0 \r\nLockdown\r\nTRUE\r\n-2 \r\n 1 \r\n 0 \r\n 1 \r\n") +
                               QByteArray(128, 'a') + "\r\n" +
                               "N\r\n 12 \r\n 0 \r\nVersion\r\nTRUE\r\n 1 \r\n 5 \r\n 4 \r\n 194 \r\n 1 \r\n"
                               "M\r\n 9 \r\n 0 \r\nMoved\r\n 0 \r\n 1 \r\n 0 \r\n 0 \r\n 1 \r\n");

  // Version 5: product 16 implied, no LoadWithSectionID and no OverwriteExisting.
  PackageWriter v5(5, 16, QStringLiteral("OVERWRITEALL=FALSE"));
  v5.Add(n);
  EXPECT_EQ(v5.Content(), QByteArray(" 5 \r\nOVERWRITEALL=FALSE\r\nN\r\n 12 \r\nVersion\r\n 1 \r\n 5 \r\n 4 \r\n 194 \r\n 1 \r\n"));
}

TEST(PackageWriter, SavesUnderTheFinalNameOnlyWhenComplete) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.efs"));
  PackageWriter writer(14, 3, QStringLiteral("TYPE=UPGRADE"));
  ASSERT_TRUE(writer.Save(path));
  EXPECT_EQ(test::ReadAll(path), writer.Content());
  QString error;
  EXPECT_FALSE(writer.Save(dir.filePath(QStringLiteral("missing/out.efs")), &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(FirmwareVersion, ReleaseKindComesFromTheTopBitsOfTheBuildValue) {
  const struct {
    int kindAndBuild;
    const char* text;
  } cases[] = {{0x02, "5.4.2.1"}, {0x42, "5.4.A2.1"}, {0x82, "5.4.B2.1"}, {0xC3, "5.4.RC3.1"}, {0xFF, "5.4.RC63.1"}};
  for (const auto& c : cases)
    EXPECT_EQ(FormatVersion(VersionFromValues(5, 4, c.kindAndBuild, 1)), QLatin1String(c.text)) << c.kindAndBuild;
}

}  // namespace
}  // namespace orvane
