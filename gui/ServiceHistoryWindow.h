// The "Service History" window: the records of the service history in a
// table, newest first, filtered by serial number, product, action, dates and
// result; for the chosen record its logbook entry and its files' folder, and
// the rows shown exported to a CSV file.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QVector>

#include "history/ServiceHistory.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace orvane {

class Program;

// The records the filter lets through, as table rows.
class ServiceHistoryModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  void SetRecords(QVector<ServiceRecord> records);
  void SetFilter(const HistoryFilter& filter);
  const ServiceRecord* Record(int row) const;
  QVector<ServiceRecord> ShownRecords() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QVector<ServiceRecord> records_;
  QVector<int> shown_;
  HistoryFilter filter_;
};

class ServiceHistoryWindow : public QDialog {
  Q_OBJECT

 public:
  ServiceHistoryWindow(Program& program, QWidget* parent);

  // Reads the history again.
  void Reload();
  ServiceHistoryModel& Model() { return model_; }

 private:
  void ApplyFilter();
  void ChosenChanged();
  void CopyLogbookEntry();
  void OpenFolder();
  void ExportCsv();

  Program& program_;
  ServiceHistoryModel model_;
  QLineEdit* serial_;
  QComboBox* product_;
  QLineEdit* action_;
  QDateEdit* from_;
  QDateEdit* to_;
  QComboBox* result_;
  QTableView* table_;
  QLabel* count_;
  QPushButton* copy_;
  QPushButton* folder_;
  QString notice_;  // where the records came from, when not from where they should
};

}  // namespace orvane
