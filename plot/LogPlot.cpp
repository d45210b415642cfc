/*
 * Reads a data log CSV into a LogTable, turns chosen columns into Qt chart series and axes, and
 * renders that chart to an image file. ReadLogTable parses the file once; every later step works
 * on its columns, each holding one value per data row, as long as samples. ValidReadings masks
 * empty cells and the no-reading mark to NaN, PlotSegments breaks and thins each column, and
 * MakeLogChart builds the series, a value axis per column and the shared x axis. RenderLogPlot
 * chains these steps behind a scene and a painter.
 */
#include "plot/LogPlot.h"

#include <QChart>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orvane {

namespace {

// The first seven lines of the file describe the record layout; data rows follow them.
constexpr int kLayoutRows = 7;
constexpr int kLabelRow = 5;     // "Label", counted from 0
constexpr int kBitLabelRow = 6;  // "Bit Label"
// Only a file whose first bytes are this quoted cell is taken as a log; the character right after
// it is the separator.
const QByteArray kFirstRowStart = "\"Byte # in record\"";
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The cells of a layout row; quotes removed, doubled quotes made single.
QStringList LayoutCells(QByteArrayView line, char separator) {
  // Walks the bytes once: a quote toggles quoting, and a separator inside quotes stays part of the
  // cell.
  QStringList cells;
  QByteArray cell;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      // Inside quotes, "" is an escaped quote: one is kept and the second skipped.
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        cell += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == separator && !quoted) {
      cells << QString::fromLatin1(cell);
      cell.clear();
    } else {
      cell += c;
    }
  }
  // The last cell has no separator after it, so it is added here; an empty line gives one empty
  // cell.
  cells << QString::fromLatin1(cell);
  return cells;
}

double Number(QByteArrayView cell, char decimal) {
  // A quoted cell is text, not a reading, so it counts as missing like an empty one.
  if (cell.isEmpty() || cell[0] == '"') return kNoValue;
  char buffer[64];
  const qsizetype n = std::min<qsizetype>(cell.size(), sizeof buffer);
  // The locale's decimal comma is turned into a point, since from_chars only reads '.'; "12,5"
  // becomes 12.5.
  for (qsizetype i = 0; i < n; ++i) buffer[i] = cell[i] == decimal ? '.' : cell[i];
  double value = kNoValue;
  // On a parse failure from_chars leaves value untouched, so a cell that is not a number reads as
  // NaN; trailing characters after a number are ignored.
  std::from_chars(buffer, buffer + n, value);
  return value;
}

// A reading as the legend and the pointer show it.
QString ReadingNumber(double value) { return QString::number(value, 'g', 7); }

// Ticks at multiples of a round step, labelled with as many decimals as the
// step has, chosen again whenever the range changes (a zoom, a pan).
void UseRoundTicks(QValueAxis* axis, bool whole) {
  axis->setTickType(QValueAxis::TicksDynamic);
  axis->setTickAnchor(0);
  const auto fit = [axis, whole](qreal min, qreal max) {
    const double step = TickStep(max - min, whole);
    // Decimals follow the step's power of ten: 0.05 gives floor(-1.30) = -2, so two decimals; 5 or
    // 20 give none and "%d". The 1e-9 keeps a step like 0.1, computed as slightly under, from
    // getting an extra decimal.
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    axis->setLabelFormat(decimals == 0 ? QStringLiteral("%d") : QStringLiteral("%.%1f").arg(decimals));
    axis->setTickInterval(step);
  };
  fit(axis->min(), axis->max());
  // The lambda runs again on every range change, so zooming keeps round ticks; it is tied to the
  // axis's lifetime.
  QObject::connect(axis, &QValueAxis::rangeChanged, axis, fit);
}

// A column's readings with a little room above and below, so that its lines
// do not run along the frame; a column of one value sits mid-height.
void SetReadingRange(QValueAxis* axis, ReadingRange range) {
  // A flat column has no span to scale a margin by, so it gets one unit above and below.
  if (range.high == range.low) {
    axis->setRange(range.low - 1, range.high + 1);
    return;
  }
  constexpr double kMargin = 0.04;
  // Four percent of the span on each side: readings 10 to 60 give an axis from 8 to 62.
  const double room = (range.high - range.low) * kMargin;
  axis->setRange(range.low - room, range.high + room);
}

// The reading of the row nearest to x along the values 'along' (which need not
// be in order), or -1 when none has a value.
qsizetype NearestRow(const QVector<double>& along, double x) {
  qsizetype best = -1;
  for (qsizetype row = 0; row < along.size(); ++row)
    if (!std::isnan(along[row]) && (best < 0 || std::abs(along[row] - x) < std::abs(along[best] - x))) best = row;
  return best;
}

}  // namespace

std::optional<LogTable> ReadLogTable(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  const QByteArray text = file.readAll();
  // A file of only the first cell has no separator to read, so it is refused as well.
  if (!text.startsWith(kFirstRowStart) || text.size() <= kFirstRowStart.size()) {
    if (error) *error = QStringLiteral("not a data log file written by this program");
    return std::nullopt;
  }
  const char separator = text[kFirstRowStart.size()];
  // A semicolon separator means the file was written with a decimal comma.
  const char decimal = separator == ';' ? ',' : '.';
  QVector<QByteArrayView> layout;
  qsizetype pos = 0;
  const auto nextLine = [&]() -> std::optional<QByteArrayView> {
    if (pos >= text.size()) return std::nullopt;
    qsizetype end = text.indexOf('\n', pos);
    if (end < 0) end = text.size();
    QByteArrayView line(text.constData() + pos, end - pos);
    pos = end + 1;
    // Lines may end in CRLF, the program's own line break, or LF alone; a final line break yields
    // no extra empty line.
    if (line.endsWith('\r')) line.chop(1);
    return line;
  };
  for (int row = 0; row < kLayoutRows; ++row) {
    const auto line = nextLine();
    if (!line) {
      if (error) *error = QStringLiteral("the file ends within its layout rows");
      return std::nullopt;
    }
    layout << *line;
  }
  // The first cell of each layout row is its title, so it is dropped to line cells up with value
  // columns.
  const QStringList labels = LayoutCells(layout[kLabelRow], separator).mid(1);
  const QStringList bits = LayoutCells(layout[kBitLabelRow], separator).mid(1);
  LogTable table;
  for (qsizetype c = 0; c < labels.size(); ++c) {
    // A column takes its bit label only when one is present and not "(N/A)": "Status" with bit
    // "Ready" is named "Status/Ready".
    const bool bit = c < bits.size() && bits[c] != QLatin1String("(N/A)");
    table.names << (bit ? labels[c] + QLatin1Char('/') + bits[c] : labels[c]);
  }
  table.columns.resize(labels.size());
  while (const auto line = nextLine()) {
    // Blank lines add no sample, so samples and every column keep equal lengths.
    if (line->isEmpty()) continue;
    qsizetype cellStart = 0;
    int column = -1;  // the counter first
    // Index -1 is the record counter; i runs one past the end so the last cell is flushed, and
    // cells beyond the labelled columns are ignored.
    for (qsizetype i = 0; i <= line->size() && column < labels.size(); ++i) {
      if (i < line->size() && (*line)[i] != separator) continue;
      const double value = Number(line->sliced(cellStart, i - cellStart), decimal);
      if (column < 0)
        table.samples << value;
      else
        table.columns[column] << value;
      ++column;
      cellStart = i + 1;
    }
    // A short row is padded with NaN so every column gets exactly one value per row; std::max
    // keeps the index from being -1.
    for (; column < labels.size(); ++column) table.columns[std::max(column, 0)] << kNoValue;
  }
  return table;
}

qsizetype FindLogColumn(const LogTable& table, const QString& name) {
  for (qsizetype c = 0; c < table.names.size(); ++c)
    if (table.names[c].compare(name.trimmed(), Qt::CaseInsensitive) == 0) return c;
  return -1;
}

bool DrawSmooth(const LogTable& table) { return table.samples.size() <= kMaxPlotPoints; }

bool MarksNoReading(const QVector<double>& column) {
  bool marked = false;
  for (double v : column) {
    // NaN compares false both here and below, so empty cells neither mark nor veto; an empty
    // column marks nothing.
    if (v == kNoReadingMark)
      marked = true;
    else if (v < 0)
      return false;
  }
  return marked;
}

QVector<double> ValidReadings(const QVector<double>& column) {
  QVector<double> valid = column;
  if (MarksNoReading(column))
    for (double& v : valid)
      if (v == kNoReadingMark) v = kNoValue;
  return valid;
}

bool Thinned(qsizetype samples) { return samples > kMaxPlotPoints; }

QVector<QList<QPointF>> PlotSegments(const QVector<double>& x, const QVector<double>& y, Extreme extreme) {
  QVector<QList<QPointF>> segments;
  const qsizetype n = std::min(x.size(), y.size());
  const qsizetype buckets = kMaxPlotPoints / 2;
  // Step is ceil(n / 2000): 10000 samples give stretches of 5, 2000 points per line; unthinned
  // columns take every sample.
  const qsizetype step = Thinned(n) ? (n + buckets - 1) / buckets : 1;
  bool broken = true;
  for (qsizetype from = 0; from < n; from += step) {
    const qsizetype to = std::min(n, from + step);
    qsizetype chosen = -1;
    for (qsizetype i = from; i < to; ++i) {
      if (std::isnan(y[i]) || std::isnan(x[i])) continue;
      // Rows lacking either x or y are skipped; among equal extremes the first row is kept.
      if (chosen < 0 || (extreme == Extreme::Lowest ? y[i] < y[chosen] : y[i] > y[chosen])) chosen = i;
    }
    // A stretch without any reading ends the current run, so the line never bridges the gap.
    if (chosen < 0) {
      broken = true;
      continue;
    }
    // The first valid stretch also opens a run, since broken starts true.
    if (broken) segments.append(QList<QPointF>());
    broken = false;
    segments.last() << QPointF(x[chosen], y[chosen]);
  }
  return segments;
}

ReadingRange RangeOf(const QVector<double>& y) {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (double v : y) {
    if (std::isnan(v)) continue;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  // No readings leave low at infinity above high, so the default 0 to 1 is returned.
  if (low > high) return {};
  return {low, high};
}

bool WholeReadings(const QVector<double>& y) {
  // NaN counts as whole, and an empty column is whole too.
  return std::all_of(y.cbegin(), y.cend(), [](double v) { return std::isnan(v) || v == std::floor(v); });
}

double TickStep(double span, bool whole, int maxIntervals) {
  const double least = span / std::max(maxIntervals, 1);
  // Written as !(least > 1) so a NaN span also falls back to 1 on a whole axis.
  if (whole && !(least > 1)) return 1;
  if (!(least > 0) || !std::isfinite(least)) return 1;
  // Starts at the power of ten at or below the least step: span 37 over 10 intervals needs 3.7,
  // and the candidates 1, 2, 5 give 5; 0.083 moves on to the next power and gives 0.1.
  double power = std::pow(10.0, std::floor(std::log10(least)));
  for (;; power *= 10)
    for (double factor : {1.0, 2.0, 5.0})
      if (factor * power >= least * (1 - 1e-9)) return factor * power;
}

qsizetype DefaultXColumn(const LogTable& table) {
  const qsizetype time = FindLogColumn(table, QStringLiteral("TIME"));
  if (time < 0) return -1;
  double last = -std::numeric_limits<double>::infinity();
  int readings = 0;
  for (double v : ValidReadings(table.columns[time])) {
    if (std::isnan(v)) continue;
    if (v < last) return -1;  // the clock went back (a restart): the samples keep their order
    last = v;
    ++readings;
  }
  // A single reading gives no span to plot along, so the sample number is used.
  return readings > 1 ? time : -1;
}

QString AxisTitle(const LogTable& table, qsizetype column) {
  return column >= 0 ? table.names[column] : QStringLiteral("Sample");
}

QString ReadingText(const LogTable& table, qsizetype column, qsizetype xColumn, double x) {
  if (column < 0 || column >= table.columns.size() || table.samples.isEmpty()) return {};
  // The pointer's x is in the x axis's units, so the row is searched among those values; the text
  // shows that row's x, not the pointer's.
  const QVector<double> along = xColumn >= 0 ? ValidReadings(table.columns[xColumn]) : table.samples;
  const qsizetype row = NearestRow(along, x);
  if (row < 0) return {};
  const QVector<double>& values = table.columns[column];
  const double value = row < values.size() ? values[row] : kNoValue;
  // -1 reads as "no reading" only when the column as a whole is taken to use it as a mark.
  const bool none = std::isnan(value) || (value == kNoReadingMark && MarksNoReading(values));
  const QString where = xColumn >= 0 ? QStringLiteral(" at ") + table.names[xColumn] + QLatin1Char(' ')
                                     : QStringLiteral(" at sample ");
  return table.names[column] + where + ReadingNumber(along[row]) + QStringLiteral(": ") +
         (none ? QStringLiteral("no reading") : ReadingNumber(value));
}

QChart* MakeLogChart(const LogTable& table, const QVector<qsizetype>& columns, qsizetype xColumn) {
  auto* chart = new QChart;
  // Every column is named by its own axis, in its colour: no legend to cut.
  chart->legend()->hide();
  // The same x values are used for every column, with masked readings as gaps.
  const QVector<double> x = xColumn >= 0 ? ValidReadings(table.columns[xColumn]) : table.samples;
  auto* xAxis = new QValueAxis;
  xAxis->setTitleText(AxisTitle(table, xColumn));
  chart->addAxis(xAxis, Qt::AlignBottom);
  double left = std::numeric_limits<double>::infinity(), right = -left;
  struct Drawn {
    qsizetype column;
    QLineSeries* first;
    QVector<QList<QPointF>> rest;
  };
  QVector<Drawn> drawn;
  for (qsizetype c : columns) {
    const QVector<double> y = ValidReadings(table.columns[c]);
    QVector<QList<QPointF>> segments = PlotSegments(x, y, Extreme::Lowest);
    // A thinned column gets its highest-reading runs after its lowest, so the two lines together
    // show the band it spans.
    if (Thinned(std::min(x.size(), y.size()))) segments += PlotSegments(x, y, Extreme::Highest);
    for (const QList<QPointF>& points : segments)
      for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
      }
    auto* series = new QLineSeries;
    series->setProperty(kColumnProperty, QVariant::fromValue(c));
    series->setName(table.names[c]);
    // A column with no readings still gets an empty series, so it keeps its theme colour and axis.
    if (!segments.isEmpty()) series->replace(segments.takeFirst());
    chart->addSeries(series);
    drawn.append({c, series, std::move(segments)});
  }
  // The further runs of a column after every column's first, so that the
  // columns take the theme's colours in order; they share their first run's
  // colour and axis.
  for (qsizetype d = 0; d < drawn.size(); ++d) {
    const Drawn& column = drawn[d];
    const QColor colour = column.first->color();
    auto* yAxis = new QValueAxis;
    yAxis->setTitleText(AxisTitle(table, column.column));
    yAxis->setTitleBrush(colour);
    yAxis->setLabelsColor(colour);
    yAxis->setLinePenColor(colour);
    // One grid, the first axis's: the others' would cross it.
    yAxis->setGridLineVisible(d == 0);
    // Even positions go left and odd ones right, alternating from the first.
    chart->addAxis(yAxis, d % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
    const QVector<double> y = ValidReadings(table.columns[column.column]);
    SetReadingRange(yAxis, RangeOf(y));
    UseRoundTicks(yAxis, WholeReadings(y));
    QList<QLineSeries*> lines{column.first};
    for (const QList<QPointF>& points : column.rest) {
      auto* series = new QLineSeries;
      series->setProperty(kColumnProperty, QVariant::fromValue(column.column));
      series->setName(column.first->name());
      series->replace(points);
      chart->addSeries(series);
      // The pen is set after addSeries, which gives the series a theme colour of its own; the copy
      // makes every run match its column's first.
      series->setPen(column.first->pen());
      lines << series;
    }
    for (QLineSeries* line : lines) {
      // A reading between two gaps is a run of one point: a dot, not nothing.
      line->setPointsVisible(line->count() == 1);
      line->attachAxis(xAxis);
      line->attachAxis(yAxis);
    }
  }
  // Without any drawn point the axis shows 0 to 1; a single x value is widened by one so the range
  // is never empty.
  if (left > right) left = 0, right = 1;
  if (right == left) right = left + 1;
  xAxis->setRange(left, right);
  UseRoundTicks(xAxis, WholeReadings(x));
  return chart;
}

bool RenderLogPlot(const QString& csvPath, const QStringList& columns, const QString& xColumn, const QString& imagePath,
                   QSize size, QString* error) {
  const std::optional<LogTable> table = ReadLogTable(csvPath, error);
  if (!table) return false;
  QVector<qsizetype> chosen;
  for (const QString& name : columns) {
    const qsizetype c = FindLogColumn(*table, name);
    if (c < 0) {
      if (error) *error = QStringLiteral("no column \"") + name + QStringLiteral("\"; the columns are: ") + table->names.join(QStringLiteral(", "));
      return false;
    }
    chosen << c;
  }
  const qsizetype x = xColumn.isEmpty() ? DefaultXColumn(*table) : FindLogColumn(*table, xColumn);
  if (!xColumn.isEmpty() && x < 0) {
    if (error) *error = QStringLiteral("no column \"") + xColumn + QLatin1Char('"');
    return false;
  }
  QGraphicsScene scene;
  QChart* chart = MakeLogChart(*table, chosen, x);
  // The scene takes ownership of the chart and deletes it when the scene goes out of scope.
  scene.addItem(chart);
  chart->setGeometry(QRectF(QPointF(0, 0), size));
  QImage image(size, QImage::Format_ARGB32);
  // ARGB32 starts undefined, so it is filled white first.
  image.fill(Qt::white);
  {
    // The painter is scoped so it has finished with the image before the save below.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, DrawSmooth(*table));
    scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
  }
  // QImage picks the format from the file's suffix; a failed save gives only this message, without
  // a cause.
  if (!image.save(imagePath)) {
    if (error) *error = QStringLiteral("the image could not be written to ") + imagePath;
    return false;
  }
  return true;
}

}  // namespace orvane
