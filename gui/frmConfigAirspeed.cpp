/*
 * Builds the airspeed colour window around an AirspeedEditor, which holds the limits and the unit
 * boxes' texts. Each control change goes to the editor, and EditorChanged copies the editor's
 * state back into the controls and into the program's settings. The colour bar is painted from
 * barSpeeds_. That copy is refreshed by a single-shot timer the editor restarts, so quick edits
 * give one repaint. Get and Send run on the link through RunEditor. Get's callback hands the
 * instrument's values to the window thread, guarded against the window having closed.
 */
#include "gui/frmConfigAirspeed.h"

#include <QComboBox>
#include <algorithm>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include "config/ConfigEditors.h"
#include "control/Shell.h"
#include "gui/Twips.h"
#include "gui/WindowFont.h"
#include "shell/Program.h"

namespace orvane {

namespace {

constexpr int kFormWidth = 7080;
constexpr int kFormHeight = 3720;
constexpr int kCaptionLeft = 720;
constexpr int kValueLeft = 1800;
constexpr int kLabelHeight = 255;

// The bar's geometry in twips: its two halves, and the limit lines and names
// beside it.
constexpr int kLeftHalf = 5, kLeftHalfEnd = 65, kRightHalf = 66, kRightHalfEnd = 125;
// Each limit line runs from kLineStart to kLineEnd, kLineBelow twips below its boundary. Each name
// starts kNameAbove twips above that boundary.
constexpr int kLineStart = 4, kLineEnd = 165, kLineBelow = 15, kNameAbove = 100;

QLabel* Caption(QWidget* parent, const QString& text, QRect place) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(place);
  return label;
}

// A run of whole twips in pixels: from the pixel of its first twip to the
// pixel after its last.
int PixelSpan(int first, int last) { return Twips(last + 1) - Twips(first); }

}  // namespace

// Each name starts kNameAbove twips above its boundary, then climbs to sit at least a text line
// above the previous limit's name. With a line height of 13, raw tops of 200 and 195 pixels become
// 200 and 187.
std::array<int, kAirspeedLimitCount> AirspeedNameTops(const AirspeedTable& speeds, int lineHeight) {
  const auto y = ColourBarBoundaries(speeds);
  std::array<int, kAirspeedLimitCount> tops{};
  for (int k = 0; k < kAirspeedLimitCount; ++k) {
    tops[k] = Twips(y[k + 1] - kNameAbove);
    if (k > 0) tops[k] = std::min(tops[k], tops[k - 1] - lineHeight);
  }
  // Close limits at the top of the bar (a high Vne) push the names below down.
  if (tops[kAirspeedLimitCount - 1] < 0) {
    tops[kAirspeedLimitCount - 1] = 0;
    // With a line height of 13, last two tops of 3 and -10 become 13 and 0.
    for (int k = kAirspeedLimitCount - 2; k >= 0; --k) tops[k] = std::max(tops[k], tops[k + 1] + lineHeight);
  }
  return tops;
}

// The editor starts from the settings' table and gets RequestBarRedraw as its callback. barSpeeds_
// takes its first copy directly, so the first paint needs no timer.
frmConfigAirspeed::frmConfigAirspeed(Program& program, LinkRunner runOnLink, QWidget* parent)
    : InstrumentDialog(program, Action::ConfigureAirspeedColors, std::move(runOnLink), parent),
      editor_(program.settings.airspeedColorSpeeds, [this] { RequestBarRedraw(); }),
      barSpeeds_(editor_.Speeds()) {
  setWindowTitle(QStringLiteral(" Configure Airspeed Colors"));
  setFixedSize(Twips(kFormWidth), Twips(kFormHeight));
  drawBarTimer_.setSingleShot(true);
  drawBarTimer_.setInterval(kDrawBarDelayMs);
  // Each restart within kDrawBarDelayMs postpones this, so the bar is copied and repainted once
  // the edits pause.
  connect(&drawBarTimer_, &QTimer::timeout, this, [this] {
    barSpeeds_ = editor_.Speeds();
    update();
  });

  auto* heading = Caption(this, QStringLiteral("Your aircraft's airspeed configuration:"),
                          TwipsRect(kCaptionLeft, 120, 5700, 285));
  heading->setFont(WindowFont(kWindowFontPoints, true));
  Caption(this, QStringLiteral("Airspeed:"), TwipsRect(kCaptionLeft, 540, 1035, kLabelHeight));
  cmbSpeed_ = new QComboBox(this);
  cmbSpeed_->setGeometry(TwipsRect(kValueLeft, 495, 975, 315));
  // The items follow AirspeedLimits() in order, so a combo index is a limit index for the editor
  // and for EditorChanged.
  for (const AirspeedLimitTexts& limit : AirspeedLimits()) cmbSpeed_->addItem(limit.list);
  lblName_ = Caption(this, QString(), TwipsRect(2880, 540, 3960, kLabelHeight));
  Caption(this, QStringLiteral("Color:"), TwipsRect(kCaptionLeft, 900, 1035, kLabelHeight));
  lblColorDesc_ = Caption(this, QString(), TwipsRect(kValueLeft, 900, 5040, kLabelHeight));
  Caption(this, QStringLiteral("Definition:"), TwipsRect(kCaptionLeft, 1260, 1035, kLabelHeight));
  lblDefinition_ = Caption(this, QString(), TwipsRect(kValueLeft, 1260, 5040, 450));
  lblDefinition_->setWordWrap(true);
  lblDefinition_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  const struct {
    const char* caption;
    int left, top;
  } boxes[kUnitBoxCount] = {{"knots:", kCaptionLeft, 1920}, {"mph:", 2640, 1920}, {"kph:", kCaptionLeft, 2400},
                            {"mps:", 2640, 2400}};
  // b is both the position in the boxes table and the UnitBox value the editor gets. The event
  // filter lets leaving a box settle it.
  for (int b = 0; b < kUnitBoxCount; ++b) {
    Caption(this, QString::fromLatin1(boxes[b].caption), TwipsRect(boxes[b].left, boxes[b].top + 30, 555, kLabelHeight));
    QLineEdit* box = new QLineEdit(QStringLiteral("0"), this);
    box->setGeometry(TwipsRect(boxes[b].left + 600, boxes[b].top, 1095, 315));
    box->installEventFilter(this);
    // textEdited fires only for the user's typing, not for setText, so EditorChanged's updates of
    // the boxes do not feed back into the editor.
    connect(box, &QLineEdit::textEdited, this, [this, b](const QString& text) {
      editor_.ChangeBox(static_cast<UnitBox>(b), text);
      EditorChanged();
    });
    unitBoxes_[b] = box;
  }
  // Beside the boxes, where the eye is when a limit is left.
  lblMoved_ = Caption(this, QString(), TwipsRect(4440, 1920, 2520, 795));
  lblMoved_->setWordWrap(true);
  lblMoved_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Caption(this, QStringLiteral("Stored as:"), TwipsRect(kCaptionLeft, 2910, 1035, kLabelHeight));
  lblStoredAs_ = Caption(this, QString(), TwipsRect(kValueLeft, 2910, 3000, kLabelHeight));

  cmdRetrieve_ = Button(this, QStringLiteral("Get EFIS constants"), TwipsRect(kCaptionLeft, 3240, 1935, 375));
  cmdUpdate_ = Button(this, QStringLiteral("Send EFIS constants"), TwipsRect(2760, 3240, 1935, 375));
  cmdDone_ = Button(this, QStringLiteral("Done"), TwipsRect(5640, 3240, 1200, 375));

  connect(cmbSpeed_, &QComboBox::activated, this, [this](int index) {
    editor_.Select(index);
    EditorChanged();
  });
  connect(cmdRetrieve_, &QPushButton::clicked, this, [this] {
    Program& program = program_;
    // The link work may finish after the window has closed. The QPointer turns the late update
    // into nothing, and the update runs on the window thread.
    const QPointer<frmConfigAirspeed> self(this);
    RunEditor(true, [&program, self] {
      return GetAirspeedColors(program, [&program, self] {
        // Only what this instrument holds counts as read from it.
        program.ui.OnWindowThread([self, read = program.link.learned.airspeed] {
          if (!self) return;
          self->editor_.SetRead(read);
          self->EditorChanged();
        });
      });
    });
  });
  connect(cmdUpdate_, &QPushButton::clicked, this, [this] {
    Program& program = program_;
    // Copied now, on the window thread, so the link work sends the values as they stood when Send
    // was clicked.
    const AirspeedTable speeds = editor_.Speeds();
    const QStringList unconfirmed = editor_.Unconfirmed();
    RunEditor(false, [&program, speeds, unconfirmed] { return SendAirspeedColors(program, speeds, unconfirmed); });
  });
  connect(cmdDone_, &QPushButton::clicked, this, &QDialog::close);
  EditorChanged();
}

void frmConfigAirspeed::EditorChanged() {
  const int selected = editor_.Selected();
  cmbSpeed_->setCurrentIndex(selected);
  const AirspeedLimitTexts& limit = AirspeedLimits()[selected];
  lblName_->setText(limit.name);
  lblColorDesc_->setText(limit.colour);
  lblDefinition_->setText(limit.definition);
  for (int b = 0; b < kUnitBoxCount; ++b) {
    const QString& text = editor_.Text(static_cast<UnitBox>(b));
    // Only changed texts are set, because setText would move the cursor in the box being typed in.
    if (unitBoxes_[b]->text() != text) unitBoxes_[b]->setText(text);
  }
  lblStoredAs_->setText(editor_.StoredAs());
  lblMoved_->setText(editor_.MovedNote());
  // After any control change the settings hold the editor's table.
  program_.settings.airspeedColorSpeeds = editor_.Speeds();
}

void frmConfigAirspeed::SetInputsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{cmbSpeed_, cmdRetrieve_, cmdUpdate_, cmdDone_}) w->setEnabled(enabled);
  for (QLineEdit* box : unitBoxes_) box->setEnabled(enabled);
}

// Installed only on the unit boxes, so a focus loss here means a box was left. The editor applies
// its order rule, lblMoved_ names what moved, and the controls catch up.
bool frmConfigAirspeed::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    editor_.LeaveBox();
    EditorChanged();
  }
  return InstrumentDialog::eventFilter(watched, event);
}

// Each band spans between two boundaries in whichever order they fall. PixelSpan turns inclusive
// twip runs into pixel widths, so the halves meet without a gap: the left half is Twips(5) = 0
// wide PixelSpan(5, 65) = 4, and the right starts at Twips(66) = 4.
void frmConfigAirspeed::paintEvent(QPaintEvent* event) {
  InstrumentDialog::paintEvent(event);
  QPainter painter(this);
  const auto y = ColourBarBoundaries(barSpeeds_);
  const auto& bands = ColourBarBands();
  for (int j = 0; j < int(bands.size()); ++j) {
    const int top = std::min(y[j], y[j + 1]);
    const int height = PixelSpan(top, std::max(y[j], y[j + 1]));
    painter.fillRect(Twips(kLeftHalf), Twips(top), PixelSpan(kLeftHalf, kLeftHalfEnd), height, QColor::fromRgb(bands[j].left));
    painter.fillRect(Twips(kRightHalf), Twips(top), PixelSpan(kRightHalf, kRightHalfEnd), height,
                     QColor::fromRgb(bands[j].right));
  }
  painter.setPen(Qt::black);
  // Spacing uses the painter's font height, the height the names are drawn in.
  const auto nameTops = AirspeedNameTops(barSpeeds_, painter.fontMetrics().height());
  for (int k = 0; k < kAirspeedLimitCount; ++k) {
    const int line = Twips(y[k + 1] + kLineBelow);
    painter.drawLine(Twips(kLineStart), line, Twips(kLineEnd), line);
    painter.drawText(QRect(Twips(kLineEnd), nameTops[k], Twips(kCaptionLeft - kLineEnd), height()),
                     Qt::AlignLeft | Qt::AlignTop, AirspeedLimits()[k].list);
  }
}

}  // namespace orvane
