/*
 * Lists the service history from the command line. HistoryOptions registers the options, and
 * HistoryCommand reads the history once, then takes the first of three paths that applies. With
 * --logbook it finds one record by its ID prefix and prints it or writes it as a PDF page. With
 * --fleet it prints one row per instrument. Otherwise it prints the records that match --serial,
 * --product and --since as a fixed-width table or as JSON. The filter is built and checked on
 * every path but applied only on the last.
 */
#include "cli/HistoryCommand.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "history/Fleet.h"
#include "history/ServiceHistory.h"
#include "platform/AtomicFile.h"
#ifdef ORVANE_HAS_PLOT
#include "plot/LogbookPdf.h"
#endif

namespace orvane::cli {

namespace {

// Pads to width and truncates at width (the third argument), so a long value never shifts the
// columns after it. Each width is one more than the widest value expected, which leaves a
// separating space, e.g. an 8-character ID in a 9-wide column.
QString Cell(const QString& text, int width) { return text.leftJustified(width, QLatin1Char(' '), true); }

void PrintTable(const QVector<orvane::ServiceRecord>& records) {
  Print(Cell(QStringLiteral("ID"), 9) + Cell(QStringLiteral("Time"), 17) + Cell(QStringLiteral("Product"), 14) +
        Cell(QStringLiteral("S/N"), 8) + Cell(QStringLiteral("Action"), 33) + Cell(QStringLiteral("Result"), 10) +
        QStringLiteral("Firmware"));
  for (const orvane::ServiceRecord& r : records) {
    QString firmware = r.versionBefore;
    // Shows the change only when there is one: before "2.1" and after "2.3" give "2.1 -> 2.3",
    // while an empty after, or one equal to before, gives "2.1".
    if (!r.versionAfter.isEmpty() && r.versionAfter != r.versionBefore) firmware += QStringLiteral(" -> ") + r.versionAfter;
    // Only the first 8 characters of the ID are shown; --logbook accepts such a prefix. A serial
    // of 0 or less prints as "-".
    Print(Cell(r.id.left(8), 9) + Cell(r.time.toString(QStringLiteral("yyyy-MM-dd HH:mm")), 17) + Cell(r.product, 14) +
          Cell(r.serial > 0 ? QString::number(r.serial) : QStringLiteral("-"), 8) + Cell(r.action, 33) +
          Cell(r.result, 10) + firmware);
  }
}

void PrintFleet(const QVector<orvane::FleetRow>& fleet) {
  Print(Cell(QStringLiteral("Product"), 14) + Cell(QStringLiteral("S/N"), 9) + Cell(QStringLiteral("Firmware"), 12) +
        Cell(QStringLiteral("Last action"), 33) + Cell(QStringLiteral("Date"), 11) + QStringLiteral("Newer firmware"));
  // An empty version prints as "-", and the offered firmware appears only when the row is marked
  // newer.
  for (const orvane::FleetRow& row : fleet)
    Print(Cell(row.product, 14) + Cell(QString::number(row.serial), 9) + Cell(row.version.isEmpty() ? QStringLiteral("-") : row.version, 12) +
          Cell(row.lastAction, 33) + Cell(row.lastTime.toString(QStringLiteral("yyyy-MM-dd")), 11) +
          (row.newer ? row.offered : QStringLiteral("-")));
}

}  // namespace

void HistoryOptions(QCommandLineParser& parser) {
  parser.addOption({QStringLiteral("serial"), QStringLiteral("Only this instrument's records (and those of the devices on its bus)."),
                    QStringLiteral("N")});
  AddProductOption(parser);
  parser.addOption({QStringLiteral("since"), QStringLiteral("Only records from this day on (YYYY-MM-DD)."),
                    QStringLiteral("DATE")});
  parser.addOption({QStringLiteral("json"), QStringLiteral("Print one JSON array of the records.")});
  parser.addOption({QStringLiteral("logbook"),
                    QStringLiteral("Print the logbook entry of the record with this ID (or the start of it)."),
                    QStringLiteral("ID")});
#ifdef ORVANE_HAS_PLOT
  parser.addOption({QStringLiteral("pdf"), QStringLiteral("With --logbook: write the entry as a printable page to FILE."),
                    QStringLiteral("FILE")});
#endif
  parser.addOption({QStringLiteral("fleet"),
                    QStringLiteral("One line per instrument: its firmware, last action and whether newer firmware is offered.")});
}

int HistoryCommand(Invocation& in) {
  // The command takes no positional arguments.
  if (!in.Positional(0)) return kExitUsage;
  orvane::HistoryFilter filter;
  // The minimum of 1 rejects an explicit 0 or a negative value, so the fallback 0 is produced only
  // when --serial is absent.
  const auto serial = in.Number(QStringLiteral("serial"), 1, INT_MAX, 0);
  if (!serial) return kExitUsage;
  filter.serial = *serial;
  if (in.Flag(QStringLiteral("product"))) {
    const auto type = in.Product();
    if (!type) return kExitUsage;
    filter.productType = *type;
  }
  if (in.Flag(QStringLiteral("since"))) {
    // A value that is not an ISO date yields an invalid QDate, which is reported with the text
    // given.
    filter.from = QDate::fromString(in.parser.value(QStringLiteral("since")), Qt::ISODate);
    if (!filter.from.isValid())
      return in.UsageError(QStringLiteral("--since ") + Quoted(in.parser.value(QStringLiteral("since"))) +
                           QStringLiteral(" is no date: give it as YYYY-MM-DD"));
  }
  const orvane::HistoryListing listing = orvane::ReadHistory(orvane::HistoryPlaceOf(in.program));
  // A notice is printed even when the read succeeded, and before the failure check, so it also
  // explains a failed read.
  if (!listing.notice.isEmpty()) Write(stderr, QStringLiteral("orvane-cli history: ") + listing.notice);
  if (!listing.ok) return kExitFailed;

  if (in.Flag(QStringLiteral("logbook"))) {
    const QString id = in.parser.value(QStringLiteral("logbook")).trimmed();
    QVector<const orvane::ServiceRecord*> found;
    for (const orvane::ServiceRecord& r : listing.records)
      if (!id.isEmpty() && r.id.startsWith(id, Qt::CaseInsensitive)) found.append(&r);
    // Exactly one match is required: a prefix shared by two records is refused instead of picking
    // the first.
    if (found.size() != 1) {
      Write(stderr, QStringLiteral("orvane-cli history: ") +
                        (found.isEmpty() ? QStringLiteral("no record has the ID ") : QStringLiteral("several records start with ")) +
                        Quoted(id));
      return kExitFailed;
    }
#ifdef ORVANE_HAS_PLOT
    // --pdf is looked at only here, so without --logbook it has no effect.
    if (in.Flag(QStringLiteral("pdf"))) {
      const QString out = in.parser.value(QStringLiteral("pdf"));
      QString error;
      // On failure the error text filled in by the writer is reported with the path, and nothing
      // is printed to stdout.
      if (!orvane::WriteFileAtomically(out, orvane::LogbookPdf(*found.first()), &error)) {
        Write(stderr, QStringLiteral("orvane-cli history: ") + out + QStringLiteral(": ") + error);
        return kExitFailed;
      }
      Print(QStringLiteral("Logbook entry written: ") + out);
      return kExitOk;
    }
#endif
    Print(orvane::LogbookEntry(*found.first()));
    return kExitOk;
  }

  if (in.Flag(QStringLiteral("fleet"))) {
    // Built from every record read, not from the filtered ones, with the offers of the program's
    // catalogue.
    const QVector<orvane::FleetRow> fleet = orvane::FleetOf(listing.records, orvane::CatalogueOffers(in.program));
    if (in.Flag(QStringLiteral("json"))) {
      QJsonArray array;
      for (const orvane::FleetRow& row : fleet) array.append(orvane::FleetRowToJson(row));
      // toJson ends with a line break; trimming it avoids a blank line, since Print adds its own.
      Print(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
    } else if (fleet.isEmpty()) {
      Print(QStringLiteral("No instruments in the service history."));
    } else {
      PrintFleet(fleet);
    }
    return kExitOk;
  }

  // The filter from --serial, --product and --since applies only here.
  QVector<orvane::ServiceRecord> shown;
  for (const orvane::ServiceRecord& r : listing.records)
    if (filter.Matches(r)) shown.append(r);
  if (in.Flag(QStringLiteral("json"))) {
    QJsonArray array;
    for (const orvane::ServiceRecord& r : shown) array.append(orvane::RecordToJson(r));
    Print(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
  } else if (shown.isEmpty()) {
    Print(QStringLiteral("No service records."));
  } else {
    PrintTable(shown);
  }
  return kExitOk;
}

}  // namespace orvane::cli
