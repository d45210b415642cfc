/*
 * Shows the service history in a dialog: a Records tab whose filter controls narrow the records,
 * and a Fleet tab with one row per device. Reload has the history thread read the listing;
 * ListingMailbox brings it back to the GUI thread and to Show, which fills both models.
 * ServiceHistoryModel keeps every record and, in shown_, the indices of those the current filter
 * passes; the view rows are shown_ rows. The buttons act on the one selected record, and CSV
 * export writes the records shown.
 */
#include "gui/ServiceHistoryWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <deque>
#include <map>
#include <mutex>

#include "history/HistoryThread.h"
#include "link/SafeMsgBox.h"
#include "platform/AtomicFile.h"
#include "plot/LogbookPdf.h"
#include "shell/FileRoutines.h"
#include "shell/Program.h"

namespace orvane {

namespace {

// The order here must match kHeadings and the switch in ServiceHistoryModel::data; kColumns is the
// number of columns.
enum Column { kTime, kProduct, kSerial, kAction, kResult, kBefore, kAfter, kWorkstation, kUser, kColumns };

// In the pipe-separated description and pattern form that QtUi::QtFilter turns into a Qt filter.
const QString kCsvFilter = QStringLiteral("Comma-separated values (*.csv)|*.csv|All Files (*.*)|*.*");
const QString kPdfFilter = QStringLiteral("PDF documents (*.pdf)|*.pdf|All Files (*.*)|*.*");

// The order here must match the fleet headings and the switch in FleetModel::data.
enum FleetColumn { kFleetProduct, kFleetSerial, kFleetVersion, kFleetAction, kFleetDate, kFleetNewer, kFleetColumns };

}  // namespace

// The current filter is applied again, so shown_ indexes the new records and not the old ones.
void ServiceHistoryModel::SetRecords(QVector<ServiceRecord> records) {
  records_ = std::move(records);
  SetFilter(filter_);
}

// The whole model is reset, since any number of rows may come or go. shown_ keeps the records' own
// order.
void ServiceHistoryModel::SetFilter(const HistoryFilter& filter) {
  beginResetModel();
  filter_ = filter;
  shown_.clear();
  for (int i = 0; i < records_.size(); ++i)
    if (filter_.Matches(records_[i])) shown_.append(i);
  endResetModel();
}

// Maps a view row to its record; out of range gives null, which data and the buttons take as no
// record.
const ServiceRecord* ServiceHistoryModel::Record(int row) const {
  return row >= 0 && row < shown_.size() ? &records_[shown_[row]] : nullptr;
}

// Copies in view order, so the CSV export follows the filter.
QVector<ServiceRecord> ServiceHistoryModel::ShownRecords() const {
  QVector<ServiceRecord> shown;
  for (const int i : shown_) shown.append(records_[i]);
  return shown;
}

// A flat table: a valid parent has no rows below it.
int ServiceHistoryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_.size(); }
int ServiceHistoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant ServiceHistoryModel::data(const QModelIndex& index, int role) const {
  const ServiceRecord* r = Record(index.row());
  if (!r || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  // Every column shows the record's message as its tooltip.
  if (role == Qt::ToolTipRole) return r->message;
  switch (index.column()) {
    case kTime: return r->time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case kProduct: return r->product;
    case kSerial:
      // For example, serial 1234 with host serial 56 shows "1234 (on 56)"; serial 0 shows nothing.
      return r->serial > 0 ? QString::number(r->serial) + (r->hostSerial > 0 ? QStringLiteral(" (on ") +
                                                                                   QString::number(r->hostSerial) + QLatin1Char(')')
                                                                             : QString())
                           : QString();
    case kAction: return r->action;
    case kResult: return r->result;
    case kBefore: return r->versionBefore;
    case kAfter: return r->versionAfter;
    case kWorkstation: return r->workstation;
    case kUser: return r->user;
    default: return {};
  }
}

QVariant ServiceHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kHeadings[kColumns] = {"Time", "Product", "S/N", "Action", "Result", "Firmware before",
                                                  "Firmware after", "Workstation", "User"};
  return QString::fromLatin1(kHeadings[section]);
}

void FleetModel::SetRows(QVector<FleetRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int FleetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }
int FleetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kFleetColumns; }

QVariant FleetModel::data(const QModelIndex& index, int role) const {
  // The sort proxy reads Qt::UserRole, so each column gives a value to sort by there and text to
  // show for DisplayRole.
  if (index.row() < 0 || index.row() >= rows_.size() || (role != Qt::DisplayRole && role != Qt::UserRole)) return {};
  const FleetRow& r = rows_[index.row()];
  const bool sorting = role == Qt::UserRole;
  switch (index.column()) {
    case kFleetProduct: return r.product;
    // Sorting by number puts 9 before 10.
    case kFleetSerial: return sorting ? QVariant(r.serial) : QVariant(QString::number(r.serial));
    case kFleetVersion: return r.version;
    // A result other than succeeded is added, as in "Update (Failed)".
    case kFleetAction: return r.lastAction + (r.lastResult == kResultSucceeded ? QString() : QStringLiteral(" (") + r.lastResult + QLatin1Char(')'));
    // Sorting by the full time; the text shows minutes only.
    case kFleetDate: return sorting ? QVariant(r.lastTime) : QVariant(r.lastTime.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    // Without newer firmware the cell shows "no" but sorts as empty text.
    case kFleetNewer: return r.newer ? r.offered : sorting ? QString() : QStringLiteral("no");
    default: return {};
  }
}

QVariant FleetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kHeadings[kFleetColumns] = {"Product", "S/N", "Firmware", "Last action", "Date", "Newer firmware"};
  return QString::fromLatin1(kHeadings[section]);
}

ServiceHistoryWindow::ServiceHistoryWindow(Program& program, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      program_(program) {
  setWindowTitle(QStringLiteral(" Service History"));
  serial_ = new QLineEdit(this);
  serial_->setPlaceholderText(QStringLiteral("any"));
  product_ = new QComboBox(this);
  product_->addItem(QStringLiteral("All products"), 0);
  // Item data is the product type, 0 for all products; ApplyFilter reads it as productType.
  for (const ProductListEntry& entry : program.mainWindow.products) product_->addItem(entry.text, entry.type);
  action_ = new QLineEdit(this);
  action_->setPlaceholderText(QStringLiteral("any"));
  from_ = new QDateEdit(this);
  to_ = new QDateEdit(QDate::currentDate(), this);
  for (QDateEdit* date : {from_, to_}) {
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  }
  // The earliest date stands for "from the start".
  from_->setMinimumDate(QDate(2000, 1, 1));
  from_->setSpecialValueText(QStringLiteral("the start"));
  from_->setDate(from_->minimumDate());
  // The filter row never squeezes a date below what it needs to show; the
  // box's own hint is a digit short for some dates.
  for (QDateEdit* date : {from_, to_})
    date->setMinimumWidth(date->sizeHint().width() + date->fontMetrics().horizontalAdvance(QLatin1Char('0')));
  result_ = new QComboBox(this);
  // The empty data stands for any result in the filter.
  result_->addItem(QStringLiteral("Any result"), QString());
  for (const QString& result : {kResultSucceeded, kResultFailed, kResultCanceled, kResultRefused}) result_->addItem(result, result);

  auto* filters = new QHBoxLayout;
  // Each label and field gets its own form layout, side by side in the filter row.
  auto addFilter = [this, filters](const QString& label, QWidget* field) {
    auto* form = new QFormLayout;
    form->addRow(new QLabel(label, this), field);
    filters->addLayout(form);
  };
  addFilter(QStringLiteral("S/N:"), serial_);
  addFilter(QStringLiteral("Product:"), product_);
  addFilter(QStringLiteral("Action:"), action_);
  addFilter(QStringLiteral("From:"), from_);
  addFilter(QStringLiteral("To:"), to_);
  addFilter(QStringLiteral("Result:"), result_);

  table_ = new QTableView(this);
  // The table has no sort proxy, so a view row is a model row, which Record relies on.
  table_->setModel(&model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  count_ = new QLabel(this);
  count_->setWordWrap(true);
  copy_ = new QPushButton(QStringLiteral("Copy logbook entry"), this);
  pdf_ = new QPushButton(QStringLiteral("Save logbook entry as PDF..."), this);
  folder_ = new QPushButton(QStringLiteral("Open folder"), this);
  auto* exportCsv = new QPushButton(QStringLiteral("Export CSV..."), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  // With no button taking the default, Enter in a filter box presses none of them.
  for (QPushButton* button : {copy_, pdf_, folder_, exportCsv, close}) button->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(copy_);
  buttons->addWidget(pdf_);
  buttons->addWidget(folder_);
  buttons->addWidget(exportCsv);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* recordsTab = new QWidget(this);
  auto* records = new QVBoxLayout(recordsTab);
  records->addLayout(filters);
  records->addWidget(table_, 1);
  auto* fleetSorted = new QSortFilterProxyModel(this);
  fleetSorted->setSourceModel(&fleet_);
  // The proxy sorts by the UserRole values, numbers and times rather than text.
  fleetSorted->setSortRole(Qt::UserRole);
  auto* fleetTable = new QTableView(this);
  fleetTable->setModel(fleetSorted);
  fleetTable->setSortingEnabled(true);
  // Newest first when the window opens.
  fleetTable->sortByColumn(kFleetDate, Qt::DescendingOrder);
  fleetTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  fleetTable->verticalHeader()->hide();
  fleetTable->horizontalHeader()->setStretchLastSection(true);
  auto* tabs = new QTabWidget(this);
  tabs->addTab(recordsTab, QStringLiteral("Records"));
  tabs->addTab(fleetTable, QStringLiteral("Fleet"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs, 1);
  layout->addWidget(count_);
  layout->addLayout(buttons);

  connect(serial_, &QLineEdit::textChanged, this, &ServiceHistoryWindow::ApplyFilter);
  connect(action_, &QLineEdit::textChanged, this, &ServiceHistoryWindow::ApplyFilter);
  connect(product_, &QComboBox::currentIndexChanged, this, &ServiceHistoryWindow::ApplyFilter);
  connect(result_, &QComboBox::currentIndexChanged, this, &ServiceHistoryWindow::ApplyFilter);
  connect(from_, &QDateEdit::dateChanged, this, &ServiceHistoryWindow::ApplyFilter);
  connect(to_, &QDateEdit::dateChanged, this, &ServiceHistoryWindow::ApplyFilter);
  // The buttons follow the selection; a model reset clears it, so ApplyFilter also calls
  // ChosenChanged.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ServiceHistoryWindow::ChosenChanged);
  connect(copy_, &QPushButton::clicked, this, &ServiceHistoryWindow::CopyLogbookEntry);
  connect(pdf_, &QPushButton::clicked, this, &ServiceHistoryWindow::SaveLogbookPdf);
  connect(folder_, &QPushButton::clicked, this, &ServiceHistoryWindow::OpenFolder);
  connect(exportCsv, &QPushButton::clicked, this, &ServiceHistoryWindow::ExportCsv);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  resize(1000, 520);
  // Last, after every widget the listing's arrival touches exists.
  Reload();
}

// Brings listings read on the history thread to the windows that asked for
// them. It lives as long as the application, so the history thread may always
// wake it; the listing passes under its own mutex and Qt's queue only wakes
// it (by name), and a window closed meanwhile is simply not found.
class ListingMailbox : public QObject {
  Q_OBJECT

 public:
  // On the window's thread.
  static ListingMailbox& Instance() {
    // Made once and owned by the application object. Reload calls Instance before posting, so the
    // history thread only reaches a mailbox already made.
    static auto* mailbox = new ListingMailbox(qApp);
    return *mailbox;
  }
  // Each Reload gets a new id; the window is held as a QPointer, which turns null if the window is
  // destroyed first.
  int Expect(ServiceHistoryWindow* window) {
    waiting_[++lastId_] = window;
    return lastId_;
  }
  // On the history thread.
  void Deliver(int id, HistoryListing listing) {
    {
      const std::lock_guard lock(mutex_);
      arrived_.emplace_back(id, std::move(listing));
    }
    // Wakes Hand by name on the mailbox's thread; several wakings may queue, and a later one just
    // finds nothing waiting.
    QMetaObject::invokeMethod(this, "Hand", Qt::QueuedConnection);
  }

 private:
  using QObject::QObject;
  Q_INVOKABLE void Hand() {
    std::deque<std::pair<int, HistoryListing>> arrived;
    {
      const std::lock_guard lock(mutex_);
      // Takes the whole queue under the lock and hands it on without it, so the history thread
      // never waits on a window.
      arrived.swap(arrived_);
    }
    for (auto& [id, listing] : arrived) {
      const auto it = waiting_.find(id);
      // An id no window waits for any more is dropped.
      if (it == waiting_.end()) continue;
      const QPointer<ServiceHistoryWindow> window = it->second;
      // Erased, so each listing reaches its window at most once.
      waiting_.erase(it);
      if (window) window->Show(std::move(listing));
    }
  }

  std::map<int, QPointer<ServiceHistoryWindow>> waiting_;  // window's thread only
  int lastId_ = 0;
  std::mutex mutex_;
  std::deque<std::pair<int, HistoryListing>> arrived_;  // guarded by mutex_
};

void ServiceHistoryWindow::Reload() {
  // Holds ApplyFilter off until the listing arrives, so the old records are not filtered
  // meanwhile.
  reading_ = true;
  count_->setText(QStringLiteral("Reading the service history..."));
  const int id = ListingMailbox::Instance().Expect(this);
  // The task holds only the id and a place taken now, nothing of the window, since it may run
  // after the window is gone.
  history_thread::Post([id, place = HistoryPlaceOf(program_)] {
    ListingMailbox::Instance().Deliver(id, ReadHistory(place));
  });
}

void ServiceHistoryWindow::Show(HistoryListing listing) {
  reading_ = false;
  notice_ = listing.notice;
  // The fleet is built before the records are moved into the model, which leaves listing.records
  // empty.
  fleet_.SetRows(FleetOf(listing.records, CatalogueOffers(program_)));
  model_.SetRecords(std::move(listing.records));
  // Filters again by what the controls show now, which may have changed while reading.
  ApplyFilter();
  table_->resizeColumnsToContents();
}

void ServiceHistoryWindow::ApplyFilter() {
  if (reading_) return;
  HistoryFilter filter;
  // Empty or non-numeric text gives 0.
  filter.serial = serial_->text().trimmed().toInt();
  filter.productType = product_->currentData().toInt();
  filter.action = action_->text().trimmed();
  if (from_->date() != from_->minimumDate()) filter.from = from_->date();
  filter.to = to_->date();
  filter.result = result_->currentData().toString();
  model_.SetFilter(filter);
  count_->setText(QStringLiteral("Records shown: %1.").arg(model_.rowCount()) +
                  (notice_.isEmpty() ? QString() : QLatin1Char(' ') + notice_));
  ChosenChanged();
}

void ServiceHistoryWindow::ChosenChanged() {
  const QModelIndexList rows = table_->selectionModel()->selectedRows();
  const ServiceRecord* r = rows.isEmpty() ? nullptr : model_.Record(rows.first().row());
  copy_->setEnabled(r);
  pdf_->setEnabled(r);
  // Enabled only when the record names a file or a package to find the folder of.
  folder_->setEnabled(r && (!r->files.isEmpty() || !r->package.isEmpty()));
}

void ServiceHistoryWindow::CopyLogbookEntry() {
  const QModelIndexList rows = table_->selectionModel()->selectedRows();
  if (const ServiceRecord* r = rows.isEmpty() ? nullptr : model_.Record(rows.first().row()))
    QApplication::clipboard()->setText(LogbookEntry(*r));
}

void ServiceHistoryWindow::SaveLogbookPdf() {
  const QModelIndexList rows = table_->selectionModel()->selectedRows();
  const ServiceRecord* r = rows.isEmpty() ? nullptr : model_.Record(rows.first().row());
  if (!r) return;
  const QString path = ShowSaveDialog(program_.ui, program_.settings.datalogFolder, kPdfFilter, LogbookPdfName(*r));
  // Empty when the dialog was cancelled.
  if (path.isEmpty()) return;
  QString error;
  // Written atomically; a failure is shown with the path and the reason.
  if (!WriteFileAtomically(path, LogbookPdf(*r), &error))
    SafeMsgBox(program_, QStringLiteral("The logbook entry could not be written to ") + path + QStringLiteral(": ") + error,
               Mb::IconError, QStringLiteral("Save logbook entry"));
}

void ServiceHistoryWindow::OpenFolder() {
  const QModelIndexList rows = table_->selectionModel()->selectedRows();
  const ServiceRecord* r = rows.isEmpty() ? nullptr : model_.Record(rows.first().row());
  if (!r) return;
  // The first written file, else the package; its folder is opened.
  const QString file = r->files.isEmpty() ? r->package : r->files.first();
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

void ServiceHistoryWindow::ExportCsv() {
  const QString path = ShowSaveDialog(program_.ui, program_.settings.datalogFolder, kCsvFilter,
                                      QStringLiteral("service_history.csv"));
  if (path.isEmpty()) return;
  QString error;
  // Only the records the filter shows, in table order.
  if (!WriteFileAtomically(path, RecordsCsv(model_.ShownRecords()), &error))
    SafeMsgBox(program_, QStringLiteral("The service history could not be written to ") + path + QStringLiteral(": ") + error,
               Mb::IconError, QStringLiteral("Export CSV"));
}

}  // namespace orvane

#include "ServiceHistoryWindow.moc"
