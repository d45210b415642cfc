// The serial ports window of the options dialog: the ports by number, what
// each is and whether this user may use it, as "orvane-cli ports" lists them.
#pragma once

#include <QDialog>

class QListWidget;

namespace orvane {

class SerialPortsDialog : public QDialog {
  Q_OBJECT

 public:
  SerialPortsDialog(const QString& dataFolder, QWidget* parent);

  // Lists the ports again (an adapter plugged in, a program closed).
  void Refresh();

 private:
  QString dataFolder_;
  QListWidget* list_;
};

}  // namespace orvane
