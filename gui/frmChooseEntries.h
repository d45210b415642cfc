// The datamap entry chooser: one check box per section of the instrument and
// the "Overwrite old datamap" box.
#pragma once

#include <QDialog>
#include <QVector>

#include "platform/Ui.h"

class QCheckBox;

namespace orvane {

class frmChooseEntries : public QDialog {
  Q_OBJECT

 public:
  frmChooseEntries(const QVector<DatamapEntryChoice>& entries, bool overwrite, QWidget* parent);

  // The ticks as the dialog closed.
  void Read(QVector<DatamapEntryChoice>& entries, bool& overwrite) const;

 private:
  QVector<QCheckBox*> chkEntry_;
  QCheckBox* chkOverwrite_;
};

}  // namespace orvane
