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
    TestProgram tp;
    const sim::LogAreaPlace primary{kHeaderBlocks, kAreaBlocks};
    const QByteArray section = sim::LogHeaderV4(kHeaderBlocks, primary, {}, {}) +
                               sim::LogRingBytes(kAreaBlocks, sim::RingFill::Wrapped, 7);
    LogLayout layout;
    layout.formatVersion = 4;
    layout.sectionBlocks = kHeaderBlocks;
    const QByteArray hex = BytesToHex(section);
    ASSERT_TRUE(ParseLogHeader(*tp.program, hex, layout));
    const QByteArray records = UnwrapLog(*tp.program, PrimaryLogRecords(hex, layout), -1, layout);
    ASSERT_TRUE(WriteLogCsv(*tp.program, layout, records, Csv()));
  }
  static void TearDownTestSuite() { delete dir_; }
  static QString Csv() { return dir_->filePath(QStringLiteral("big_datalog.csv")); }
  static QTemporaryDir* dir_;
};
QTemporaryDir* LogPlotTest::dir_ = nullptr;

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
  ASSERT_EQ(series.size(), 2);
  for (int s = 0; s < 2; ++s) {
    const auto* line = static_cast<QLineSeries*>(series[s]);
    EXPECT_EQ(line->name(), table->names[chosen[s]]);
    EXPECT_LE(line->count(), kMaxPlotPoints + 2);
    EXPECT_GT(line->count(), kMaxPlotPoints / 2);
    double low = INFINITY, high = -INFINITY, drawnLow = INFINITY, drawnHigh = -INFINITY;
    for (double v : table->columns[chosen[s]])
      if (!std::isnan(v)) low = std::min(low, v), high = std::max(high, v);
    for (const QPointF& p : line->points()) drawnLow = std::min(drawnLow, p.y()), drawnHigh = std::max(drawnHigh, p.y());
    EXPECT_EQ(drawnLow, low) << "the lowest value survives the thinning";
    EXPECT_EQ(drawnHigh, high) << "and so does the highest";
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
  // The first series' colour is on the image: the line is drawn, not just the axes.
  QChart themed;
  auto* series = new QLineSeries;
  themed.addSeries(series);
  const QColor first = series->color();
  int near = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      near += std::abs(c.red() - first.red()) + std::abs(c.green() - first.green()) + std::abs(c.blue() - first.blue()) < 60;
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
  EXPECT_EQ(window.View()->chart()->series()[1]->name(), QStringLiteral("OIL TEMP"));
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

}  // namespace
}  // namespace orvane::test
