/*
 * Turns a service record into a one-page PDF logbook entry held in memory, and proposes a file
 * name for it. LogbookPdf first builds an HTML table from the record through the small escaping
 * helpers. It then lays that HTML out with a QTextDocument and paints it through a QPdfWriter into
 * a QBuffer, whose bytes it returns.
 */
#include "plot/LogbookPdf.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

namespace orvane {

namespace {

// Every record value goes through here, so characters such as < and & in a product name or message
// show as text rather than as markup.
QString Cell(const QString& text) { return text.toHtmlEscaped(); }

// A table row with the label in bold in a 30% wide left column and the value beside it, both
// escaped.
QString Row(const QString& label, const QString& value) {
  return QStringLiteral("<tr><td width=\"30%\"><b>") + Cell(label) + QStringLiteral("</b></td><td>") + Cell(value) +
         QStringLiteral("</td></tr>");
}

// A checksum in two halves, one a line: a reader compares it in pieces, and a
// line broken anywhere would hide where.
QString Halves(const QString& checksum) {
  // Rounding up puts the odd character in the first half: 64 hex digits split 32 and 32, five
  // characters split 3 and 2.
  const qsizetype half = (checksum.size() + 1) / 2;
  return Cell(checksum.left(half)) + QStringLiteral("<br/>") + Cell(checksum.mid(half));
}

// Shows a dash for empty values, so a missing firmware version or package still fills its row.
QString Orblank(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

}  // namespace

QString LogbookPdfName(const ServiceRecord& r) {
  // Spaces in the product name become underscores, and the date is the record's date in ISO form
  // (yyyy-MM-dd).
  return QStringLiteral("logbook_%1_sn%2_%3.pdf")
      .arg(QString(r.product).replace(QLatin1Char(' '), QLatin1Char('_')))
      .arg(r.serial)
      .arg(r.time.date().toString(Qt::ISODate));
}

QByteArray LogbookPdf(const ServiceRecord& r) {
  // A serial of zero or below prints as "unknown" instead of a number.
  QString serial = r.serial > 0 ? QString::number(r.serial) : QStringLiteral("unknown");
  if (r.hostSerial > 0) serial += QStringLiteral(" (on the bus of S/N ") + QString::number(r.hostSerial) + QLatin1Char(')');
  QStringList files;
  // Only base names are listed, so the row holds no folder paths.
  for (const QString& file : r.files) files.append(QFileInfo(file).fileName());
  QString result = r.result;
  // The message is added only to results other than success; simplified() folds line breaks and
  // runs of spaces into single spaces so it fits in one cell.
  if (r.result != kResultSucceeded && !r.message.isEmpty()) result += QStringLiteral(" (") + r.message.simplified() + QLatin1Char(')');

  QString html = QStringLiteral("<h2>Maintenance record: avionics instrument</h2><table cellpadding=\"4\" width=\"100%\">");
  html += Row(QStringLiteral("Instrument"), r.product);
  html += Row(QStringLiteral("Serial number"), serial);
  html += Row(QStringLiteral("Work done"), r.action);
  html += Row(QStringLiteral("Result"), result);
  html += Row(QStringLiteral("Firmware before"), Orblank(r.versionBefore));
  html += Row(QStringLiteral("Firmware after"), Orblank(r.versionAfter));
  html += Row(QStringLiteral("Package"), Orblank(QFileInfo(r.package).fileName()));
  // Built by hand instead of through Row, because Row would escape the line break that Halves puts
  // between the halves.
  html += QStringLiteral("<tr><td width=\"30%\"><b>Package SHA-256</b></td><td>") +
          (r.packageSha256.isEmpty() ? QStringLiteral("-") : Halves(r.packageSha256)) + QStringLiteral("</td></tr>");
  if (!files.isEmpty()) html += Row(QStringLiteral("Files written"), files.join(QStringLiteral(", ")));
  html += Row(QStringLiteral("Date and time"), r.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t")));
  html += Row(QStringLiteral("Workstation"), r.workstation);
  html += Row(QStringLiteral("Recorded by"), r.user + QStringLiteral(", ") + r.program);
  html += Row(QStringLiteral("Record"), r.id);
  html += QStringLiteral("</table><p>") + Cell(LogbookEntry(r)) + QStringLiteral("</p><br/><table cellpadding=\"14\" width=\"100%\">");
  // Four blank rows whose right cell has only a bottom border, giving lines to fill in by hand.
  for (const QString& line : {QStringLiteral("Technician's name"), QStringLiteral("Certificate number"), QStringLiteral("Signature"),
                              QStringLiteral("Date")})
    html += QStringLiteral("<tr><td width=\"30%\">") + Cell(line) +
            QStringLiteral(":</td><td style=\"border-bottom: 1px solid black\">&nbsp;</td></tr>");
  html += QStringLiteral("</table>");

  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                     QPageLayout::Millimeter));
    writer.setTitle(QStringLiteral("Logbook entry ") + r.product + QStringLiteral(" S/N ") + QString::number(r.serial));
    writer.setCreator(r.program);
    QPainter painter(&writer);
    QTextDocument document;
    // The default font for all HTML that sets none of its own.
    document.setDefaultFont(QFont(QStringLiteral("Liberation Sans"), 10));
    document.setHtml(html);
    // The document lays out in points; the writer counts in its own units.
    const double scale = writer.resolution() / 72.0;
    const QRect page = painter.viewport();
    // At 1200 dpi the scale is about 16.67, so a 170 mm text width of about 8031 device units
    // becomes about 482 points; the text wraps at that width.
    document.setPageSize(QSizeF(page.width() / scale, page.height() / scale));
    painter.scale(scale, scale);
    document.drawContents(&painter);
  }
  return buffer.data();
}

}  // namespace orvane
