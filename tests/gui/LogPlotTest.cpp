// The plot of a data log: a full 4 MiB area written as CSV by the program,
// read back and drawn offscreen; the series chosen, their extremes kept by
// the thinning, and the refusals of a wrong column or a file of another kind.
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
#include <QLegendMarker>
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
// column spans its own scale, the -1 left out of it.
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
  ASSERT_EQ(series.size(), 2) << "a stretch of samples without any reading would break a line";
  const QString names[] = {QStringLiteral("RPM: 2300 to 2499"), QStringLiteral("OIL PRESS: 60 to 61.9375")};
  for (int s = 0; s < 2; ++s) {
    const auto* line = static_cast<QLineSeries*>(series[s]);
    EXPECT_EQ(line->name(), names[s]);
    EXPECT_LE(line->count(), kMaxPlotPoints + 2);
    EXPECT_GT(line->count(), kMaxPlotPoints / 2);
    double drawnLow = INFINITY, drawnHigh = -INFINITY;
    for (const QPointF& p : line->points()) drawnLow = std::min(drawnLow, p.y()), drawnHigh = std::max(drawnHigh, p.y());
    EXPECT_EQ(drawnLow, 0) << "the lowest reading survives the thinning, at the foot of its scale";
    EXPECT_EQ(drawnHigh, 100) << "and so does the highest, at the top";
  }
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
  ASSERT_EQ(window.View()->chart()->series().size(), 2);
  EXPECT_TRUE(window.View()->chart()->series()[1]->name().startsWith(QStringLiteral("OIL TEMP: ")));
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
  EXPECT_EQ(window.View()->chart()->series().size(), 2) << "the columns ticked stay";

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
  runs = PlotSegments(x, ValidReadings(y));
  ASSERT_EQ(runs.size(), 2);
  EXPECT_LE(runs[0].last().x(), 4000) << "samples 4001 to 4020 hold no reading";
  EXPECT_GE(runs[1].first().x(), 4021);
  for (const QList<QPointF>& run : runs)
    for (const QPointF& p : run) EXPECT_GE(p.y(), 60) << "no point dips to the mark";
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
  // At most ten intervals, a step of 1, 2 or 5 times a power of ten, never below 1.
  const std::pair<double, double> steps[] = {{171, 20}, {170.5, 20}, {9, 1}, {0.4, 1}, {0, 1},
                                             {45, 5},   {1000, 100}, {2300, 500}, {65000, 10000}};
  for (const auto& [span, step] : steps) EXPECT_EQ(SampleTickStep(span), step) << span;

  LogTable table;
  table.names = {QStringLiteral("OIL PRESS"), QStringLiteral("OAT")};
  table.samples = {1, 2, 5};
  table.columns = {{60, -1, 62}, {-3, -1, 2}};
  EXPECT_EQ(ReadingText(table, 0, 0), QStringLiteral("OIL PRESS at sample 1: 60"));
  EXPECT_EQ(ReadingText(table, 0, 2.4), QStringLiteral("OIL PRESS at sample 2: no reading"));
  EXPECT_EQ(ReadingText(table, 0, 4), QStringLiteral("OIL PRESS at sample 5: 62"));
  EXPECT_EQ(ReadingText(table, 1, 2), QStringLiteral("OAT at sample 2: -1"));
}

// A log whose oil pressure the instrument could not read every ninth sample,
// beside an outside temperature that is really -1 at times: the window draws
// three columns each on its own scale, the oil pressure broken at every -1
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
  // -1 at samples 4, 13, ... 166: 19 gaps, 20 runs; every reading is 60.5, the
  // middle of its own scale.
  EXPECT_EQ(runs[1].size(), 20);
  for (QLineSeries* run : runs[1]) {
    EXPECT_EQ(run->name(), QStringLiteral("OIL PRESS: 60.5"));
    for (const QPointF& p : run->points()) EXPECT_EQ(p.y(), 50);
  }
  ASSERT_EQ(runs[2].size(), 1) << "the temperature's -1 is a reading";
  EXPECT_EQ(runs[2][0]->count(), 171);
  EXPECT_EQ(runs[2][0]->name(), QStringLiteral("OAT: -2 to 2"));
  EXPECT_EQ(runs[0][0]->name(), QStringLiteral("RPM: 2301 to 2471"));
  int legendEntries = 0;
  for (QLegendMarker* marker : chart->legend()->markers()) legendEntries += marker->isVisible();
  EXPECT_EQ(legendEntries, 3) << "one legend entry per column";

  auto* x = static_cast<QValueAxis*>(chart->axes(Qt::Horizontal).first());
  EXPECT_EQ(x->min(), 1);
  EXPECT_EQ(x->max(), 171);
  EXPECT_EQ(x->tickType(), QValueAxis::TicksDynamic);
  EXPECT_EQ(x->tickAnchor(), 0);
  EXPECT_EQ(x->tickInterval(), 20);
  EXPECT_EQ(x->labelFormat(), QStringLiteral("%d"));
  chart->zoomIn(QRectF(chart->plotArea().topLeft(), QSizeF(chart->plotArea().width() / 30, 10)));
  EXPECT_LT(x->max() - x->min(), 10);
  EXPECT_EQ(x->tickInterval(), 1) << "zoomed in, the ticks stay on whole samples";
}

}  // namespace
}  // namespace orvane::test
