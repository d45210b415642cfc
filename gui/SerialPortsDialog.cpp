/*
 * Lists the serial ports as the port map in the data folder numbers them, and lets the user give
 * the chosen port a number or keep the instrument search off it. Refresh reads the map, rebuilds
 * ports_ and the list lines in step, and hands the controls to ShowChosen. GiveNumber and
 * SetNeverSearch change the map only through EditMap, which saves it and then calls Refresh, so
 * the list always shows the map as saved. A list line without an entry in ports_ (an error or "no
 * port" line) counts as nothing chosen.
 */
#include "gui/SerialPortsDialog.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "platform/PortMap.h"

namespace orvane {

SerialPortsDialog::SerialPortsDialog(const QString& dataFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), dataFolder_(dataFolder) {
  setWindowTitle(QStringLiteral(" Serial Ports"));
  auto* note = new QLabel(QStringLiteral("The serial ports by the numbers the program knows them by. Choose a port to "
                                         "give it a number,\nor to keep the search for an instrument off it (it is "
                                         "then used only when held or asked for)."),
                          this);
  list_ = new QListWidget(this);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  number_ = new QSpinBox(this);
  number_->setRange(PortMap::kFirstPort, PortMap::kLastPort);
  number_->setPrefix(QStringLiteral("Comm "));
  giveNumber_ = new QPushButton(QStringLiteral("Give Number"), this);
  giveNumber_->setAutoDefault(false);
  neverSearch_ = new QCheckBox(QStringLiteral("Never search"), this);
  result_ = new QLabel(this);
  result_->setWordWrap(true);
  result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* refresh = new QPushButton(QStringLiteral("Refresh"), this);
  refresh->setAutoDefault(false);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  auto* chosen = new QHBoxLayout;
  chosen->addWidget(number_);
  chosen->addWidget(giveNumber_);
  chosen->addSpacing(12);
  chosen->addWidget(neverSearch_);
  chosen->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(refresh);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note);
  layout->addWidget(list_);
  layout->addLayout(chosen);
  layout->addWidget(result_);
  layout->addLayout(buttons);
  connect(list_, &QListWidget::currentRowChanged, this, &SerialPortsDialog::ShowChosen);
  connect(giveNumber_, &QPushButton::clicked, this, &SerialPortsDialog::GiveNumber);
  // clicked is emitted only by the user, so the setChecked in ShowChosen never writes to the map.
  connect(neverSearch_, &QCheckBox::clicked, this, &SerialPortsDialog::SetNeverSearch);
  // Clears an older result before listing again; EditMap sets its result before calling Refresh,
  // which leaves the text in place.
  connect(refresh, &QPushButton::clicked, this, [this] {
    result_->clear();
    Refresh();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  Refresh();
}

void SerialPortsDialog::Refresh() {
  // The row is saved before the list is emptied and is chosen again below only if it still names a
  // port.
  const int row = list_->currentRow();
  list_->clear();
  ports_.clear();
  PortMap map;
  QString error;
  if (!map.Load(PortMap::FilePath(dataFolder_), &error)) {
    // This line has no entry in ports_, so ports_ stays empty and every row check treats it as
    // nothing chosen.
    list_->addItem(QStringLiteral("The port map cannot be read: ") + error);
  } else {
    ports_ = ListSerialPorts(map);
    for (const SerialPortEntry& port : ports_) list_->addItem(DescribeSerialPort(port));
    if (list_->count() == 0) list_->addItem(QStringLiteral("No serial port found."));
  }
  if (row >= 0 && row < static_cast<int>(ports_.size())) list_->setCurrentRow(row);
  ShowChosen();
  // Wide enough for the longest line where the screen allows; the list
  // scrolls sideways beyond that.
  const int widest = std::max(list_->sizeHintForColumn(0) + 2 * list_->frameWidth() + 40, sizeHint().width());
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Up to nine tenths of the screen's usable width, or no limit below widest when there is no
  // screen.
  const int room = screen ? screen->availableGeometry().width() * 9 / 10 : widest;
  // For example, widest 1500 on a 1280-wide screen gives room 1152 and a width of 1152; when room
  // is under 420 the width is 420.
  resize(std::clamp(widest, 420, std::max(420, room)), std::max(320, sizeHint().height()));
}

void SerialPortsDialog::ShowChosen() {
  const int row = list_->currentRow();
  const bool chosen = row >= 0 && row < static_cast<int>(ports_.size());
  const SerialPortEntry* port = chosen ? &ports_[row] : nullptr;
  number_->setEnabled(chosen);
  giveNumber_->setEnabled(chosen);
  // The map keeps the flag by number, so only a numbered port can have it.
  neverSearch_->setEnabled(port && port->number > 0);
  // Keeps the checkbox's signals from firing while it is set to match the port.
  const QSignalBlocker block(neverSearch_);
  neverSearch_->setChecked(port && port->neverSearch);
  if (!port) return;
  // A numbered port shows its number; one without, the first free number.
  int proposed = port->number;
  // For a port without a number, takes the lowest number no listed port holds; if kFirstPort and
  // the next are held, it proposes the one after.
  for (int n = PortMap::kFirstPort; proposed == 0 && n <= PortMap::kLastPort; ++n)
    if (std::none_of(ports_.begin(), ports_.end(), [n](const SerialPortEntry& p) { return p.number == n; }))
      proposed = n;
  // When every number is held, proposed stays 0 and the box shows kFirstPort.
  number_->setValue(std::max(proposed, PortMap::kFirstPort));
}

void SerialPortsDialog::EditMap(const std::function<void(PortMap&)>& edit, const QString& done) {
  QString error;
  // On failure the list is not read again, so it still shows the map as it was.
  if (!PortMap::Edit(dataFolder_, edit, error)) {
    result_->setText(QStringLiteral("The port map was not changed: ") + error);
    return;
  }
  result_->setText(done);
  Refresh();
}

void SerialPortsDialog::GiveNumber() {
  const int row = list_->currentRow();
  if (row < 0 || row >= static_cast<int>(ports_.size())) return;
  // A copy, because Refresh inside EditMap clears ports_ while the lambda below still reads port.
  const SerialPortEntry port = ports_[row];
  const int number = number_->value();
  if (number == port.number) return;
  // Only the listed ports are checked for the number.
  const auto other = std::find_if(ports_.begin(), ports_.end(), [number](const SerialPortEntry& p) {
    return p.number == number;
  });
  if (other != ports_.end()) {
    result_->setText(QStringLiteral("Comm %1 is %2: choose another number.").arg(number).arg(other->devicePath));
    return;
  }
  const QString path = NamingPath(port);
  EditMap(
      [&](PortMap& map) {
        // Renumbered, a port keeps whether the search passes it over.
        const bool never = port.number > 0 && map.NeverSearch(port.number);
        if (port.number > 0) {
          map.Remove(port.number);
          // The old number's flag is cleared so it does not carry over to whatever device gets
          // that number later.
          map.SetNeverSearch(port.number, false);
        }
        map.Set(number, path);
        map.SetNeverSearch(number, never);
      },
      QStringLiteral("Comm %1 is now %2").arg(number).arg(path));
  // After Refresh the rows may have moved; the row holding the new number is chosen again.
  for (int i = 0; i < static_cast<int>(ports_.size()); ++i)
    if (ports_[i].number == number) list_->setCurrentRow(i);
}

void SerialPortsDialog::SetNeverSearch(bool never) {
  const int row = list_->currentRow();
  // An unnumbered port has no entry in the map to flag.
  if (row < 0 || row >= static_cast<int>(ports_.size()) || ports_[row].number == 0) return;
  const int number = ports_[row].number;
  EditMap([&](PortMap& map) { map.SetNeverSearch(number, never); },
          never ? QStringLiteral("Comm %1 is never searched").arg(number)
                : QStringLiteral("Comm %1 is searched again").arg(number));
}

}  // namespace orvane
