// The fleet: one line per instrument the service history knows (a product
// type and a serial number), with what it last reported and whether the
// catalogue offers it newer firmware.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

#include "history/ServiceRecord.h"

namespace orvane {

class Program;

struct FleetRow {
  QString product;
  int productType = 0;
  int serial = 0;
  QString version;  // the firmware it last reported; empty when none was read
  QString lastAction;
  QDateTime lastTime;
  QString lastResult;
  QString offered;      // the catalogue's firmware for it; empty when none
  bool newer = false;   // offered is newer than version

  bool operator==(const FleetRow&) const = default;
};

// The instruments of records (newest first, as the history reads), the most
// recently serviced first; records of no instrument (no serial number) are
// left out. offered gives the catalogue's firmware for a product type.
QVector<FleetRow> FleetOf(const QVector<ServiceRecord>& records, const std::function<QString(int)>& offered);

// What this program's catalogue offers for each product type.
std::function<QString(int)> CatalogueOffers(const Program& program);

// Orders firmware versions as "5.4.2.1" and "5.4.RC2.1" are written (A, B and
// RC come before the release of the same numbers); nothing when either is no
// such text.
std::optional<int> CompareFirmwareVersions(const QString& a, const QString& b);

QJsonObject FleetRowToJson(const FleetRow& row);

}  // namespace orvane
