// The hex input window of the CRC and datamap tools.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace orvane {

class frmCRC : public QDialog {
  Q_OBJECT

 public:
  explicit frmCRC(QWidget* parent = nullptr);
  void SetMessage(const QString& text);
  // The text confirmed with "OK", upper-cased.
  QString OutputString() const { return outputString_; }

 private:
  QLabel* lblMessage_;
  QPlainTextEdit* txtCRCInput_;
  QPushButton* cmdClear_;
  QPushButton* cmdOK_;
  QString outputString_;
};

}  // namespace orvane
