/*
 * Converts service records to and from JSON, to one line of logbook text, and to CSV for a
 * spreadsheet. RecordToJson and RecordFromJson use the same keys and the same time text from
 * RecordTimeText, so a record written by one reads back through the other. RecordFromJson rejects
 * any object without an id and a valid time, which is how cut lines of the fallback file are
 * skipped. LogbookEntry and RecordsCsv both pass the message through OneLine, so a message
 * spanning several lines is flattened.
 */
#include "history/ServiceRecord.h"

#include <QFileInfo>
#include <QJsonArray>

namespace orvane {

namespace {

// A message shown in a box may span lines; a logbook line does not.
QString OneLine(const QString& text) { return text.simplified(); }

}  // namespace

// For a time carrying an offset, the text ends like "14:03:07.250+02:00", and fromString below
// reads that same form back.
QString RecordTimeText(const QDateTime& time) { return time.toString(Qt::ISODateWithMs); }

QJsonObject RecordToJson(const ServiceRecord& r) {
  QJsonObject o;
  o[QStringLiteral("id")] = r.id;
  o[QStringLiteral("time")] = RecordTimeText(r.time);
  o[QStringLiteral("workstation")] = r.workstation;
  o[QStringLiteral("user")] = r.user;
  o[QStringLiteral("action")] = r.action;
  o[QStringLiteral("product")] = r.product;
  o[QStringLiteral("productType")] = r.productType;
  o[QStringLiteral("serial")] = r.serial;
  o[QStringLiteral("hostSerial")] = r.hostSerial;
  o[QStringLiteral("versionBefore")] = r.versionBefore;
  o[QStringLiteral("versionAfter")] = r.versionAfter;
  o[QStringLiteral("package")] = r.package;
  o[QStringLiteral("packageSha256")] = r.packageSha256;
  o[QStringLiteral("files")] = QJsonArray::fromStringList(r.files);
  o[QStringLiteral("result")] = r.result;
  o[QStringLiteral("message")] = r.message;
  o[QStringLiteral("program")] = r.program;
  return o;
}

bool RecordFromJson(const QJsonObject& o, ServiceRecord& r) {
  r.id = o.value(QStringLiteral("id")).toString();
  r.time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
  // Only id and time are required; every other field becomes empty or 0 when missing or of the
  // wrong type.
  if (r.id.isEmpty() || !r.time.isValid()) return false;
  r.workstation = o.value(QStringLiteral("workstation")).toString();
  r.user = o.value(QStringLiteral("user")).toString();
  r.action = o.value(QStringLiteral("action")).toString();
  r.product = o.value(QStringLiteral("product")).toString();
  r.productType = o.value(QStringLiteral("productType")).toInt();
  r.serial = o.value(QStringLiteral("serial")).toInt();
  r.hostSerial = o.value(QStringLiteral("hostSerial")).toInt();
  r.versionBefore = o.value(QStringLiteral("versionBefore")).toString();
  r.versionAfter = o.value(QStringLiteral("versionAfter")).toString();
  r.package = o.value(QStringLiteral("package")).toString();
  r.packageSha256 = o.value(QStringLiteral("packageSha256")).toString();
  // Cleared because the caller may pass a record still filled from an earlier line; every other
  // field is assigned outright.
  r.files.clear();
  for (const QJsonValue& file : o.value(QStringLiteral("files")).toArray()) r.files.append(file.toString());
  r.result = o.value(QStringLiteral("result")).toString();
  r.message = o.value(QStringLiteral("message")).toString();
  r.program = o.value(QStringLiteral("program")).toString();
  return true;
}

QString LogbookEntry(const ServiceRecord& r) {
  QString text = r.time.date().toString(Qt::ISODate) + QLatin1Char(' ') + r.product + QStringLiteral(" S/N ") +
                 (r.serial > 0 ? QString::number(r.serial) : QStringLiteral("unknown"));
  if (r.hostSerial > 0) text += QStringLiteral(" (on the bus of S/N ") + QString::number(r.hostSerial) + QLatin1Char(')');
  text += QStringLiteral(": ");
  // An update is named only when both versions are known and differ. Otherwise the action name is
  // used, and a known earlier version is added as the firmware found. Example: 5.4 before and
  // after gives the action and ", firmware 5.4".
  const bool updated = !r.versionBefore.isEmpty() && !r.versionAfter.isEmpty() && r.versionBefore != r.versionAfter;
  if (updated)
    text += QStringLiteral("firmware updated from ") + r.versionBefore + QStringLiteral(" to ") + r.versionAfter;
  else
    text += r.action;
  if (!r.package.isEmpty())
    text += QStringLiteral(" with ") + QFileInfo(r.package).fileName() + QStringLiteral(" (SHA-256 ") + r.packageSha256 +
            QLatin1Char(')');
  if (!updated && !r.versionBefore.isEmpty()) text += QStringLiteral(", firmware ") + r.versionBefore;
  if (!r.files.isEmpty()) {
    QStringList names;
    for (const QString& file : r.files) names.append(QFileInfo(file).fileName());
    text += QStringLiteral(", files written: ") + names.join(QStringLiteral(", "));
  }
  text += QStringLiteral(". Result: ") + r.result;
  // The message is added for every result except succeeded.
  if (r.result != kResultSucceeded && !r.message.isEmpty()) text += QStringLiteral(" (") + OneLine(r.message) + QLatin1Char(')');
  text += QStringLiteral(". ") + r.program + QStringLiteral(" on ") + r.workstation + QStringLiteral(" by user ") + r.user +
          QLatin1Char('.');
  return text;
}

QByteArray RecordsCsv(const QVector<ServiceRecord>& records) {
  auto line = [](const QStringList& cells) {
    QStringList quoted;
    for (const QString& cell : cells) {
      // A spreadsheet runs a cell that begins like a formula; the apostrophe
      // makes it text, as it would when typed.
      const bool formula = !cell.isEmpty() && QStringLiteral("=+-@\t\r").contains(cell.front());
      // Every cell is quoted and inner quotes are doubled. For example =SUM(A1) becomes
      // "'=SUM(A1)", and a"b becomes "a""b".
      quoted.append(QLatin1Char('"') + (formula ? QStringLiteral("'") : QString()) +
                    QString(cell).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'));
    }
    // Each line, the last one included, ends with CR LF.
    return quoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
  };
  QByteArray csv = line({QStringLiteral("Time"), QStringLiteral("Workstation"), QStringLiteral("User"), QStringLiteral("Action"),
                         QStringLiteral("Product"), QStringLiteral("Product type"), QStringLiteral("Serial"),
                         QStringLiteral("Host serial"), QStringLiteral("Firmware before"), QStringLiteral("Firmware after"),
                         QStringLiteral("Package"), QStringLiteral("Package SHA-256"), QStringLiteral("Files"),
                         QStringLiteral("Result"), QStringLiteral("Message"), QStringLiteral("ID")});
  // Zero or negative numbers leave the cell empty rather than writing 0.
  auto number = [](int n) { return n > 0 ? QString::number(n) : QString(); };
  for (const ServiceRecord& r : records)
    csv += line({RecordTimeText(r.time), r.workstation, r.user, r.action, r.product, number(r.productType), number(r.serial),
                 number(r.hostSerial), r.versionBefore, r.versionAfter, r.package, r.packageSha256,
                 r.files.join(QStringLiteral("; ")), r.result, OneLine(r.message), r.id});
  return csv;
}

}  // namespace orvane
