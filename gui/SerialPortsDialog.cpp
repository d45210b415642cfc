#include "gui/SerialPortsDialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/PortMap.h"
#include "platform/SerialPorts.h"

namespace orvane {

SerialPortsDialog::SerialPortsDialog(const QString& dataFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), dataFolder_(dataFolder) {
  setWindowTitle(QStringLiteral(" Serial Ports"));
  auto* note = new QLabel(
      QStringLiteral("The serial ports by the numbers the program knows them by. To give a device a number:\n"
                     "orvane-cli ports --map N PATH"),
      this);
  note->setTextInteractionFlags(Qt::TextSelectableByMouse);
  list_ = new QListWidget(this);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* refresh = new QPushButton(QStringLiteral("Refresh"), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(refresh);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  connect(refresh, &QPushButton::clicked, this, &SerialPortsDialog::Refresh);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  Refresh();
}

void SerialPortsDialog::Refresh() {
  list_->clear();
  PortMap map;
  QString error;
  if (!map.Load(PortMap::FilePath(dataFolder_), &error)) {
    list_->addItem(QStringLiteral("The port map cannot be read: ") + error);
  } else {
    for (const SerialPortEntry& port : ListSerialPorts(map)) list_->addItem(DescribeSerialPort(port));
    if (list_->count() == 0) list_->addItem(QStringLiteral("No serial port found."));
  }
  // Wide enough for the longest line where the screen allows; the list
  // scrolls sideways beyond that.
  const int widest = list_->sizeHintForColumn(0) + 2 * list_->frameWidth() + 40;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int room = screen ? screen->availableGeometry().width() * 9 / 10 : widest;
  resize(std::clamp(widest, 420, std::max(420, room)), 300);
}

}  // namespace orvane
