#include "plot/LogPlot.h"

#include <QChart>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orvane {

namespace {

constexpr int kLayoutRows = 7;
constexpr int kLabelRow = 5;     // "Label", counted from 0
constexpr int kBitLabelRow = 6;  // "Bit Label"
const QByteArray kFirstRowStart = "\"Byte # in record\"";
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The cells of a layout row; quotes removed, doubled quotes made single.
QStringList LayoutCells(QByteArrayView line, char separator) {
  QStringList cells;
  QByteArray cell;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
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
  cells << QString::fromLatin1(cell);
  return cells;
}

double Number(QByteArrayView cell, char decimal) {
  if (cell.isEmpty() || cell[0] == '"') return kNoValue;
  char buffer[64];
  const qsizetype n = std::min<qsizetype>(cell.size(), sizeof buffer);
  for (qsizetype i = 0; i < n; ++i) buffer[i] = cell[i] == decimal ? '.' : cell[i];
  double value = kNoValue;
  std::from_chars(buffer, buffer + n, value);
  return value;
}

// A reading as the legend and the pointer show it.
QString ReadingNumber(double value) { return QString::number(value, 'g', 7); }

// Whole-number ticks for the sample axis, kept whole when the user zooms.
void UseSampleTicks(QValueAxis* axis) {
  axis->setTickType(QValueAxis::TicksDynamic);
  axis->setTickAnchor(0);
  axis->setLabelFormat(QStringLiteral("%d"));
  axis->setTickInterval(SampleTickStep(axis->max() - axis->min()));
  QObject::connect(axis, &QValueAxis::rangeChanged, axis,
                   [axis](qreal min, qreal max) { axis->setTickInterval(SampleTickStep(max - min)); });
}

}  // namespace

std::optional<LogTable> ReadLogTable(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  const QByteArray text = file.readAll();
  if (!text.startsWith(kFirstRowStart) || text.size() <= kFirstRowStart.size()) {
    if (error) *error = QStringLiteral("not a data log file written by this program");
    return std::nullopt;
  }
  const char separator = text[kFirstRowStart.size()];
  const char decimal = separator == ';' ? ',' : '.';
  QVector<QByteArrayView> layout;
  qsizetype pos = 0;
  const auto nextLine = [&]() -> std::optional<QByteArrayView> {
    if (pos >= text.size()) return std::nullopt;
    qsizetype end = text.indexOf('\n', pos);
    if (end < 0) end = text.size();
    QByteArrayView line(text.constData() + pos, end - pos);
    pos = end + 1;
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
  const QStringList labels = LayoutCells(layout[kLabelRow], separator).mid(1);
  const QStringList bits = LayoutCells(layout[kBitLabelRow], separator).mid(1);
  LogTable table;
  for (qsizetype c = 0; c < labels.size(); ++c) {
    const bool bit = c < bits.size() && bits[c] != QLatin1String("(N/A)");
    table.names << (bit ? labels[c] + QLatin1Char('/') + bits[c] : labels[c]);
  }
  table.columns.resize(labels.size());
  while (const auto line = nextLine()) {
    if (line->isEmpty()) continue;
    qsizetype cellStart = 0;
    int column = -1;  // the counter first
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

QVector<QList<QPointF>> PlotSegments(const QVector<double>& x, const QVector<double>& y) {
  QVector<QList<QPointF>> segments;
  const qsizetype n = std::min(x.size(), y.size());
  const qsizetype buckets = kMaxPlotPoints / 2;
  const qsizetype step = n > kMaxPlotPoints ? (n + buckets - 1) / buckets : 1;
  bool broken = true;
  for (qsizetype from = 0; from < n; from += step) {
    const qsizetype to = std::min(n, from + step);
    qsizetype low = -1, high = -1;
    for (qsizetype i = from; i < to; ++i) {
      if (std::isnan(y[i]) || std::isnan(x[i])) continue;
      if (low < 0 || y[i] < y[low]) low = i;
      if (high < 0 || y[i] > y[high]) high = i;
    }
    if (low < 0) {
      broken = true;
      continue;
    }
    if (broken) segments.append(QList<QPointF>());
    broken = false;
    QList<QPointF>& points = segments.last();
    points << QPointF(x[std::min(low, high)], y[std::min(low, high)]);
    if (low != high) points << QPointF(x[std::max(low, high)], y[std::max(low, high)]);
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
  if (low > high) return {};
  return {low, high};
}

double SampleTickStep(double span, int maxIntervals) {
  const double least = span / std::max(maxIntervals, 1);
  if (!(least > 1)) return 1;
  double power = std::pow(10.0, std::floor(std::log10(least)));
  for (;; power *= 10)
    for (double factor : {1.0, 2.0, 5.0})
      if (factor * power >= least) return factor * power;
}

QString ReadingText(const LogTable& table, qsizetype column, double x) {
  if (column < 0 || column >= table.columns.size() || table.samples.isEmpty()) return {};
  // The record counter rises row by row.
  const auto next = std::lower_bound(table.samples.cbegin(), table.samples.cend(), x);
  qsizetype row = next - table.samples.cbegin();
  if (row == table.samples.size() || (row > 0 && x - table.samples[row - 1] < *next - x)) --row;
  const QVector<double>& values = table.columns[column];
  const double value = row < values.size() ? values[row] : kNoValue;
  const bool none = std::isnan(value) || (value == kNoReadingMark && MarksNoReading(values));
  return table.names[column] + QStringLiteral(" at sample ") + ReadingNumber(table.samples[row]) +
         QStringLiteral(": ") + (none ? QStringLiteral("no reading") : ReadingNumber(value));
}

QChart* MakeLogChart(const LogTable& table, const QVector<qsizetype>& columns, qsizetype xColumn) {
  auto* chart = new QChart;
  const QVector<double> x = xColumn >= 0 ? ValidReadings(table.columns[xColumn]) : table.samples;
  auto* xAxis = new QValueAxis;
  xAxis->setTitleText(xColumn >= 0 ? table.names[xColumn] : QStringLiteral("Sample"));
  auto* yAxis = new QValueAxis;
  chart->addAxis(xAxis, Qt::AlignBottom);
  chart->addAxis(yAxis, Qt::AlignLeft);
  // Columns of different kinds (revolutions, degrees, volts) share no scale:
  // several are each drawn from 0 % (their lowest reading) to 100 % (their
  // highest), with their ranges in the legend and their readings under the
  // pointer.
  const bool ownScales = columns.size() > 1;
  double left = std::numeric_limits<double>::infinity(), right = -left;
  ReadingRange shown;
  struct Drawn {
    QLineSeries* first;
    QVector<QList<QPointF>> rest;
  };
  QVector<Drawn> drawn;
  for (qsizetype c : columns) {
    const QVector<double> y = ValidReadings(table.columns[c]);
    const ReadingRange range = RangeOf(y);
    QVector<QList<QPointF>> segments = PlotSegments(x, y);
    for (QList<QPointF>& points : segments)
      for (QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        // A column of one value sits at mid-height.
        if (ownScales) p.setY(range.high > range.low ? 100 * (p.y() - range.low) / (range.high - range.low) : 50);
      }
    auto* series = new QLineSeries;
    series->setProperty(kColumnProperty, QVariant::fromValue(c));
    if (!ownScales)
      series->setName(table.names[c]);
    else if (segments.isEmpty())
      series->setName(table.names[c] + QStringLiteral(": no readings"));
    else if (range.low == range.high)
      series->setName(table.names[c] + QStringLiteral(": ") + ReadingNumber(range.low));
    else
      series->setName(table.names[c] + QStringLiteral(": ") + ReadingNumber(range.low) + QStringLiteral(" to ") +
                      ReadingNumber(range.high));
    if (!segments.isEmpty()) series->replace(segments.takeFirst());
    chart->addSeries(series);
    drawn.append({series, std::move(segments)});
    shown = range;
  }
  // The further runs of a column after every column's first, so that the
  // columns take the theme's colours in order; they share their first run's
  // colour and legend entry.
  for (const Drawn& d : drawn) {
    for (const QList<QPointF>& points : d.rest) {
      auto* series = new QLineSeries;
      series->setProperty(kColumnProperty, d.first->property(kColumnProperty));
      series->setName(d.first->name());
      series->replace(points);
      chart->addSeries(series);
      series->setPen(d.first->pen());
      chart->legend()->markers(series).constFirst()->setVisible(false);
    }
  }
  for (QAbstractSeries* series : chart->series()) {
    auto* line = static_cast<QLineSeries*>(series);
    // A reading between two gaps is a run of one point: a dot, not nothing.
    line->setPointsVisible(line->count() == 1);
    line->attachAxis(xAxis);
    line->attachAxis(yAxis);
  }
  if (left > right) left = 0, right = 1;
  if (xColumn < 0) {
    left = std::floor(left);
    right = std::max(std::ceil(right), left + 1);
    xAxis->setRange(left, right);
    UseSampleTicks(xAxis);
  } else {
    if (right == left) right = left + 1;
    xAxis->setRange(left, right);
  }
  if (ownScales) {
    constexpr double kMarginPercent = 4;
    constexpr double kTickPercent = 25;
    yAxis->setRange(-kMarginPercent, 100 + kMarginPercent);
    yAxis->setTickType(QValueAxis::TicksDynamic);
    yAxis->setTickAnchor(0);
    yAxis->setTickInterval(kTickPercent);
    yAxis->setLabelFormat(QStringLiteral("%d"));
    yAxis->setTitleText(QStringLiteral("% of each column's range"));
  } else {
    yAxis->setRange(shown.low - (shown.low == shown.high), shown.high + (shown.low == shown.high));
    yAxis->applyNiceNumbers();
  }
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
  const qsizetype x = xColumn.isEmpty() ? -1 : FindLogColumn(*table, xColumn);
  if (!xColumn.isEmpty() && x < 0) {
    if (error) *error = QStringLiteral("no column \"") + xColumn + QLatin1Char('"');
    return false;
  }
  QGraphicsScene scene;
  QChart* chart = MakeLogChart(*table, chosen, x);
  scene.addItem(chart);
  chart->setGeometry(QRectF(QPointF(0, 0), size));
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, DrawSmooth(*table));
    scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
  }
  if (!image.save(imagePath)) {
    if (error) *error = QStringLiteral("the image could not be written to ") + imagePath;
    return false;
  }
  return true;
}

}  // namespace orvane
