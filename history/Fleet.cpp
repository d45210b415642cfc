/*
 * Turns service records into one row per instrument, keyed by product type and serial. The first
 * record met for an instrument gives its last action, time and result, and the first record with a
 * version gives its firmware version. CatalogueOffers gives a cached lookup of the firmware
 * offered per product type. A row is marked newer when that offer sorts above its version under
 * CompareFirmwareVersions.
 */
#include "history/Fleet.h"

#include <QMap>
#include <QRegularExpression>
#include <map>

#include "shell/Catalogue.h"
#include "shell/Program.h"

namespace orvane {

namespace {

// One part of a version as it sorts: the release kind (A -3, B -2, RC -1,
// a release 0), then its number.
std::optional<std::pair<int, int>> VersionPart(const QString& text) {
  // Matches a number with an optional A, B or RC before it: "RC2" gives (-1, 2), "10" gives (0,
  // 10), and "B" alone or "2a" gives nothing.
  static const QRegularExpression part(QStringLiteral("^(A|B|RC)?(\\d+)$"));
  const QRegularExpressionMatch m = part.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QString kind = m.captured(1);
  const int rank = kind.isEmpty() ? 0 : kind == QLatin1String("A") ? -3 : kind == QLatin1String("B") ? -2 : -1;
  return std::make_pair(rank, m.captured(2).toInt());
}

}  // namespace

std::optional<int> CompareFirmwareVersions(const QString& a, const QString& b) {
  const QStringList left = a.split(QLatin1Char('.'));
  const QStringList right = b.split(QLatin1Char('.'));
  // Versions with different numbers of parts, such as "1.2" against "1.2.0", are not compared.
  if (left.size() != right.size()) return std::nullopt;
  int order = 0;
  for (int i = 0; i < left.size(); ++i) {
    const auto l = VersionPart(left[i]);
    const auto r = VersionPart(right[i]);
    if (!l || !r) return std::nullopt;
    // The first differing part decides, but later parts are still checked for form: "1.B3" against
    // "1.2" gives -1, a beta below the release.
    if (order == 0 && *l != *r) order = *l < *r ? -1 : 1;
  }
  return order;
}

QVector<FleetRow> FleetOf(const QVector<ServiceRecord>& records, const std::function<QString(int)>& offered) {
  QVector<FleetRow> rows;
  std::map<std::pair<int, int>, qsizetype> index;
  for (const ServiceRecord& r : records) {
    // Records without a positive serial name no instrument and are left out.
    if (r.serial <= 0) continue;
    const auto [it, first] = index.try_emplace({r.productType, r.serial}, rows.size());
    if (first) {
      FleetRow row;
      row.product = r.product;
      row.productType = r.productType;
      row.serial = r.serial;
      row.lastAction = r.action;
      row.lastTime = r.time;
      row.lastResult = r.result;
      rows.append(row);
    }
    FleetRow& row = rows[it->second];
    // The newest record that read a version tells what the instrument holds.
    if (row.version.isEmpty()) row.version = !r.versionAfter.isEmpty() ? r.versionAfter : r.versionBefore;
  }
  for (FleetRow& row : rows) {
    row.offered = offered(row.productType);
    // An offer or version that cannot be compared counts as not newer.
    row.newer = !row.version.isEmpty() && CompareFirmwareVersions(row.offered, row.version).value_or(0) > 0;
  }
  return rows;
}

std::function<QString(int)> CatalogueOffers(const Program& program) {
  const QString folder = program.programFolder + QStringLiteral("firmware/");
  // Shared so that every copy of the lookup uses one cache; each type's config is read once, and a
  // miss is kept as empty.
  auto known = std::make_shared<QMap<int, QString>>();
  return [folder, known](int type) {
    if (!known->contains(type)) {
      FirmwareConfig config;
      const bool found = ReadFirmwareConfig(folder + QStringLiteral("firmware_config.ini"), folder, type, config);
      (*known)[type] = found && config.newFirmwareDisplayVersion != kUnknownFirmware ? config.newFirmwareDisplayVersion : QString();
    }
    return known->value(type);
  };
}

QJsonObject FleetRowToJson(const FleetRow& row) {
  QJsonObject o;
  o[QStringLiteral("product")] = row.product;
  o[QStringLiteral("productType")] = row.productType;
  o[QStringLiteral("serial")] = row.serial;
  o[QStringLiteral("version")] = row.version;
  o[QStringLiteral("lastAction")] = row.lastAction;
  o[QStringLiteral("lastTime")] = RecordTimeText(row.lastTime);
  o[QStringLiteral("lastResult")] = row.lastResult;
  o[QStringLiteral("offered")] = row.offered;
  o[QStringLiteral("newerFirmware")] = row.newer;
  return o;
}

}  // namespace orvane
