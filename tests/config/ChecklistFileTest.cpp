/*
 * Checks how ReadChecklistFile fills ChecklistTables from the two text file layouts: a version 2
 * file with five named menus of five pages each, and a headerless version one file of lists that
 * lands in the first menu. It also checks that a file cut short fails with one error text.
 */
#include <gtest/gtest.h>

#include "config/ChecklistFile.h"

namespace orvane {
namespace {

// Builds a version 2 file with five menus of five pages; menu 1's name line is empty. Pages are
// counted menu by menu (m * 5 + p), and only the first pagesWithText of them get three lines: one
// blank and one with trailing spaces. For example, Version2(2) gives text only to pages 0 and 1 of
// menu 0.
QByteArray Version2(int pagesWithText) {
  QByteArray file = "CHECKLIST_FILE_VERSION=2\r\n";
  for (int m = 0; m < 5; ++m) {
    file += m == 1 ? "\r\n" : "MENU " + QByteArray::number(m) + "\r\n";
    for (int p = 0; p < 5; ++p) {
      file += "PAGE" + QByteArray::number(p) + "\r\n";
      if (m * 5 + p < pagesWithText) file += "LINE A\r\n\r\nLINE C  \r\n";
      // Every page, with or without text, is closed by the end-of-list line.
      file += kEndOfList.toLatin1() + "\r\n";
    }
  }
  return file;
}

TEST(ChecklistFile, VersionTwoFillsEveryMenuAndPage) {
  ChecklistTables tables;
  tables.format = 1;
  QString error;
  ASSERT_TRUE(ReadChecklistFile(Version2(2), tables, error));
  EXPECT_EQ(tables.menuNames[0], QStringLiteral("MENU 0"));
  // The empty name line of menu 1 comes back as kBlankName.
  EXPECT_EQ(tables.menuNames[1], kBlankName);
  EXPECT_EQ(tables.pageNames[4][4], QStringLiteral("PAGE4"));
  EXPECT_EQ(tables.pageTexts[0][1], QStringLiteral("LINE A\r\n\r\nLINE C  \r\n"));  // each line ends in CR LF
  // Page 2 of menu 0 is index 2, which is not below pagesWithText 2, so it has no text.
  EXPECT_EQ(tables.pageTexts[0][2], QString());
  EXPECT_EQ(tables.format, 1);  // loading leaves the format alone
}

TEST(ChecklistFile, VersionOneLoadsUpToFiveListsIntoTheFirstMenu) {
  ChecklistTables tables;
  tables.pageTexts[3][3] = QStringLiteral("old");
  QString error;
  ASSERT_TRUE(ReadChecklistFile("7\r\nONE\r\n2\r\nA\r\nB\r\n\r\n0\r\nTHREE\r\n1\r\nC\r\n", tables, error));
  EXPECT_EQ(tables.pageNames[0][0], QStringLiteral("ONE"));
  EXPECT_EQ(tables.pageTexts[0][0], QStringLiteral("A\r\nB\r\n"));
  // A list with an empty name gets kBlankName; lists 3 and 4, which are not in the file, are blank
  // too.
  EXPECT_EQ(tables.pageNames[0][1], kBlankName);
  EXPECT_EQ(tables.pageNames[0][2], QStringLiteral("THREE"));
  EXPECT_EQ(tables.pageNames[0][3], kBlankName);
  EXPECT_EQ(tables.menuNames[2], kBlankName);
  // Loading clears what was in menus the file does not reach.
  EXPECT_EQ(tables.pageTexts[3][3], QString());
}

TEST(ChecklistFile, TruncatedFilesAreErrors) {
  // The three cases are: a version 2 file cut after 200 bytes, a header followed by an unfinished
  // menu line, and a version one list that promises five lines but has one.
  const QByteArray cases[] = {Version2(25).left(200), "CHECKLIST_FILE_VERSION=2\r\nMENU", "2\r\nONE\r\n5\r\nA\r\n"};
  for (const QByteArray& file : cases) {
    ChecklistTables tables;
    QString error;
    EXPECT_FALSE(ReadChecklistFile(file, tables, error)) << file.toStdString();
    EXPECT_EQ(error, QStringLiteral("Input past end of file"));
  }
}

}  // namespace
}  // namespace orvane
