// The fleet worked out by hand from five records of three instruments and one
// of none: the newest record with a version tells what an instrument holds,
// the newest of all its last action, and the catalogue's firmware is newer or
// not as versions order.
#include <gtest/gtest.h>

#include "history/Fleet.h"
#include "support/NamedCase.h"

namespace orvane {
namespace {

using test::CaseName;
using test::NamedCase;

// Builds a record from the given fields, with the time parsed as ISO 8601; the id and any other
// fields keep their defaults.
ServiceRecord At(const char* when, const char* product, int type, int serial, const char* action, const char* before,
                 const char* after, const QString& result = kResultSucceeded) {
  ServiceRecord r;
  r.time = QDateTime::fromString(QString::fromLatin1(when), Qt::ISODate);
  r.product = QString::fromLatin1(product);
  r.productType = type;
  r.serial = serial;
  r.action = QString::fromLatin1(action);
  r.versionBefore = QString::fromLatin1(before);
  r.versionAfter = QString::fromLatin1(after);
  r.result = result;
  return r;
}

// Six records become three rows. The serial-0 record yields none, and the rows are ordered by
// newest last action: 30457, then 4660, then 30456.
TEST(FleetTest, OneRowPerInstrumentWorkedOutByHand) {
  // Newest first, as the history reads.
  const QVector<ServiceRecord> records = {
      At("2026-12-13T16:00:00+01:00", "EFIS-R4", 16, 0, "Detect Firmware Version", "", "", kResultFailed),
      At("2026-12-13T15:00:00+01:00", "EMS-R4", 3, 30457, "Detect Firmware Version", "3.0.0.7", ""),
      At("2026-12-12T10:00:00+01:00", "EFIS-R4", 16, 4660, "Create Firmware Backup", "", "", kResultFailed),
      At("2026-12-11T14:05:09+01:00", "EFIS-R4", 16, 4660, "Upgrade to Firmware", "5.4.0.12", "6.2.0.3"),
      At("2026-12-10T09:00:00+01:00", "EFIS-R4", 16, 4660, "Detect Firmware Version", "5.4.0.12", ""),
      At("2026-12-09T09:00:00+01:00", "EMS-R4", 3, 30456, "Detect Firmware Version", "3.1.0.2", ""),
  };
  const auto offered = [](int type) { return type == 16 ? QStringLiteral("6.2.0.3") : QStringLiteral("3.1.0.2"); };
  auto row = [](const char* product, int type, int serial, const char* version, const char* action, const char* when,
                const QString& result, const char* offer, bool newer) {
    FleetRow r;
    r.product = QString::fromLatin1(product);
    r.productType = type;
    r.serial = serial;
    r.version = QString::fromLatin1(version);
    r.lastAction = QString::fromLatin1(action);
    r.lastTime = QDateTime::fromString(QString::fromLatin1(when), Qt::ISODate);
    r.lastResult = result;
    r.offered = QString::fromLatin1(offer);
    r.newer = newer;
    return r;
  };
  const QVector<FleetRow> expected = {
      row("EMS-R4", 3, 30457, "3.0.0.7", "Detect Firmware Version", "2026-12-13T15:00:00+01:00", kResultSucceeded, "3.1.0.2", true),
      // The failed backup read no version: the update's tells.
      row("EFIS-R4", 16, 4660, "6.2.0.3", "Create Firmware Backup", "2026-12-12T10:00:00+01:00", kResultFailed, "6.2.0.3", false),
      row("EMS-R4", 3, 30456, "3.1.0.2", "Detect Firmware Version", "2026-12-09T09:00:00+01:00", kResultSucceeded, "3.1.0.2", false),
  };
  EXPECT_EQ(FleetOf(records, offered), expected);
}

// order is the sign of a compared with b: 1 when a is newer, 0 when equal, -1 when older, and
// nullopt when either is not a version.
struct VersionCase : NamedCase {
  const char* a;
  const char* b;
  std::optional<int> order;
};

class VersionOrderTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionOrderTest, OrdersAsReleasesCome) {
  const VersionCase& c = GetParam();
  EXPECT_EQ(CompareFirmwareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order);
}

// Parts compare as numbers, so build 9 comes before build 12. A release candidate comes before the
// plain release, B sorts after A, and a text such as "(unknown)" has no order.
INSTANTIATE_TEST_SUITE_P(Versions, VersionOrderTest,
                         ::testing::Values(VersionCase{"NewerMajor", "6.2.0.3", "5.4.0.12", 1},
                                           VersionCase{"Same", "5.4.0.12", "5.4.0.12", 0},
                                           VersionCase{"BuildCountsAsANumber", "5.4.0.9", "5.4.0.12", -1},
                                           VersionCase{"ReleaseCandidateBeforeTheRelease", "5.4.RC2.1", "5.4.0.1", -1},
                                           VersionCase{"BetaAfterAlpha", "5.4.B1.0", "5.4.A3.0", 1},
                                           VersionCase{"NoVersion", "(unknown)", "5.4.0.1", std::nullopt}),
                         CaseName());

}  // namespace
}  // namespace orvane
