// The plot of a data log CSV file written by this program: its columns read
// back, a chart of the chosen ones over the samples (or over a time column),
// decimated for display only, and the chart rendered to an image.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace orvane {

// The value columns of a data log file: a name per column (its label, and for
// a bit its bit label after a slash) and the values of the samples, NaN where
// a cell is empty.
struct LogTable {
  QStringList names;
  QVector<double> samples;  // the record counter of each row
  QVector<QVector<double>> columns;
};

// Reads a CSV file as WriteLogCsv writes it; nothing, with the reason in
// error, when the file is not one.
std::optional<LogTable> ReadLogTable(const QString& path, QString* error);

// The index of the column with this name (case ignored), or -1.
qsizetype FindLogColumn(const LogTable& table, const QString& name);

// Points per series on the screen: far more than a chart's width in pixels,
// so that every peak between two pixels still shows.
constexpr int kMaxPlotPoints = 4000;

// A chart of the given columns over the samples, or over the column xColumn
// when it is not -1. Long series are reduced to the lowest and highest value
// of each stretch of samples.
QChart* MakeLogChart(const LogTable& table, const QVector<qsizetype>& columns, qsizetype xColumn = -1);

// Renders the chart of the named columns of a file into an image file (PNG
// by its name). Needs a QApplication. False with the reason in error.
bool RenderLogPlot(const QString& csvPath, const QStringList& columns, const QString& xColumn, const QString& imagePath,
                   QSize size, QString* error);

}  // namespace orvane
