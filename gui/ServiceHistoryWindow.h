// The "Service History" window: the records of the service history in a
// table, newest first, filtered by serial number, product, action, dates and
// result; for the chosen record its logbook entry (copied, or as a printable
// PDF page) and its files' folder, and the rows shown exported to a CSV file.
// A second tab lists the fleet: one line per instrument.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QVector>

#include "history/Fleet.h"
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

// One row per instrument; sorted by the view (the sort role holds numbers
// and dates as they order).
class FleetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  void SetRows(QVector<FleetRow> rows);
  const QVector<FleetRow>& Rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QVector<FleetRow> rows_;
};

class ListingMailbox;

class ServiceHistoryWindow : public QDialog {
  Q_OBJECT

 public:
  ServiceHistoryWindow(Program& program, QWidget* parent);

  // Reads the history again, on the history thread: the window stays
  // responsive while a server takes its time, and shows the records when
  // they come.
  void Reload();
  bool Reading() const { return reading_; }
  ServiceHistoryModel& Model() { return model_; }
  FleetModel& Fleet() { return fleet_; }

 private:
  friend class ListingMailbox;  // hands over what the history thread read
  void Show(HistoryListing listing);
  void ApplyFilter();
  void ChosenChanged();
  void CopyLogbookEntry();
  void SaveLogbookPdf();
  void OpenFolder();
  void ExportCsv();

  Program& program_;
  ServiceHistoryModel model_;
  FleetModel fleet_;
  QLineEdit* serial_;
  QComboBox* product_;
  QLineEdit* action_;
  QDateEdit* from_;
  QDateEdit* to_;
  QComboBox* result_;
  QTableView* table_;
  QLabel* count_;
  QPushButton* copy_;
  QPushButton* pdf_;
  QPushButton* folder_;
  QString notice_;  // where the records came from, when not from where they should
  bool reading_ = false;
};

}  // namespace orvane
