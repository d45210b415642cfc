// The plot of a data log: a full 4 MiB area written as CSV by the program,
// read back and drawn offscreen; the series chosen, their extremes kept by
// the thinning, each on its own axis over the log's clock, zoom and ticks,
// and the refusals of a wrong column or a file of another kind.
#include <gtest/gtest.h>

#include <QChart>
#include <QElapsedTimer>
#include <QImage>
#include <QLineSeries>
#include <QTemporaryDir>
#include <cmath>

#include <QChartView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMap>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QValueAxis>

#include "datalog/LogCsv.h"
#include "gui/frmPlot.h"
#include "link/HexText.h"
#include "plot/LogPlot.h"
#include "sim/Contents.h"
#include "support/TestProgram.h"

namespace orvane::test {
namespace {

constexpr int kHeaderBlocks = 16;
constexpr int kAreaBlocks = 65520;  // the most an area table entry holds past the header

// The columns a chart draws, by their series' names, each once.
QStringList Columns(QChart* chart) {
  QStringList names;
  for (QAbstractSeries* s : chart->series())
    if (!names.contains(s->name())) names << s->name();
  return names;
}

// Whether a tick step is 1, 2 or 5 times a power of ten.
bool RoundStep(double step) {
  const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  return std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 || std::abs(mantissa - 5) < 1e-6;
}

class LogPlotTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    const sim::LogAreaPlace primary{kHeaderBlocks, kAreaBlocks};
    const QByteArray section = sim::LogHeaderV4(kHeaderBlocks, primary, {}, {}) +
                               sim::LogRingBytes(kAreaBlocks, sim::RingFill::Wrapped, 7);
    LogLayout layout;
    layout.formatVersion = 4;
    layout.sectionBlocks = kHeaderBlocks;
    const QByteArray hex = BytesToHex(section);
    ASSERT_FALSE(ParseLogHeader(hex, layout));
    const QByteArray records = UnwrapLog(PrimaryLogRecords(hex, layout), -1, layout);
    ASSERT_FALSE(WriteLogCsv(layout, records, Csv(), {}));
  }
  static void TearDownTestSuite() { delete dir_; }
  static QString Csv() { return dir_->filePath(QStringLiteral("big_datalog.csv")); }
  static QTemporaryDir* dir_;
};
QTemporaryDir* LogPlotTest::dir_ = nullptr;

// The simulated engine turns 2300 + (sample x 37 mod 200) rpm and reads an oil
// pressure of (960 + sample mod 32) / 16 psi, or -1 every ninth sample: each
// column is thinned into a line through the lowest reading of every stretch
// and one through the highest, on an axis of its own, the -1 left out.
TEST_F(LogPlotTest, ChosenColumnsAreDrawnThinnedWithTheirExtremes) {
  QString error;
  const std::optional<LogTable> table = ReadLogTable(Csv(), &error);
  ASSERT_TRUE(table) << error.toStdString();
  EXPECT_GT(table->samples.size(), 200000) << "every sample of the area is in the file";
  const QVector<qsizetype> chosen = {FindLogColumn(*table, QStringLiteral("rpm")),
                                     FindLogColumn(*table, QStringLiteral("OIL PRESS"))};
  ASSERT_GE(chosen[0], 0);
  ASSERT_GE(chosen[1], 0);
  std::unique_ptr<QChart> chart(MakeLogChart(*table, chosen));
  const QList<QAbstractSeries*> series = chart->series();
  ASSERT_EQ(series.size(), 4) << "a stretch of samples without any reading would break a line";
  const struct {
    QString name;
    double low, high;
  } columns[] = {{QStringLiteral("RPM"), 2300, 2499}, {QStringLiteral("OIL PRESS"), 60, 61.9375}};
  for (int c = 0; c < 2; ++c) {
    double drawnLow = INFINITY, drawnHigh = -INFINITY;
    int points = 0;
    QValueAxis* axis = nullptr;
    for (QAbstractSeries* s : series) {
      if (s->property(kColumnProperty).value<qsizetype>() != chosen[c]) continue;
      auto* line = static_cast<QLineSeries*>(s);
      EXPECT_EQ(line->name(), columns[c].name);
      points += line->count();
      for (const QPointF& p : line->points()) drawnLow = std::min(drawnLow, p.y()), drawnHigh = std::max(drawnHigh, p.y());
      axis = static_cast<QValueAxis*>(line->attachedAxes().constLast());
    }
    EXPECT_LE(points, kMaxPlotPoints + 2);
    EXPECT_GT(points, kMaxPlotPoints / 2);
    EXPECT_EQ(drawnLow, columns[c].low) << "the lowest reading survives the thinning";
    EXPECT_EQ(drawnHigh, columns[c].high) << "and so does the highest";
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->titleText(), columns[c].name);
    EXPECT_LE(axis->min(), columns[c].low);
    EXPECT_GE(axis->max(), columns[c].high);
  }
  EXPECT_FALSE(chart->legend()->isVisible()) << "each column is named by its axis";
}

TEST_F(LogPlotTest, ImageOfTheAskedSizeIsWrittenWithoutADisplay) {
  const QString png = dir_->filePath(QStringLiteral("plot.png"));
  QString error;
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(RenderLogPlot(Csv(), {QStringLiteral("RPM"), QStringLiteral("ALERTS")}, {}, png, {900, 500}, &error))
      << error.toStdString();
  std::printf("4 MiB log, two columns read and drawn in %lld ms\n", static_cast<long long>(timer.elapsed()));
  const QImage image(png);
  ASSERT_EQ(image.size(), QSize(900, 500));
  // The series' colours are on the image: the lines are drawn, not just the
  // axes. Each column spans the full height, so the second may cover the first.
  QChart themed;
  QList<QColor> colours;
  for (int s = 0; s < 2; ++s) {
    auto* series = new QLineSeries;
    themed.addSeries(series);
    colours << series->color();
  }
  int near = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      for (const QColor& colour : colours)
        near += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) < 60;
    }
  EXPECT_GT(near, 500);
}

TEST_F(LogPlotTest, WrongColumnsAndOtherFilesAreRefused) {
  const QString png = dir_->filePath(QStringLiteral("refused.png"));
  const QString other = dir_->filePath(QStringLiteral("other.csv"));
  WriteAll(other, "a,b\r\n1,2\r\n");
  struct Case {
    QString csv;
    QStringList columns;
    QString x;
    const char* error;
  } cases[] = {
      {Csv(), {QStringLiteral("RPM"), QStringLiteral("MANIFOLD")}, {}, "no column \"MANIFOLD\"; the columns are: RPM, "},
      {Csv(), {QStringLiteral("RPM")}, QStringLiteral("CLOCK"), "no column \"CLOCK\""},
      {other, {QStringLiteral("a")}, {}, "not a data log file written by this program"},
      {dir_->filePath(QStringLiteral("missing.csv")), {QStringLiteral("RPM")}, {}, "No such file"},
  };
  for (const Case& c : cases) {
    QString error;
    EXPECT_FALSE(RenderLogPlot(c.csv, c.columns, c.x, png, {300, 200}, &error)) << c.error;
    EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(png));
  }
}

// The window: the column picker, arrow keys that pan, the zoom reset, and a
// file of another kind named with its reason.
TEST_F(LogPlotTest, WindowPicksColumnsPansAndResets) {
  frmPlot window;
  ASSERT_TRUE(window.Load(Csv()));
  EXPECT_EQ(window.Chosen(), QStringList{QStringLiteral("RPM")});
  auto* list = window.findChild<QListWidget*>();
  ASSERT_TRUE(list);
  list->item(2)->setCheckState(Qt::Checked);  // the user ticks OIL TEMP
  EXPECT_EQ(Columns(window.View()->chart()), (QStringList{QStringLiteral("RPM"), QStringLiteral("OIL TEMP")}));
  EXPECT_EQ(window.View()->chart()->axes(Qt::Horizontal).first()->titleText(), QStringLiteral("Sample"))
      << "the simulated clock counts in 16 bits and goes back: the samples keep their order";
  window.resize(800, 500);
  window.show();
  QApplication::processEvents();
  auto* x = static_cast<QValueAxis*>(window.View()->chart()->axes(Qt::Horizontal).first());
  const double left = x->min();
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(&window, &right);
  EXPECT_GT(x->min(), left) << "the arrow key pans along the samples";
  window.View()->chart()->zoomIn();
  for (QPushButton* b : window.findChildren<QPushButton*>())
    if (b->text() == QLatin1String("Reset Zoom")) b->click();
  EXPECT_DOUBLE_EQ(static_cast<QValueAxis*>(window.View()->chart()->axes(Qt::Horizontal).first())->min(), left);
  EXPECT_EQ(Columns(window.View()->chart()).size(), 2) << "the columns ticked stay";

  const QString other = dir_->filePath(QStringLiteral("notes.csv"));
  WriteAll(other, "a,b\r\n");
  EXPECT_FALSE(window.Load(other));
  EXPECT_TRUE(window.Chosen().isEmpty());
  bool told = false;
  for (QLabel* label : window.findChildren<QLabel*>()) told = told || label->text().contains(QStringLiteral("not a data log file"));
  EXPECT_TRUE(told);
}

// Readings the instrument could not take, hand-worked: -1 in a column that
// never goes negative otherwise, and empty cells, break the line; a column with
// other negative readings keeps its -1.
TEST(LogPlotScales, MissingReadingsBreakTheLine) {
  constexpr double kEmpty = NAN;
  struct Case {
    const char* what;
    QVector<double> y;  // over the samples 1, 2, 3, ...
    QVector<QList<QPointF>> runs;
  } cases[] = {
      {"a -1 between two readings", {10, -1, 12}, {{{1, 10}}, {{3, 12}}}},
      {"a column that goes negative", {-3, -1, 2}, {{{1, -3}, {2, -1}, {3, 2}}}},
      {"empty cells and two -1 in a row", {kEmpty, 5, -1, -1, 6, 7}, {{{2, 5}}, {{5, 6}, {6, 7}}}},
      {"nothing but -1", {-1, -1}, {}},
      {"a bit column", {0, 1, 0}, {{{1, 0}, {2, 1}, {3, 0}}}},
  };
  for (const Case& c : cases) {
    QVector<double> x;
    for (qsizetype i = 1; i <= c.y.size(); ++i) x << double(i);
    EXPECT_EQ(PlotSegments(x, ValidReadings(c.y)), c.runs) << c.what;
  }
}

// 8000 samples are thinned in stretches of 4: a -1 every ninth sample leaves
// every stretch a reading and the line whole; 20 in a row empty five
// stretches and break it.
TEST(LogPlotScales, ThinnedColumnBreaksWhereAStretchHoldsNoReading) {
  QVector<double> x, y;
  for (int i = 0; i < 2 * kMaxPlotPoints; ++i) {
    x << i + 1;
    y << (i % 9 == 4 ? -1 : 60 + i % 3);
  }
  QVector<QList<QPointF>> runs = PlotSegments(x, ValidReadings(y));
  EXPECT_EQ(runs.size(), 1);
  for (int i = 4000; i < 4020; ++i) y[i] = -1;
  for (const Extreme extreme : {Extreme::Lowest, Extreme::Highest}) {
    runs = PlotSegments(x, ValidReadings(y), extreme);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_LE(runs[0].last().x(), 4000) << "samples 4001 to 4020 hold no reading";
    EXPECT_GE(runs[1].first().x(), 4021);
    for (const QList<QPointF>& run : runs)
      for (const QPointF& p : run) EXPECT_GE(p.y(), 60) << "no point dips to the mark";
  }
}

// A voltage that steps between 14, 14.125 and 14.25 from one sample to the
// next, over 8000 samples: thinned, it is two flat lines at 14 and 14.25 (the
// band it spans), not a line that swings across the band between every two
// points and paints it solid over the other columns.
TEST(LogPlotScales, AColumnOfStepsIsDrawnAsTheBandItSpans) {
  QVector<double> x, y;
  for (int i = 0; i < 2 * kMaxPlotPoints; ++i) {
    x << i + 1;
    y << (112 + i % 3) / 8.0;
  }
  const struct {
    Extreme extreme;
    double at;
  } lines[] = {{Extreme::Lowest, 14}, {Extreme::Highest, 14.25}};
  for (const auto& line : lines) {
    const QVector<QList<QPointF>> runs = PlotSegments(x, y, line.extreme);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].size(), kMaxPlotPoints / 2);
    for (const QPointF& p : runs[0]) ASSERT_EQ(p.y(), line.at);
  }
}

// The log's clock along the bottom when it has one that never goes back; a
// clock that restarts (or none) leaves the samples in their order.
TEST(LogPlotScales, TimeRunsAlongTheBottomWhenTheLogHasIt) {
  const struct {
    const char* what;
    QStringList names;
    QVector<QVector<double>> columns;
    qsizetype x;
  } cases[] = {
      {"a rising clock", {"RPM", "TIME"}, {{1, 2, 3}, {100, 101, 103}}, 1},
      {"a clock that holds a reading", {"TIME", "RPM"}, {{100, 100, 101}, {1, 2, 3}}, 0},
      {"a clock without a reading at times", {"TIME"}, {{100, -1, 102}}, 0},
      {"a clock that restarts", {"TIME", "RPM"}, {{100, 101, 5}, {1, 2, 3}}, -1},
      {"no clock", {"RPM"}, {{1, 2, 3}}, -1},
      {"a clock of one reading", {"TIME"}, {{NAN, 7, NAN}}, -1},
  };
  for (const auto& c : cases) {
    LogTable table;
    table.names = c.names;
    table.samples = {1, 2, 3};
    table.columns = c.columns;
    EXPECT_EQ(DefaultXColumn(table), c.x) << c.what;
  }
}

TEST(LogPlotScales, RangesTicksAndTheReadingUnderThePointer) {
  struct RangeCase {
    QVector<double> y;
    double low, high;
  } ranges[] = {{{10, NAN, 12}, 10, 12}, {{5, 5}, 5, 5}, {{NAN}, 0, 1}, {{}, 0, 1}};
  for (const RangeCase& c : ranges) {
    EXPECT_EQ(RangeOf(c.y).low, c.low);
    EXPECT_EQ(RangeOf(c.y).high, c.high);
  }
  // At most ten intervals, a step of 1, 2 or 5 times a power of ten; never
  // below 1 on an axis of whole numbers.
  const struct {
    double span;
    bool whole;
    double step;
  } steps[] = {{171, true, 20},    {170.5, true, 20}, {9, true, 1},     {0.4, true, 1},     {0, true, 1},
               {45, true, 5},      {1000, true, 100}, {2300, true, 500}, {65000, true, 10000}, {171, false, 20},
               {9, false, 1},      {1.71, false, 0.2}, {0.4, false, 0.05}, {0.25, false, 0.05}, {0.06, false, 0.01},
               {0, false, 1}};
  for (const auto& c : steps) EXPECT_DOUBLE_EQ(TickStep(c.span, c.whole), c.step) << c.span << (c.whole ? " whole" : "");
  EXPECT_TRUE(WholeReadings({2300, NAN, -1, 0}));
  EXPECT_FALSE(WholeReadings({60, 60.0625}));

  LogTable table;
  table.names = {QStringLiteral("OIL PRESS"), QStringLiteral("OAT"), QStringLiteral("TIME")};
  table.samples = {1, 2, 5};
  table.columns = {{60, -1, 62}, {-3, -1, 2}, {600, 630, 660}};
  EXPECT_EQ(ReadingText(table, 0, -1, 0), QStringLiteral("OIL PRESS at sample 1: 60"));
  EXPECT_EQ(ReadingText(table, 0, -1, 2.4), QStringLiteral("OIL PRESS at sample 2: no reading"));
  EXPECT_EQ(ReadingText(table, 0, -1, 4), QStringLiteral("OIL PRESS at sample 5: 62"));
  EXPECT_EQ(ReadingText(table, 1, -1, 2), QStringLiteral("OAT at sample 2: -1"));
  EXPECT_EQ(ReadingText(table, 0, 2, 652), QStringLiteral("OIL PRESS at TIME 660: 62"));
  EXPECT_EQ(ReadingText(table, 1, 2, 612), QStringLiteral("OAT at TIME 600: -3"));
}

// A log whose oil pressure the instrument could not read every ninth sample,
// beside an outside temperature that is really -1 at times: the window draws
// three columns each on its own axis, the oil pressure broken at every -1
// and never below its readings, and the samples counted in whole numbers.
TEST(LogPlotScales, WindowDrawsALogWithMissingReadings) {
  QTemporaryDir dir;
  const QString csv = dir.filePath(QStringLiteral("gaps_datalog.csv"));
  QByteArray text =
      "\"Byte # in record\",1,3,5\r\n\"# Bytes in record\",2,2,1\r\n"
      "\"Mask\",\"0x0000FFFF\",\"0x00000FFF\",\"0x000000FF\"\r\n\"Divide by\",1,16,1\r\n"
      "\"Record Type\",\"EMS\",\"EMS\",\"EMS\"\r\n\"Label\",\"RPM\",\"OIL PRESS\",\"OAT\"\r\n"
      "\"Bit Label\",\"(N/A)\",\"(N/A)\",\"(N/A)\",\"EMS raw data\"\r\n";
  for (int k = 1; k <= 171; ++k)
    text += QByteArray::number(k) + ',' + QByteArray::number(2300 + k) + ',' +
            (k % 9 == 4 ? "-1" : "60.5") + ',' + QByteArray::number(k % 5 - 2) + ",\"0x00\"\r\n";
  WriteAll(csv, text);
  frmPlot window;
  ASSERT_TRUE(window.Load(csv));
  window.Choose({QStringLiteral("RPM"), QStringLiteral("OIL PRESS"), QStringLiteral("OAT")});
  window.show();
  QApplication::processEvents();
  QChart* chart = window.View()->chart();
  QMap<qsizetype, QList<QLineSeries*>> runs;
  for (QAbstractSeries* s : chart->series())
    runs[s->property(kColumnProperty).value<qsizetype>()] << static_cast<QLineSeries*>(s);
  ASSERT_EQ(runs.size(), 3);
  // -1 at samples 4, 13, ... 166: 19 gaps, 20 runs, every reading 60.5.
  EXPECT_EQ(runs[1].size(), 20);
  for (QLineSeries* run : runs[1]) {
    EXPECT_EQ(run->name(), QStringLiteral("OIL PRESS"));
    for (const QPointF& p : run->points()) EXPECT_EQ(p.y(), 60.5);
  }
  ASSERT_EQ(runs[2].size(), 1) << "the temperature's -1 is a reading";
  EXPECT_EQ(runs[2][0]->count(), 171);
  // Every column has an axis of its own, titled with its label, in its colour,
  // ticked on whole numbers where its readings are whole: RPM 2301 to 2471,
  // OAT -2 to 2, OIL PRESS only 60.5 (an axis from 59.5 to 61.5).
  const struct {
    qsizetype column;
    const char* title;
    Qt::Alignment side;
    const char* format;
  } axes[] = {{0, "RPM", Qt::AlignLeft, "%d"}, {1, "OIL PRESS", Qt::AlignRight, "%.1f"}, {2, "OAT", Qt::AlignLeft, "%d"}};
  for (const auto& a : axes) {
    auto* axis = static_cast<QValueAxis*>(runs[a.column][0]->attachedAxes().constLast());
    EXPECT_EQ(axis->titleText(), QLatin1String(a.title));
    EXPECT_EQ(axis->alignment(), a.side) << a.title;
    EXPECT_EQ(axis->labelsColor(), runs[a.column][0]->color()) << a.title;
    EXPECT_EQ(axis->labelFormat(), QLatin1String(a.format)) << a.title;
    EXPECT_TRUE(RoundStep(axis->tickInterval())) << a.title << " " << axis->tickInterval();
  }
  EXPECT_FALSE(chart->legend()->isVisible());

  auto* x = static_cast<QValueAxis*>(chart->axes(Qt::Horizontal).first());
  EXPECT_EQ(x->titleText(), QStringLiteral("Sample")) << "a log without a TIME column is drawn over its samples";
  EXPECT_EQ(x->min(), 1);
  EXPECT_EQ(x->max(), 171);
  EXPECT_EQ(x->tickType(), QValueAxis::TicksDynamic);
  EXPECT_EQ(x->tickAnchor(), 0);
  EXPECT_EQ(x->tickInterval(), 20);
  EXPECT_EQ(x->labelFormat(), QStringLiteral("%d"));
  chart->zoomIn(QRectF(chart->plotArea().topLeft(), QSizeF(chart->plotArea().width() / 30, 10)));
  EXPECT_LT(x->max() - x->min(), 10);
  EXPECT_EQ(x->tickInterval(), 1) << "zoomed in, the ticks stay on whole samples";
  // Zoomed to a sliver of its height, the oil pressure's ticks are still
  // round steps, labelled with the decimals the step has.
  auto* oil = static_cast<QValueAxis*>(runs[1][0]->attachedAxes().constLast());
  EXPECT_LT(oil->max() - oil->min(), 0.1);
  EXPECT_TRUE(RoundStep(oil->tickInterval())) << oil->tickInterval();
  EXPECT_LE((oil->max() - oil->min()) / oil->tickInterval(), kMaxTickIntervals + 1e-9);
  const int decimals = -static_cast<int>(std::floor(std::log10(oil->tickInterval()) + 1e-9));
  EXPECT_EQ(oil->labelFormat(), QStringLiteral("%.%1f").arg(decimals));
}

// A rectangle dragged from a point on a line zooms in as one dragged from
// beside it; the right button zooms out again.
TEST(LogPlotScales, DragToZoomStartsAnywhereInThePlot) {
  QTemporaryDir dir;
  const QString csv = dir.filePath(QStringLiteral("zoom_datalog.csv"));
  QByteArray text =
      "\"Byte # in record\",1\r\n\"# Bytes in record\",2\r\n\"Mask\",\"0x0000FFFF\"\r\n\"Divide by\",1\r\n"
      "\"Record Type\",\"EMS\"\r\n\"Label\",\"RPM\"\r\n\"Bit Label\",\"(N/A)\",\"EMS raw data\"\r\n";
  for (int k = 1; k <= 100; ++k) text += QByteArray::number(k) + ",2400,\"0x00\"\r\n";
  WriteAll(csv, text);
  frmPlot window;
  ASSERT_TRUE(window.Load(csv));
  window.resize(800, 500);
  window.show();
  QApplication::processEvents();
  QChartView* view = window.View();
  QChart* chart = view->chart();
  auto* line = static_cast<QLineSeries*>(chart->series().first());
  auto* x = static_cast<QValueAxis*>(chart->axes(Qt::Horizontal).first());
  const auto onScreen = [&](QPointF value) { return view->mapFromScene(chart->mapToScene(chart->mapToPosition(value, line))); };
  const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button) {
    QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
  };
  const struct {
    const char* what;
    QPointF from;  // sample, reading
  } starts[] = {{"on the line", {20, 2400}}, {"beside the line", {20, 2400.5}}};
  for (const auto& start : starts) {
    const QPoint from = onScreen(start.from);
    const QPoint to = onScreen({60, 2399.5});
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton);
    EXPECT_NEAR(x->min(), 20, 1) << start.what;
    EXPECT_NEAR(x->max(), 60, 1) << start.what;
    mouse(QEvent::MouseButtonPress, onScreen({40, 2399.75}), Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, onScreen({40, 2399.75}), Qt::RightButton);
    EXPECT_GT(x->max() - x->min(), 60) << start.what << ": the right button zooms out";
    for (QPushButton* b : window.findChildren<QPushButton*>())
      if (b->text() == QLatin1String("Reset Zoom")) b->click();
    chart = view->chart();
    line = static_cast<QLineSeries*>(chart->series().first());
    x = static_cast<QValueAxis*>(chart->axes(Qt::Horizontal).first());
  }
}

}  // namespace
}  // namespace orvane::test
