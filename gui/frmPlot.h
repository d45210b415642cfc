// The plot window of a data log CSV file: the columns to show on the left,
// the chart on the right (over the log's TIME column when it has one), the
// pointer over a line naming its reading. Drag a rectangle anywhere in the
// plot, on a line or beside it, to zoom in; the right button zooms out, the
// arrow keys pan, "Reset Zoom" shows the whole log again, "Open..." plots
// another file.
#pragma once

#include <QDialog>

#include "plot/LogPlot.h"

class QChartView;
class QLabel;
class QListWidget;
class QPushButton;

namespace orvane {

class frmPlot : public QDialog {
  Q_OBJECT

 public:
  explicit frmPlot(QWidget* parent = nullptr);
  // Shows the file, its first column ticked; false (and the reason in the
  // window and in error) when it is no data log file.
  bool Load(const QString& path, QString* error = nullptr);
  // The columns ticked, by name.
  QStringList Chosen() const;
  void Choose(const QStringList& names);
  QChartView* View() const { return chartView_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Redraw();

  LogTable table_;
  qsizetype xColumn_ = -1;  // along the bottom; -1: the sample number
  QLabel* lblFile_;
  QListWidget* lstColumns_;
  QChartView* chartView_;
  QPushButton* cmdResetZoom_;
  QPushButton* cmdOpen_;
};

}  // namespace orvane
