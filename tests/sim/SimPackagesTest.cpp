// Upgrade packages written from the presets: they pass the program's package
// check for their product, carry the firmware of the version asked for and
// nothing that belongs to one unit; and the demo catalogue staged beside the
// binaries holds every package its firmware_config.ini names.
#include <gtest/gtest.h>

#include <QDir>
#include <set>

#include "shell/Catalogue.h"
#include "sim/Packages.h"
#include "sim/Presets.h"
#include "support/TestProgram.h"
#include "transfer/VerifyPackage.h"

namespace orvane::sim::test {
namespace {

TEST(SimFirmwareVersion, ReadsWhatItWritesAndRefusesWhatNoEntryHolds) {
  for (const FirmwareVersion& v : {FirmwareVersion{6, 2, 0, 0, 3}, FirmwareVersion{5, 4, -1, 2, 1},
                                   FirmwareVersion{1, 0, -3, 63, 255}}) {
    const std::optional<FirmwareVersion> read = ParseFirmwareVersion(v.Text());
    ASSERT_TRUE(read) << v.Text().toStdString();
    EXPECT_EQ(read->Text(), v.Text());
  }
  for (const char* text : {"6.2.0", "6.2.0.3.1", "6.2.64.0", "6.2.X1.0", "256.0.0.0", " 6.2.0.3", ""})
    EXPECT_FALSE(ParseFirmwareVersion(QString::fromLatin1(text))) << text;
}

struct UpgradeCase {
  const char* preset;
  FirmwareVersion version;
  int product;
  std::set<int> types;
};

void PrintTo(const UpgradeCase& c, std::ostream* os) { *os << c.preset << ' ' << c.version.Text().toStdString(); }

class SimUpgradePackage : public ::testing::TestWithParam<UpgradeCase> {};

TEST_P(SimUpgradePackage, VerifiesForItsProductAndCarriesOnlyTheFirmware) {
  const UpgradeCase& c = GetParam();
  const std::optional<InstrumentModel> instrument = BuildPreset(QString::fromLatin1(c.preset), c.version);
  ASSERT_TRUE(instrument);
  const std::vector<PackageRecord> records = FirmwareUpdateRecords(*instrument);
  std::set<int> types;
  for (const PackageRecord& r : records) {
    types.insert(r.sectionId);
    // Sections replace only older ones; version entries are always taken.
    EXPECT_EQ(r.overwriteExisting, r.marker == 'N' ? QStringLiteral("TRUE") : QStringLiteral("ON_VS_CHANGE"))
        << r.sectionId;
  }
  EXPECT_EQ(types, c.types);

  // The firmware code is that of the version asked for, not the preset's own.
  const std::optional<InstrumentModel> own = BuildPreset(QString::fromLatin1(c.preset));
  const auto code = [](const std::vector<PackageRecord>& rs) {
    return std::find_if(rs.begin(), rs.end(), [](const PackageRecord& r) { return r.sectionId == 1; })->hexLines;
  };
  EXPECT_NE(code(records), code(InstrumentRecords(*own)));

  orvane::test::TestProgram tp;
  const QByteArray content = PackageOf(instrument->productType, kTypeUpgrade, records).Content();
  VerifyPackageRequest request;
  request.fileName = QStringLiteral("upgrade.efs");
  request.expectedProductType = c.product;
  const PackageCheck check = VerifyPackageContent(*tp.program, request, content);
  EXPECT_FALSE(check.error) << check.errorText.toStdString();
  EXPECT_EQ(check.productId, c.product);
  EXPECT_EQ(check.typeLine, kTypeUpgrade);
  EXPECT_EQ(check.serialNumber, 0) << "no unit identity";
  EXPECT_TRUE(check.versionRecordSeen);
  EXPECT_EQ(FormatVersion(check.packageVersion), c.version.Text());
}

// Firmware code 1-5, fonts 8, version 12, graphics 16, loaders 19-23, terrain
// index 29, magnetometer version 34, bus configuration 40.
INSTANTIATE_TEST_SUITE_P(
    Presets, SimUpgradePackage,
    ::testing::Values(UpgradeCase{"efis-r4", {6, 2, 0, 0, 3}, 16, {1, 2, 3, 4, 5, 8, 12, 16, 19, 20, 21, 22, 23, 34}},
                      UpgradeCase{"efis-r4a", {6, 2, -1, 1, 0}, 1, {1, 2, 3, 4, 5, 8, 12, 16, 19, 20, 21, 22, 23, 34, 40}},
                      UpgradeCase{"ems-r4", {3, 1, 0, 0, 2}, 3, {1, 2, 8, 12, 16, 19, 20}},
                      UpgradeCase{"servo", {2, 4, 0, 0, 0}, 9, {1, 12, 19}},
                      UpgradeCase{"nx-adahrs-1", {1, 8, 0, 0, 1}, 10, {1, 2, 12, 19, 29}}),
    [](const ::testing::TestParamInfo<UpgradeCase>& info) {
      return QString::fromLatin1(info.param.preset).remove(QLatin1Char('-')).toStdString();
    });

// What a fresh installation offers: for every product of the list, the new
// firmware and each prerequisite exist and verify, at the versions named.
TEST(SimDemoCatalogue, EveryNamedPackageIsThereAndVerifies) {
  const QString folder = QStringLiteral(ORVANE_STAGED_FIRMWARE "/");
  QVector<ProductListEntry> products;
  ASSERT_EQ(LoadProductList(folder + QStringLiteral("product_id_list.ini"), products), QString());
  orvane::test::TestProgram tp;
  int packages = 0;
  for (const ProductListEntry& product : products) {
    FirmwareConfig config;
    if (!ReadFirmwareConfig(folder + QStringLiteral("firmware_config.ini"), folder, product.type, config)) continue;
    SCOPED_TRACE(product.text.toStdString());
    std::vector<std::pair<QString, QString>> files = {{config.newFirmwareFile, config.newFirmwareDisplayVersion}};
    for (int i = 0; i < config.prerequisiteCount; ++i)
      files.push_back({config.prerequisiteFile[size_t(i)], QString::number(config.prerequisiteMajor[size_t(i)]) + "."});
    for (const auto& [file, version] : files) {
      VerifyPackageRequest request;
      request.fileName = file;
      request.expectedProductType = product.type;
      const PackageCheck check = VerifyPackage(*tp.program, request);
      EXPECT_FALSE(check.error) << file.toStdString() << ": " << check.errorText.toStdString();
      EXPECT_TRUE(FormatVersion(check.packageVersion).startsWith(version)) << file.toStdString();
      ++packages;
    }
  }
  EXPECT_EQ(packages, 6);
}

}  // namespace
}  // namespace orvane::sim::test
