/*
 * Checks the two checklist image formats, five-list and menu, through BuildChecklistImage and
 * ParseChecklistImage on hex text. It covers their byte layout, line wrapping and limits, and how
 * damaged or short images are reported through the test program's scripted message boxes. The
 * checklist area tests find the one checklist section among the chips' sections. They also store
 * an image into that area's 64-byte blocks, padding it with 0x30 bytes.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "config/ChecklistImage.h"
#include "config/InstrumentText.h"
#include "link/HexText.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

// These format numbers are passed as the format argument to build and parse.
constexpr int kFiveList = 0;
constexpr int kMenu = 1;

// Tables as the parser gives them back: capitals, no trailing spaces, every
// line of a page of fewer than 14 lines ended by CR LF.
ChecklistTables Tables() {
  ChecklistTables t;
  for (int m = 0; m < kChecklistMenus; ++m) {
    t.menuNames[m] = QStringLiteral("MENU ") + QString::number(m + 1);
    for (int p = 0; p < kChecklistPages; ++p) {
      t.pageNames[m][p] = QString::number(m + 1) + QStringLiteral("MLST") + QString::number(p + 1);
      // The percent value is m * p, so every page of menu 0 ends in 0%.
      t.pageTexts[m][p] = QStringLiteral("CHECK ITEM %1.%2 ... SET\r\n\r\nFUEL  (L/R) %3%\r\n").arg(m).arg(p).arg(m * p);
    }
  }
  // One empty page, so the round trips also cover a page without text.
  t.pageTexts[1][2].clear();
  return t;
}

// A page of the first menu of Tables() as the five-list format shows it:
// brackets and the percent sign become blanks (worked by hand).
QString FiveListPage(int page) {
  // Only menu 0 is shown, where m * p is 0, so each page ends with the value 0.
  return QStringLiteral("CHECK ITEM 0.%1 ... SET\r\n\r\nFUEL   L/R  0 \r\n").arg(page);
}

// Numbers the lines from 0 and ends each one, the last included, with CR LF; Lines(2) is
// "LINE0\r\nLINE1\r\n".
QString Lines(int count, const QString& line = QStringLiteral("LINE")) {
  QStringList lines;
  for (int i = 0; i < count; ++i) lines << line + QString::number(i);
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

class ChecklistImageTest : public ::testing::Test {
 protected:
  // Takes the tables by value, because building can change the tables it is given. Parsing into
  // fresh tables shows only what the image carries. EXPECT rather than ASSERT lets the caller's
  // checks still run after a failed parse.
  ChecklistTables RoundTrip(ChecklistTables tables, int format) {
    const QByteArray image = BuildChecklistImage(tables, format);
    ChecklistTables back;
    EXPECT_TRUE(ParseChecklistImage(*tp.program, back, image, format));
    return back;
  }
  // Supplies the program that parsing reports through, and the scripted ui whose boxes the error
  // tests expect.
  test::TestProgram tp;
};

TEST_F(ChecklistImageTest, MenuFormatRoundTripsEveryTable) {
  const ChecklistTables tables = Tables();
  const ChecklistTables back = RoundTrip(tables, kMenu);
  EXPECT_EQ(back.menuNames, tables.menuNames);
  EXPECT_EQ(back.pageNames, tables.pageNames);
  EXPECT_EQ(back.pageTexts, tables.pageTexts);
}

TEST_F(ChecklistImageTest, FiveListFormatRoundTripsTheFirstMenu) {
  ChecklistTables tables = Tables();
  // Trailing spaces and bars must survive the five-list format, while the other pages lose their
  // brackets and percent sign.
  tables.pageTexts[0][3] = QStringLiteral("KEEPS  TRAILING SPACES  \r\nAND |BARS|\r\n");
  const ChecklistTables back = RoundTrip(tables, kFiveList);
  EXPECT_EQ(back.pageNames[0], tables.pageNames[0]);
  for (int p = 0; p < kChecklistPages; ++p)
    EXPECT_EQ(back.pageTexts[0][p], p == 3 ? tables.pageTexts[0][3] : FiveListPage(p)) << p;
  EXPECT_EQ(back.pageNames[1][0], QString());  // other menus are not in the image
}

TEST_F(ChecklistImageTest, FiveListFormatFillsBlankNamesAndPages) {
  ChecklistTables tables = Tables();
  tables.pageNames[0][1] = QStringLiteral("  ");
  tables.pageTexts[0][1] = QStringLiteral(" \r\n ");
  const QByteArray image = BuildChecklistImage(tables, kFiveList);
  // Building writes kBlankName back into the caller's tables for a name that is only spaces.
  EXPECT_EQ(tables.pageNames[0][1], kBlankName);
  ChecklistTables back;
  ASSERT_TRUE(ParseChecklistImage(*tp.program, back, image, kFiveList));
  EXPECT_EQ(back.pageNames[0][1], kBlankName);
  // A text of only blanks comes back as a single blank line.
  EXPECT_EQ(back.pageTexts[0][1], QStringLiteral(" \r\n"));
}

TEST_F(ChecklistImageTest, FiveListLayoutHasTerminatorsLengthsAndEnd) {
  ChecklistTables tables;
  // Only menu 0 is given; the other menus stay empty and take no part in the five-list image.
  tables.pageNames[0] = {"A", "B", "C", "D", "E"};
  tables.pageTexts[0] = {"X\r\nY", "", "", "", "Z"};
  EXPECT_EQ(BuildChecklistImage(tables, kFiveList),
            "0A9D" "0005" "219D" "229E" "02"   // list 0: two lines, 5 bytes to its end
            "0B9C" "0003" "439E" "02"          // an empty page becomes one space
            "0C9B" "0003" "439E" "02"
            "0D9A" "0003" "439E" "02"
            "0E99" "0000" "239E" "02");        // the last list's length is 0
}

TEST_F(ChecklistImageTest, MenuLayoutStartsWithTheDirectory) {
  ChecklistTables tables;
  tables.menuNames = {"A", "A", "A", "A", "A"};
  for (auto& pages : tables.pageNames) pages = {"A", "A", "A", "A", "A"};
  const QByteArray image = BuildChecklistImage(tables, kMenu);
  // Five one-letter names give a 44-byte directory; empty pages are four zero bytes.
  EXPECT_EQ(image.left(2 * 16), "80000005" "0AFFFFFF" "0000002C" "0AFFFFFF");
  // Menu 0's block starts right after the 44-byte directory, at hex character 2 * 44.
  const QByteArray menu0 = image.mid(2 * 44);
  EXPECT_EQ(menu0.left(2 * 12), "80000005" "0AFFFFFF" "0000002C");
  // Bytes 44 to 63 of the menu block are its five empty pages, four zero bytes each: 20 bytes, or
  // 40 hex zeros.
  EXPECT_EQ(menu0.mid(2 * 44, 2 * 20), QByteArray(40, '0'));
  // The second directory offset is 44 + 64 = 108 bytes.
  EXPECT_EQ(image.mid(2 * 16, 8), "0000006C");  // menu 1 follows a 64-byte menu block
}

TEST_F(ChecklistImageTest, MenuPagesWrapWordsAtFortyCharactersAndKeepFourteenLines) {
  const QString word41 = QString(41, QLatin1Char('W'));
  // 35 A's, a space and BCDEFGH make 43 characters, so the line breaks at the space.
  const QString wrapped = QString(35, QLatin1Char('A')) + QStringLiteral(" BCDEFGH IJ");
  const QString spaceAt40 = QString(39, QLatin1Char('C')) + QStringLiteral(" DE");
  // The space falls just after 40 characters. It becomes the line break, so no empty line and no
  // leading space appear.
  const QString spaceAt41 = QString(40, QLatin1Char('D')) + QStringLiteral(" EF");
  const QString crAt41 = QString(40, QLatin1Char('E')) + QStringLiteral("\r\nF");
  const struct {
    QString text;
    QString parsed;
  } cases[] = {
      {word41, QString(40, QLatin1Char('W')) + QStringLiteral("\r\nW\r\n")},
      {wrapped, QString(35, QLatin1Char('A')) + QStringLiteral("\r\nBCDEFGH IJ\r\n")},
      {spaceAt40, QString(39, QLatin1Char('C')) + QStringLiteral("\r\nDE\r\n")},
      {spaceAt41, QString(40, QLatin1Char('D')) + QStringLiteral("\r\nEF\r\n")},
      {crAt41, QString(40, QLatin1Char('E')) + QStringLiteral("\r\nF\r\n")},
      {Lines(20), Lines(14).chopped(2)},  // the 14th line ends the page without CR LF
  };
  // Page 2 of menu 4... rather, page 4 of menu 2 is used, so the wrapping is tested outside the
  // first menu.
  for (const auto& c : cases) {
    ChecklistTables tables;
    tables.pageTexts[2][4] = c.text;
    EXPECT_EQ(RoundTrip(tables, kMenu).pageTexts[2][4], c.parsed) << c.text.toStdString();
  }
}

TEST_F(ChecklistImageTest, FiveListPagesCutWithoutWrapping) {
  ChecklistTables tables;
  // 35 A's, a space and BCDE fill exactly 40 characters, so FGH is cut onto the next line with no
  // regard for the word.
  tables.pageTexts[0][0] = QString(35, QLatin1Char('A')) + QStringLiteral(" BCDEFGH") + QStringLiteral("\r\n") + Lines(20);
  const QString text = RoundTrip(tables, kFiveList).pageTexts[0][0];
  EXPECT_TRUE(text.startsWith(QString(35, QLatin1Char('A')) + QStringLiteral(" BCDE\r\nFGH\r\nLINE0\r\n")));
  // Fourteen lines are kept, and the last has no CR LF, which leaves 13.
  EXPECT_EQ(text.count(QStringLiteral("\r\n")), 13);
}

TEST_F(ChecklistImageTest, DamagedImagesAreReportedAndStopTheParse) {
  ChecklistTables good = Tables();
  const QByteArray image = BuildChecklistImage(good, kMenu);
  QByteArray badOffset = image;
  badOffset.replace(2 * 24, 8, "0000FFFF");  // menu 1 ("MENU 2" at byte 16) beyond the image
  // The 256 FF bytes stand for an erased menu area.
  const QByteArray erased = QByteArray("FF").repeated(256);
  const struct {
    const char* name;
    int format;
    QByteArray hex;
    const char* error;
  } cases[] = {
      {"wrong id", kMenu, "80000004" + image.mid(8), "Invalid Menu ID/Size"},
      {"empty", kMenu, QByteArray(), "Invalid Menu ID/Size"},
      {"no terminator", kMenu, "800000050A0B0C", "Invalid String"},
      {"offset not hex", kMenu, "800000050AFFFFFF00GG002C", "Invalid Offset"},
      {"offset past the end", kMenu, badOffset, "Invalid Offset"},
      {"cut short", kMenu, image.left(image.size() / 2), "Invalid Offset"},
      {"erased menu area", kMenu, erased, "Invalid Menu ID/Size"},
  };
  // In power user mode the box names the exact reason; otherwise it shows the general advice
  // checked last.
  tp.program->settings.powerUserMode = true;
  for (const auto& c : cases) {
    tp.ui.ExpectBox(QStringLiteral("Error retrieving checklists/datapanels"),
                    QStringLiteral("Error retrieving checklists/datapanels: ") + QLatin1String(c.error), MbAnswer::Ok);
    ChecklistTables tables;
    EXPECT_FALSE(ParseChecklistImage(*tp.program, tables, c.hex, c.format)) << c.name;
    // Each damaged image must raise exactly the one expected box.
    tp.ui.VerifyAllAnswered();
  }
  tp.program->settings.powerUserMode = false;
  tp.ui.ExpectBox(QStringLiteral("Error retrieving checklists/datapanels"),
                  QStringLiteral("Error retrieving checklists/datapanels.\r\n\r\nThey may be corrupted. Please try "
                                 "again,\r\nor create new checklists/datapanels."),
                  MbAnswer::Ok);
  ChecklistTables tables;
  EXPECT_FALSE(ParseChecklistImage(*tp.program, tables, badOffset, kMenu));
  // The directory was read before the bad offset, so all menu names are kept even though the parse
  // fails.
  EXPECT_EQ(tables.menuNames, good.menuNames);  // what was read before the error stays
}

// The five-list format has no damaged image: one that ends inside a list's
// name or length ends the lists there, the list reached keeping the name read
// so far and no text; the lists not reached stay as they were.
TEST_F(ChecklistImageTest, FiveListImageEndingEarlyEndsTheLists) {
  // An area of 0x30 or FF bytes yields a 64-space name for list 0.
  const QString spaces64(64, QLatin1Char(' '));
  const struct {
    const char* name;
    QByteArray hex;
    int listsRead;  // lists whose name and text the image sets
    QString names[2];
    QString texts[2];
  } cases[] = {
      {"empty", QByteArray(), 0, {}, {}},
      {"an area of end bytes", QByteArray("30").repeated(64), 1, {spaces64}, {QString()}},
      {"erased flash", QByteArray("FF").repeated(64), 1, {spaces64}, {QString()}},
      {"cut in the length", "0A0B9D00", 1, {QStringLiteral("AB")}, {QString()}},
      // List 0 "A" with the line "B" (0x0B, 0x9E, 0x02), then a name cut short.
      {"cut in the second name", "0A9D00030B9E020C0D", 2, {QStringLiteral("A"), QStringLiteral("CD")},
       {QStringLiteral("B\r\n"), QString()}},
  };
  for (const auto& c : cases) {
    // Each case starts from Tables(), so lists the image does not reach must keep those values.
    // Parsing succeeds in every case.
    ChecklistTables tables = Tables();
    EXPECT_TRUE(ParseChecklistImage(*tp.program, tables, c.hex, kFiveList)) << c.name;
    for (int p = 0; p < kChecklistPages; ++p) {
      const bool read = p < c.listsRead;
      EXPECT_EQ(tables.pageNames[0][p], read ? c.names[p] : Tables().pageNames[0][p]) << c.name << " list " << p;
      EXPECT_EQ(tables.pageTexts[0][p], read ? c.texts[p] : Tables().pageTexts[0][p]) << c.name << " list " << p;
    }
  }
}

TEST_F(ChecklistImageTest, ReadBackAreaWithEndBlocksParses) {
  ChecklistTables tables = Tables();
  for (int format : {kFiveList, kMenu}) {
    // The image is followed by 114 bytes of 0x30, the shape of an area read back after storing.
    // The menu format keeps the texts exactly; the five-list format gives FiveListPage.
    const QByteArray image = BuildChecklistImage(tables, format) + QByteArray("30").repeated(64 + 50);
    ChecklistTables back;
    EXPECT_TRUE(ParseChecklistImage(*tp.program, back, image, format)) << format;
    for (int p = 0; p < kChecklistPages; ++p)
      EXPECT_EQ(back.pageTexts[0][p], format == kMenu ? tables.pageTexts[0][p] : FiveListPage(p)) << format;
  }
}

// ---- the checklist area -------------------------------------------------------

ChipImages Chips(std::initializer_list<std::pair<int, SectionRecord>> sections) {
  // Marks each listed chip present and appends its sections in the given order. Section fields are
  // read by the area test as type, version, start block and block total.
  ChipImages chips;
  for (const auto& [chip, section] : sections) {
    chips[chip].present = true;
    chips[chip].sections << section;
  }
  return chips;
}

TEST_F(ChecklistImageTest, FindsTheOneChecklistArea) {
  ChecklistArea area;
  // The checklist section is the second on chip 1, which gives chip 1 and section index 1.
  ChipImages one = Chips({{0, {7, 1, 0, 4}}, {1, {12, 5, 0, 0}}, {1, {kChecklistSectionType, 1, 300, 20}}});
  ASSERT_TRUE(FindChecklistArea(*tp.program, one, area));
  EXPECT_EQ(area.chip, 1);
  EXPECT_EQ(area.sectionIndex, 1);
  EXPECT_EQ(area.version, 1);
  EXPECT_EQ(area.startBlock, 300);
  EXPECT_EQ(area.blockTotal, 20);

  tp.ui.ExpectBox(QStringLiteral("No checklist area!"),
                  QStringLiteral("This device does not contain an area reserved for checklists!"), MbAnswer::Ok);
  EXPECT_FALSE(FindChecklistArea(*tp.program, Chips({{0, {7, 1, 0, 4}}}), area));
  // Checklist sections on two chips are ambiguous: the box is a warning and no area is chosen.
  tp.ui.ExpectBox(QStringLiteral("Two checklist areas!"),
                  QStringLiteral("Warning: Device contains ambiguous information about where to store checklists"),
                  MbAnswer::Ok);
  EXPECT_FALSE(FindChecklistArea(
      *tp.program, Chips({{0, {kChecklistSectionType, 0, 10, 4}}, {2, {kChecklistSectionType, 1, 10, 4}}}), area));
}

TEST_F(ChecklistImageTest, StoringEndsTheImageWithABlockOfThirtiesWhenThereIsRoom) {
  const struct {
    int imageBytes;
    int blocksWritten;
    bool endBlock;
  } cases[] = {{0, 1, true}, {100, 3, true}, {3 * 64, 4, true}, {3 * 64 + 1, 4, false}, {4 * 64, 4, false}};
  for (const auto& c : cases) {
    ChipImages chips = Chips({{2, {kChecklistSectionType, 1, 10, 4}}});
    const ChecklistArea area{2, 0, 1, 10, 4};
    QByteArray image;
    // The values cycle through 0 to 250, so no run of image bytes looks like padding.
    for (int i = 0; i < c.imageBytes; ++i) image += char(i % 251);
    // StoreChecklistImage takes the image as hex text.
    ASSERT_TRUE(StoreChecklistImage(*tp.program, chips, area, BytesToHex(image))) << c.imageBytes;
    const auto& blocks = chips[2].blocks;
    int marked = 0;
    for (const CachedBlock& b : blocks) marked += b.marked;
    EXPECT_EQ(marked, c.blocksWritten) << c.imageBytes;
    EXPECT_TRUE(chips[2].sections[0].modified);
    QByteArray stored;
    // Cached blocks are indexed by absolute block number, so the area's blocks start at index 10.
    for (int b = 10; b < 10 + c.blocksWritten; ++b) stored += QByteArray(reinterpret_cast<const char*>(blocks[b].data.data()), 64);
    EXPECT_EQ(stored.left(c.imageBytes), image);
    EXPECT_EQ(stored.mid(c.imageBytes), QByteArray(stored.size() - c.imageBytes, '\x30'));
    // A whole end block exists only when at least 64 padding bytes follow the image.
    EXPECT_EQ(c.endBlock, stored.size() - c.imageBytes >= 64) << c.imageBytes;
  }
}

TEST_F(ChecklistImageTest, ImageLargerThanTheAreaIsRefused) {
  ChipImages chips = Chips({{0, {kChecklistSectionType, 1, 0, 2}}});
  tp.ui.ExpectBox(QStringLiteral("Checklists too large"),
                  QStringLiteral("Your checklists are too large. \r\nYour checklists would take up 129 bytes, but "
                                 "there are only 128 bytes available. \r\nPlease make your checklists smaller and try again."),
                  MbAnswer::Ok);
  // The 2 blocks hold 128 bytes. 258 hex characters are 129 bytes, so the image is refused before
  // any block is cached or the section is marked modified.
  EXPECT_FALSE(StoreChecklistImage(*tp.program, chips, {0, 0, 1, 0, 2}, QByteArray(2 * 129, 'A')));
  EXPECT_TRUE(chips[0].blocks.empty());
  EXPECT_FALSE(chips[0].sections[0].modified);
}

}  // namespace
}  // namespace orvane
