// The serial ports window of the options dialog: the ports by number, what
// each is and whether this user may use it, as "orvane-cli ports" lists them;
// it gives the port chosen a number and keeps the search off it or lets it
// back on, in the port map.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "platform/SerialPorts.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace orvane {

class PortMap;

class SerialPortsDialog : public QDialog {
  Q_OBJECT

 public:
  SerialPortsDialog(const QString& dataFolder, QWidget* parent);

  // Lists the ports again (an adapter plugged in, a program closed).
  void Refresh();

 private:
  // The controls follow the port chosen in the list.
  void ShowChosen();
  // Gives the port chosen the number in the box; refused when the number
  // stands for another device.
  void GiveNumber();
  void SetNeverSearch(bool never);
  // Changes the port map and lists the ports again; says why when it could not.
  void EditMap(const std::function<void(PortMap&)>& edit, const QString& done);

  QString dataFolder_;
  std::vector<SerialPortEntry> ports_;  // as listed, one per list line
  QListWidget* list_;
  QSpinBox* number_;
  QPushButton* giveNumber_;
  QCheckBox* neverSearch_;
  QLabel* result_;
};

}  // namespace orvane
