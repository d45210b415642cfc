// The airspeed colour editor: the chosen limit in four units, the five limits
// kept in order, the colour bar drawn at the window's left edge, and the
// limits read from and sent to the EFIS.
#pragma once

#include <QDialog>
#include <QTimer>
#include <array>

#include "config/AirspeedColors.h"
#include "gui/InstrumentDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane {

class Program;
enum class EditorResult;

// The tops, in pixels, of the limit names beside the colour bar (Vso first):
// each above its line, but never closer than a line of text to the name
// below it, and the top one never above the window.
std::array<int, kAirspeedLimitCount> AirspeedNameTops(const AirspeedTable& speeds, int lineHeight);

class frmConfigAirspeed : public InstrumentDialog {
  Q_OBJECT

 public:
  static constexpr int kDrawBarDelayMs = 250;

  frmConfigAirspeed(Program& program, LinkRunner runOnLink, QWidget* parent);

  // The limits the colour bar shows now.
  const AirspeedTable& BarSpeeds() const { return barSpeeds_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void SetInputsEnabled(bool enabled) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The controls show the editor's state, and the program's table is the
  // editor's.
  void EditorChanged();
  void RequestBarRedraw() { drawBarTimer_.start(); }

  QTimer drawBarTimer_;  // before the editor, which asks for the first drawing
  AirspeedEditor editor_;
  AirspeedTable barSpeeds_;
  QComboBox* cmbSpeed_;
  QLabel *lblName_, *lblColorDesc_, *lblDefinition_, *lblStoredAs_;
  QLabel* lblMoved_;  // the limits the order rule moved when a box was left
  std::array<QLineEdit*, kUnitBoxCount> unitBoxes_{};
  QPushButton *cmdRetrieve_, *cmdUpdate_, *cmdDone_;
};

}  // namespace orvane
