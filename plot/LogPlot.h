// The plot of a data log CSV file written by this program: its columns read
// back, a chart of the chosen ones over the samples (or over a time column),
// each on its own scale with gaps where the instrument took no reading,
// decimated for display only, and the chart rendered to an image.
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

// Points per series on the screen: far more than a chart's width in pixels,
// so that every peak between two pixels still shows.
constexpr int kMaxPlotPoints = 4000;

// Whether lines are drawn antialiased. A thinned column swings between the
// extremes of its stretches several times a pixel: a band that antialiasing
// would draw several times slower without a visible gain.
bool DrawSmooth(const LogTable& table);

// The instrument writes -1 where it could not take a reading. Only in a column
// that never goes below zero otherwise is -1 such a mark: where other readings
// are negative too, -1 is a measurement like them.
constexpr double kNoReadingMark = -1;
bool MarksNoReading(const QVector<double>& column);

// The column's readings with NaN wherever there is none: empty cells and the
// no-reading mark.
QVector<double> ValidReadings(const QVector<double>& column);

// The line of one column over x: runs of points, broken wherever a reading is
// missing so that a line never bridges or dips into a gap. Long columns are
// reduced to the lowest and highest reading of each stretch of samples (for
// display only); a stretch then breaks the line only when it holds no reading.
QVector<QList<QPointF>> PlotSegments(const QVector<double>& x, const QVector<double>& y);

// The lowest and highest of a column's readings (NaN ignored); 0 to 1 for a
// column without readings.
struct ReadingRange {
  double low = 0;
  double high = 1;
};
ReadingRange RangeOf(const QVector<double>& y);

// Samples are counted, so their axis has whole-number ticks: the step is 1, 2
// or 5 times a power of ten, at least 1, with at most maxIntervals over span.
constexpr int kMaxSampleTickIntervals = 10;
double SampleTickStep(double span, int maxIntervals = kMaxSampleTickIntervals);

// What the pointer shows over a column at sample x: the reading of the nearest
// sample, or that there is none.
QString ReadingText(const LogTable& table, qsizetype column, double x);

// The name of the dynamic property that tells a chart's series which column
// of the table it draws (a column gives a series per unbroken run).
constexpr const char* kColumnProperty = "logColumn";

// A chart of the given columns over the samples, or over the column xColumn
// when it is not -1. One column is drawn against its own values; several are
// drawn each across the chart's full height, the legend giving each one's
// range. Missing readings leave gaps.
QChart* MakeLogChart(const LogTable& table, const QVector<qsizetype>& columns, qsizetype xColumn = -1);

// Renders the chart of the named columns of a file into an image file (PNG
// by its name). Needs a QApplication. False with the reason in error.
bool RenderLogPlot(const QString& csvPath, const QStringList& columns, const QString& xColumn, const QString& imagePath,
                   QSize size, QString* error);

}  // namespace orvane
