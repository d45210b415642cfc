#include "plot/LogPlot.h"

#include <QChart>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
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

// Reduces a long series to the lowest and highest point of each stretch, in
// the order they come, so that peaks survive on the screen.
QList<QPointF> Decimated(const QVector<double>& x, const QVector<double>& y) {
  QList<QPointF> points;
  const qsizetype n = y.size();
  const qsizetype buckets = kMaxPlotPoints / 2;
  const qsizetype step = n > kMaxPlotPoints ? (n + buckets - 1) / buckets : 1;
  points.reserve(n / step * 2 + 2);
  for (qsizetype from = 0; from < n; from += step) {
    const qsizetype to = std::min(n, from + step);
    qsizetype low = -1, high = -1;
    for (qsizetype i = from; i < to; ++i) {
      if (std::isnan(y[i]) || std::isnan(x[i])) continue;
      if (low < 0 || y[i] < y[low]) low = i;
      if (high < 0 || y[i] > y[high]) high = i;
    }
    if (low < 0) continue;
    points << QPointF(x[std::min(low, high)], y[std::min(low, high)]);
    if (low != high) points << QPointF(x[std::max(low, high)], y[std::max(low, high)]);
  }
  return points;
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

QChart* MakeLogChart(const LogTable& table, const QVector<qsizetype>& columns, qsizetype xColumn) {
  auto* chart = new QChart;
  const QVector<double>& x = xColumn >= 0 ? table.columns[xColumn] : table.samples;
  auto* xAxis = new QValueAxis;
  xAxis->setTitleText(xColumn >= 0 ? table.names[xColumn] : QStringLiteral("Sample"));
  auto* yAxis = new QValueAxis;
  chart->addAxis(xAxis, Qt::AlignBottom);
  chart->addAxis(yAxis, Qt::AlignLeft);
  double low = 0, high = 1, left = 0, right = 1;
  bool any = false;
  for (qsizetype c : columns) {
    auto* series = new QLineSeries;
    series->setName(table.names[c]);
    const QList<QPointF> points = Decimated(x, table.columns[c]);
    for (const QPointF& p : points) {
      if (!any) {
        low = high = p.y();
        left = right = p.x();
        any = true;
      }
      low = std::min(low, p.y());
      high = std::max(high, p.y());
      left = std::min(left, p.x());
      right = std::max(right, p.x());
    }
    series->replace(points);
    chart->addSeries(series);
    series->attachAxis(xAxis);
    series->attachAxis(yAxis);
  }
  if (high == low) high = low + 1;
  if (right == left) right = left + 1;
  xAxis->setRange(left, right);
  yAxis->setRange(low, high);
  yAxis->applyNiceNumbers();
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
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
  }
  if (!image.save(imagePath)) {
    if (error) *error = QStringLiteral("the image could not be written to ") + imagePath;
    return false;
  }
  return true;
}

}  // namespace orvane
