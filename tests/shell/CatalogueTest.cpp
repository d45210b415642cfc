/*
 * Checks the product catalogue: names by type and servo code, which types have each property, the
 * rules every row of the product table keeps, and the two files the catalogue reads.
 * CatalogueFiles gives each file test a temporary folder that holds both the written files and any
 * firmware files they name. The product list tests trace what a read keeps when it stops at an
 * error. The firmware config tests trace how a section for one product is found, which lines are
 * skipped, and when the result falls back to unknown.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include <set>

#include "device/ChipImage.h"
#include "device/Products.h"
#include "link/BusAccess.h"
#include "shell/Catalogue.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

TEST(ProductName, NamesServosAndUnknownTypes) {
  EXPECT_EQ(ProductName(16), QStringLiteral("EFIS-R4"));
  EXPECT_EQ(ProductName(26), QStringLiteral("NX-EMS-2"));
  // Type 9 is named by its servo code: 0, 0x4000 and 0x8000 pick three models, and -1 gives the
  // plain "Servo".
  EXPECT_EQ(ProductName(9, 0), QStringLiteral("NX-S3"));
  EXPECT_EQ(ProductName(9, 0x4000), QStringLiteral("NX-S2"));
  EXPECT_EQ(ProductName(9, 0x8000), QStringLiteral("NX-S1"));
  EXPECT_EQ(ProductName(9, -1), QStringLiteral("Servo"));
  EXPECT_EQ(ProductName(0), kUnrecognizedProduct);
  EXPECT_EQ(ProductName(27), kUnrecognizedProduct);
  EXPECT_EQ(MakeProductListEntry(4).text, QStringLiteral("EFIS-R7 / Autopilot"));
  // A type the table does not know is listed under the same unrecognized text in the product list
  // as in ProductName.
  EXPECT_EQ(MakeProductListEntry(30).text, kUnrecognizedProduct);
}

// The product properties as the catalogue lists them, by type, asked of
// every type from 0 to 27, and the magnetometer's chips (4, reached through
// chip 2, on the EFIS family) and " / Autopilot" in the product list with
// them: each row of the product table gives what its type must.
TEST(ProductTable, GivesEveryPropertyToTheTypesListedForIt) {
  // Each property is asked of all 28 types, 0 to 27. A type listed for it must hold, and every
  // other type must not, so a property that starts to hold for an unlisted type fails the test as
  // well.
  const struct {
    const char* name;
    std::function<bool(int)> holds;
    std::set<int> types;
  } properties[] = {
      {"IsEfis", IsEfis, {1, 4, 7, 16, 18, 19}},
      {"IsQBXHost", IsQBXHost, {1, 4, 7, 12, 17, 20}},
      {"IsQBXDevice", IsQBXDevice, {9, 10, 11, 14, 15, 21, 22, 23, 25, 26}},
      {"IsEms", IsEms, {3, 6, 7}},
      {"HasChecklists", HasChecklists, {1, 3, 4, 6, 7, 16}},
      {"HasDataLogs", HasDataLogs, {1, 3, 4, 6, 7}},
      {"HasOemSettings", HasOemSettings, {1, 3, 4, 6, 7}},
      {"UsesSectionTypes9And30", UsesSectionTypes9And30, {1, 3, 4, 6, 7, 8, 9, 14, 16, 18, 19}},
      {"magnetometer on chip 4", [](int t) { return EdcChip(t) == 4; }, {1, 4, 7, 16, 18, 19}},
      {"magnetometer through chip 2", [](int t) { return EdcMasterChip(t) == 2; }, {1, 4, 7, 16, 18, 19}},
      {"no magnetometer", [](int t) { return EdcChip(t) == -1 && EdcMasterChip(t) == -1; },
       {0, 2, 3, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 17, 20, 21, 22, 23, 24, 25, 26, 27}},
      {"listed as autopilot",
       [](int t) { return MakeProductListEntry(t).text == ProductName(t) + QStringLiteral(" / Autopilot"); },
       {1, 4, 7}},
  };
  for (const auto& p : properties)
    for (int type = 0; type <= 27; ++type) EXPECT_EQ(p.holds(type), p.types.count(type) == 1) << p.name << ", type " << type;
}

// What a row added to the table must keep: types rising, so that names are
// listed in type order; names that tell products apart (the command line
// takes a product by its name); a bus device that is no bus host; and a
// magnetometer on two different chips of the seven where a product has one.
TEST(ProductTable, EveryRowKeepsTheRulesOfTheTable) {
  // Starting at 0 means the first row's type must be at least 1, and each later type must be
  // strictly greater than the one before.
  int previous = 0;
  for (const ProductRow& row : Products()) {
    SCOPED_TRACE(row.name);
    EXPECT_GT(row.type, previous);
    previous = row.type;
    // FindProduct must return this very row, which fails if an earlier row had the same type.
    EXPECT_EQ(FindProduct(row.type), &row);
    EXPECT_FALSE(row.Has(kBusDevice) && row.Has(kBusHost));
    const MagnetometerChips& m = row.magnetometer;
    // A magnetometer's chip and master chip are either both set or both absent.
    EXPECT_EQ(m.chip >= 0, m.masterChip >= 0);
    if (m.chip >= 0) {
      EXPECT_LT(m.chip, kMaxChips);
      EXPECT_LT(m.masterChip, kMaxChips);
      EXPECT_NE(m.chip, m.masterChip);
    }
  }
  const QStringList names = ProductNames();
  // Two equal names would shrink the set below the list's size.
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << names.join(u',').toStdString();
  EXPECT_EQ(names.size(), 29);  // 25 names by type, three servos by code and the servo without one
}

class CatalogueFiles : public ::testing::Test {
 protected:
  // The file goes into the test's temporary folder, and its path is returned for the reader under
  // test.
  QString Write(const char* name, const QByteArray& content) {
    const QString path = dir_.path() + QLatin1Char('/') + QLatin1String(name);
    test::WriteAll(path, content);
    return path;
  }
  QString Folder() const { return dir_.path() + QLatin1Char('/'); }
  QTemporaryDir dir_;
};

TEST_F(CatalogueFiles, ProductListKeepsWhatItReadBeforeAnError) {
  const struct {
    QByteArray content;
    QVector<int> types;
    bool error;
  } cases[] = {
      {"1\r\n3\r\n16\r\n9\r\n30\r\n", {16, 9, 30}, false},
      {"1\n0\n", {}, false},
      {"1\r\n3\r\n16\r\nnine\r\n4\r\n", {16}, true},
      {"1\r\n5\r\n1\r\n", {1}, true},
      {"x\r\n2\r\n1\r\n3\r\n", {16, 1, 4, 3}, true},  // before the count: the built-in list stays
  };
  for (const auto& c : cases) {
    QVector<ProductListEntry> list = BuiltInProductList();
    const QString error = LoadProductList(Write("product_id_list.ini", c.content), list);
    EXPECT_EQ(!error.isEmpty(), c.error) << c.content.toStdString();
    QVector<int> types;
    for (const auto& e : list) types << e.type;
    EXPECT_EQ(types, c.types) << c.content.toStdString();
  }
  QVector<ProductListEntry> list = BuiltInProductList();
  // A missing file is an error, and the built-in list of four is left as it was.
  EXPECT_FALSE(LoadProductList(Folder() + QStringLiteral("missing.ini"), list).isEmpty());
  EXPECT_EQ(list.size(), 4);
}

TEST_F(CatalogueFiles, FirmwareConfigFindsTheFirstSectionOfTheProduct) {
  // The firmware file on disk is named in capitals, while the config names it in lower case.
  test::WriteAll(Folder() + QStringLiteral("EFIS_6.efs"), "x");
  // Keys match without regard to case and values are turned to capitals; spaces around a key are
  // trimmed. Lines with no "=" or starting with "=", unknown keys, and "PRODUCT ID=abc" are passed
  // over. Only the first section for product 16 is read, so "9.9" from the second one is never
  // taken.
  const QString path = Write("firmware_config.ini",
                             " file version = 3 \r\n"
                             "PROGRAM DISPLAY VERSION=v2.1 beta\r\n"
                             "a remark without an equals sign\r\n"
                             "=starts with equals\r\n"
                             "PRODUCT ID=abc\r\n"
                             "PRODUCT ID=16\r\n"
                             "PREQUISITE FILE=first.efs\r\n"      // no major yet: not counted
                             "PREQUISITE FILE=efis_5.efs\r\n"     // overwrites it
                             "PREQUISITE MAJOR VERSION=5\r\n"
                             "PREQUISITE MAJOR VERSION=4\r\n"
                             "PREQUISITE FILE=efis_4.efs\r\n"
                             "unknown key=1\r\n"
                             "new firmware display version=6.2.rc1\r\n"
                             "NEW FIRMWARE FILE=efis_6.efs\r\n"
                             "PRODUCT ID=16\r\n"
                             "NEW FIRMWARE DISPLAY VERSION=9.9\r\n");
  FirmwareConfig config;
  EXPECT_TRUE(ReadFirmwareConfig(path, Folder(), 16, config));
  EXPECT_EQ(config.programDisplayVersion, QStringLiteral("V2.1 BETA"));
  EXPECT_EQ(config.newFirmwareDisplayVersion, QStringLiteral("6.2.RC1"));
  EXPECT_EQ(config.newFirmwareFile, Folder() + QStringLiteral("EFIS_6.efs")) << "found without regard to case";
  ASSERT_EQ(config.prerequisiteCount, 2);
  EXPECT_EQ(config.prerequisiteMajor[0], 5);
  // EFIS_5.EFS is not on disk, yet the path is still the folder plus the name in capitals.
  EXPECT_EQ(config.prerequisiteFile[0], Folder() + QStringLiteral("EFIS_5.EFS"));
  EXPECT_EQ(config.prerequisiteMajor[1], 4);

  // Product 3 has no section, so both new-firmware fields fall back to unknown, even over the
  // values an earlier read left in the same config.
  EXPECT_FALSE(ReadFirmwareConfig(path, Folder(), 3, config));
  EXPECT_EQ(config.newFirmwareDisplayVersion, kUnknownFirmware);
  EXPECT_EQ(config.newFirmwareFile, kUnknownFirmware);
}

TEST_F(CatalogueFiles, FirmwareConfigFailuresGiveUnknown) {
  QByteArray seven = "FILE VERSION=3\nPROGRAM DISPLAY VERSION=1\nPRODUCT ID=1\nNEW FIRMWARE DISPLAY VERSION=2\n";
  // Six prerequisites, each a major version with its file, are the most that read: the seventh
  // major version added below makes the read fail.
  for (int i = 1; i <= 6; ++i) seven += "PREQUISITE MAJOR VERSION=" + QByteArray::number(i) + "\nPREQUISITE FILE=p.efs\n";
  const QByteArray six = seven;
  seven += "PREQUISITE MAJOR VERSION=7\n";
  const struct {
    QByteArray content;
    bool found;
    const char* displayVersion;
  } cases[] = {
      {six, true, "1"},
      {six + "PRODUCT ID=2\nPREQUISITE MAJOR VERSION=1\n", true, "1"},
      {seven, false, "1"},
      {"FILE VERSION=2\nPROGRAM DISPLAY VERSION=1\nPRODUCT ID=1\n", false, ""},
      {"FILE VERSION=3\nPRODUCT ID=1\n", false, ""},
      {"FILE VERSION=3\nPROGRAM DISPLAY VERSION=1\nPRODUCT ID=1\nPREQUISITE MAJOR VERSION=x\n", false, "1"},
  };
  for (const auto& c : cases) {
    FirmwareConfig config;
    EXPECT_EQ(ReadFirmwareConfig(Write("firmware_config.ini", c.content), Folder(), 1, config), c.found)
        << c.content.toStdString();
    if (!c.found) {
      EXPECT_EQ(config.newFirmwareDisplayVersion, kUnknownFirmware);
    }
    EXPECT_EQ(config.programDisplayVersion, QString::fromLatin1(c.displayVersion));
  }
  FirmwareConfig config;
  EXPECT_FALSE(ReadFirmwareConfig(Folder() + QStringLiteral("missing.ini"), Folder(), 1, config));
}

TEST_F(CatalogueFiles, ASectionWithoutDisplayVersionKeepsThePreviousOne) {
  const QString path = Write("firmware_config.ini",
                             "FILE VERSION=3\nPROGRAM DISPLAY VERSION=1\nPRODUCT ID=1\nNEW FIRMWARE DISPLAY VERSION=7.0\n"
                             "PRODUCT ID=2\nNEW FIRMWARE FILE=two.efs\n");
  FirmwareConfig config;
  ASSERT_TRUE(ReadFirmwareConfig(path, Folder(), 1, config));
  ASSERT_TRUE(ReadFirmwareConfig(path, Folder(), 2, config));
  // Product 2's section names no display version, so the "7.0" left by reading product 1 into the
  // same config stays.
  EXPECT_EQ(config.newFirmwareDisplayVersion, QStringLiteral("7.0"));
}

}  // namespace
}  // namespace orvane
