/*
 * Plots a data log table. Load reads the file into table_, lists its columns as check boxes with
 * the first one ticked, and picks the column for the bottom axis. Redraw then builds a fresh chart
 * from the ticked columns, and it runs again whenever a tick changes. Load and Choose set ticks
 * with the list's signals blocked, so each ends in exactly one Redraw. Zooming moves the axes of
 * the current chart, so rebuilding the chart is what resets the view. Every line series gets a
 * hover tooltip that reads its sample back from table_.
 */
#include "gui/frmPlot.h"

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace orvane {

namespace {

constexpr int kColumnListWidthPx = 180;
// Pixels the plot area scrolls for one arrow key press.
constexpr int kPanStepPx = 40;
constexpr QSize kStartSize(900, 560);

}  // namespace

frmPlot::frmPlot(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmPlot"));
  setWindowTitle(QStringLiteral("Data Log Plot"));
  lblFile_ = new QLabel(this);
  lblFile_->setWordWrap(true);
  lstColumns_ = new QListWidget(this);
  lstColumns_->setFixedWidth(kColumnListWidthPx);
  chartView_ = new QChartView(this);
  chartView_->setRubberBand(QChartView::RectangleRubberBand);
  cmdResetZoom_ = new QPushButton(QStringLiteral("Reset Zoom"), this);
  cmdOpen_ = new QPushButton(QStringLiteral("Open..."), this);

  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Columns:"), this));
  left->addWidget(lstColumns_, 1);
  left->addWidget(cmdResetZoom_);
  left->addWidget(cmdOpen_);
  auto* right = new QVBoxLayout;
  right->addWidget(lblFile_);
  right->addWidget(chartView_, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(right, 1);
  resize(kStartSize);

  // itemChanged fires for each check the user toggles; Load and Choose block it while they set
  // many ticks.
  connect(lstColumns_, &QListWidget::itemChanged, this, [this] { Redraw(); });
  // Zooming and panning both move the axes: a fresh chart shows the whole log.
  connect(cmdResetZoom_, &QPushButton::clicked, this, [this] { Redraw(); });
  connect(cmdOpen_, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Plot a data log"), QString(),
                                                      QStringLiteral("Comma Separated Values (*.csv);;All Files (*)"));
    // A cancelled dialog gives an empty path, and the plot already shown stays.
    if (!path.isEmpty()) Load(path);
  });
}

bool frmPlot::Load(const QString& path, QString* error) {
  QString reason;
  std::optional<LogTable> table = ReadLogTable(path, &reason);
  if (error) *error = reason;
  lstColumns_->clear();
  // On failure the table becomes empty, so neither the list nor the chart keeps the previous
  // file's columns.
  table_ = table ? std::move(*table) : LogTable{};
  xColumn_ = DefaultXColumn(table_);
  lblFile_->setText(table ? QFileInfo(path).fileName() : QFileInfo(path).fileName() + QStringLiteral(": ") + reason);
  // Blocked so the per-item check states below do not each trigger Redraw; the single Redraw
  // follows the loop.
  const QSignalBlocker quiet(lstColumns_);
  for (qsizetype c = 0; c < table_.names.size(); ++c) {
    auto* item = new QListWidgetItem(table_.names[c], lstColumns_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(c == 0 ? Qt::Checked : Qt::Unchecked);
  }
  Redraw();
  return table.has_value();
}

QStringList frmPlot::Chosen() const {
  QStringList names;
  for (int i = 0; i < lstColumns_->count(); ++i)
    if (lstColumns_->item(i)->checkState() == Qt::Checked) names << lstColumns_->item(i)->text();
  return names;
}

void frmPlot::Choose(const QStringList& names) {
  const QSignalBlocker quiet(lstColumns_);
  for (int i = 0; i < lstColumns_->count(); ++i)
    lstColumns_->item(i)->setCheckState(names.contains(lstColumns_->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
  Redraw();
}

void frmPlot::Redraw() {
  QVector<qsizetype> columns;
  for (const QString& name : Chosen()) columns << FindLogColumn(table_, name);
  QChart* old = chartView_->chart();
  QChart* chart = MakeLogChart(table_, columns, xColumn_);
  // The view gives up ownership of its previous chart on setChart, so that chart is deleted here,
  // after the new one is in place.
  chartView_->setChart(chart);
  chartView_->setRenderHint(QPainter::Antialiasing, DrawSmooth(table_));
  delete old;
  // The pointer names the reading of the sample nearest to it, as the
  // column holds it.
  for (QAbstractSeries* series : chart->series()) {
    // Each series carries its table column in a property; the index is captured by value for that
    // series' tooltip.
    const qsizetype column = series->property(kColumnProperty).value<qsizetype>();
    connect(static_cast<QLineSeries*>(series), &QLineSeries::hovered, this,
            [this, column](const QPointF& point, bool entered) {
              if (entered)
                QToolTip::showText(QCursor::pos(), ReadingText(table_, column, xColumn_, point.x()), chartView_);
              else
                QToolTip::hideText();
            });
  }
}

void frmPlot::keyPressEvent(QKeyEvent* event) {
  QChart* chart = chartView_->chart();
  switch (event->key()) {
    case Qt::Key_Left: chart->scroll(-kPanStepPx, 0); break;
    case Qt::Key_Right: chart->scroll(kPanStepPx, 0); break;
    case Qt::Key_Up: chart->scroll(0, kPanStepPx); break;
    case Qt::Key_Down: chart->scroll(0, -kPanStepPx); break;
    case Qt::Key_Plus: chart->zoomIn(); break;
    case Qt::Key_Minus: chart->zoomOut(); break;
    // Other keys go to QDialog, so Escape and Enter keep their dialog behaviour.
    default: QDialog::keyPressEvent(event);
  }
}

}  // namespace orvane
