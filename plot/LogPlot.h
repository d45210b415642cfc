// The plot of a data log CSV file written by this program: its columns read
// back, a chart of the chosen ones over the log's TIME column (or the sample
// number, or another column), each on an axis of its own with gaps where the
// instrument took no reading, thinned for display only, and the chart
// rendered to an image.
#pragma once

#include <QPointF>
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

// Points per column on the screen: far more than a chart's width in pixels,
// so that every peak between two pixels still shows. A thinned column has
// half of them on each of its two lines.
constexpr int kMaxPlotPoints = 4000;

// Whether lines are drawn antialiased. A thinned column's lines step from
// stretch to stretch several times a pixel: antialiasing would draw them
// several times slower without a visible gain.
bool DrawSmooth(const LogTable& table);

// The instrument writes -1 where it could not take a reading. Only in a column
// that never goes below zero otherwise is -1 such a mark: where other readings
// are negative too, -1 is a measurement like them.
constexpr double kNoReadingMark = -1;
bool MarksNoReading(const QVector<double>& column);

// The column's readings with NaN wherever there is none: empty cells and the
// no-reading mark.
QVector<double> ValidReadings(const QVector<double>& column);

// Whether a column of this many samples is thinned for drawing.
bool Thinned(qsizetype samples);

// Which reading of each stretch a thinned column's line goes through.
enum class Extreme { Lowest, Highest };

// The line of one column over x: runs of points, broken wherever a reading is
// missing so that a line never bridges or dips into a gap. Long columns are
// reduced to stretches of samples (for display only) and drawn as two lines,
// one through the lowest reading of every stretch and one through the
// highest: a column that steps up and down between two samples shows as the
// band it spans, not as a zigzag that paints over the other columns. A
// stretch breaks the line only when it holds no reading. Columns that are not
// thinned give the same line for either extreme.
QVector<QList<QPointF>> PlotSegments(const QVector<double>& x, const QVector<double>& y,
                                     Extreme extreme = Extreme::Lowest);

// The lowest and highest of a column's readings (NaN ignored); 0 to 1 for a
// column without readings.
struct ReadingRange {
  double low = 0;
  double high = 1;
};
ReadingRange RangeOf(const QVector<double>& y);

// Whether every reading is a whole number (a count, a bit, revolutions): its
// axis then has whole-number ticks.
bool WholeReadings(const QVector<double>& y);

// The step between an axis's ticks: 1, 2 or 5 times a power of ten, with at
// most maxIntervals over span; at least 1 on an axis of whole numbers.
constexpr int kMaxTickIntervals = 10;
double TickStep(double span, bool whole, int maxIntervals = kMaxTickIntervals);

// The column drawn along the bottom when none is asked for: a column named
// TIME whose readings never go back, else -1 (the sample number).
qsizetype DefaultXColumn(const LogTable& table);

// The axis title of a column, or of the sample number (-1).
QString AxisTitle(const LogTable& table, qsizetype column);

// What the pointer shows over a column at x (a sample number, or a reading of
// the column xColumn): the reading of the nearest sample, or that there is
// none.
QString ReadingText(const LogTable& table, qsizetype column, qsizetype xColumn, double x);

// The name of the dynamic property that tells a chart's series which column
// of the table it draws (a column gives a series per unbroken run).
constexpr const char* kColumnProperty = "logColumn";

// A chart of the given columns over the samples, or over the column xColumn
// when it is not -1. Each column has a value axis of its own, titled with its
// label and drawn in its colour (the first on the left, then right, left, ...);
// every axis ticks at 1, 2 or 5 times a power of ten, also when zoomed.
// Missing readings leave gaps.
QChart* MakeLogChart(const LogTable& table, const QVector<qsizetype>& columns, qsizetype xColumn = -1);

// Renders the chart of the named columns of a file into an image file (PNG
// by its name), over the column xColumn or, when it is empty, over the
// default one. Needs a QApplication. False with the reason in error.
bool RenderLogPlot(const QString& csvPath, const QStringList& columns, const QString& xColumn, const QString& imagePath,
                   QSize size, QString* error);

}  // namespace orvane
