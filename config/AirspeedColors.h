// The five airspeed limits from which an EFIS colours its airspeed tape: their
// texts, how the instrument's datamap entries carry them, the colour bar that
// previews them, and the editor's working: one limit shown in four units that
// fill each other in, kept in ascending order.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace orvane {

// Vso, Vs1, Vfe, Vno, Vne, each in sixteenths of a metre per second.
using AirspeedTable = std::array<int, 5>;
constexpr int kAirspeedLimitCount = 5;
// The limits an instrument's datamap held, in the same order: nothing for a
// limit it holds no value of.
using AirspeedRead = std::array<std::optional<int>, kAirspeedLimitCount>;

struct AirspeedLimitTexts {
  QString list;  // "Vso"
  QString name;  // "Stalling Speed Landing"
  QString colour;
  QString definition;
};
const std::array<AirspeedLimitTexts, kAirspeedLimitCount>& AirspeedLimits();

// The first limit below the one before it (1 to 4), or nothing when the five
// do not decrease from Vso to Vne: the instrument's tape colours its bands
// between neighbouring limits, so limits out of order are never sent.
std::optional<int> FirstDecreasingLimit(const AirspeedTable& speeds);
// The reason the limits cannot be sent, naming the two limits; empty when they can.
QString AirspeedOrderError(const AirspeedTable& speeds);

// Values 2 to 5 of the two entries: each limit shifted above its colour code.
std::array<int, 4> AirspeedConfig1Values(const AirspeedTable& speeds);  // Vne, Vno, Vfe, Vs1
std::array<int, 4> AirspeedConfig2Values(const AirspeedTable& speeds);  // Vso, then the list's end

// The colour bar, in twips from the form's top left: band j lies between
// boundaries y[j] (below) and y[j + 1]; y[0] is the bar's bottom, y[6] its
// top, which stands for Vne plus 2 m/s.
std::array<int, kAirspeedLimitCount + 2> ColourBarBoundaries(const AirspeedTable& speeds);
struct ColourBarBand {
  uint32_t left;   // 0xRRGGBB of the left half (x 5 to 65)
  uint32_t right;  // and of the right half (x 66 to 125)
};
const std::array<ColourBarBand, kAirspeedLimitCount + 1>& ColourBarBands();

enum class UnitBox { Knots, Mph, Kph, Mps };
constexpr int kUnitBoxCount = 4;

// The editor's state and its rules, as the window's controls see them: the
// chosen limit, the four unit boxes' texts, the "Stored as" line and the
// table. A change of one unit box converts into the next one round the ring
// knots, mph, kph, m/s and back, until the ring comes back to the box that
// changed; the m/s box stores the limit, kept to 0..4095 sixteenths; every
// box then shows a whole number.
class AirspeedEditor {
 public:
  // Shows the first limit (Vso). requestBarRedraw is called whenever the bar
  // may have changed.
  AirspeedEditor(const AirspeedTable& speeds, std::function<void()> requestBarRedraw);

  // Takes the limits read from the instrument into the table and shows the
  // chosen limit again; a limit the instrument did not hold stays as it was.
  void SetRead(const AirspeedRead& read);
  // The limit list's choice: fills the boxes from the limit.
  void Select(int index);
  // A box's text was typed.
  void ChangeBox(UnitBox box, const QString& text);
  // A box lost the focus: limits out of order with the chosen one follow it.
  void LeaveBox();

  int Selected() const { return selected_; }
  const QString& Text(UnitBox box) const { return text_[Index(box)]; }
  const QString& StoredAs() const { return storedAs_; }
  const AirspeedTable& Speeds() const { return speeds_; }
  // The last change's value did not fit 0 to 255.9375 m/s: the m/s box was
  // corrected to the nearest end.
  bool Corrected() const { return corrected_; }
  // The limits, named with their knots ("Vso 3 kn"), whose value was neither
  // read from the instrument in this window nor typed in it: restored from
  // the settings file, or moved along by the order rule.
  QStringList Unconfirmed() const;
  // What the last leaving of a box did to the other limits ("Vfe and Vno
  // moved to 60 kn to keep the limits in order."); empty when it moved none.
  const QString& MovedNote() const { return movedNote_; }

 private:
  static int Index(UnitBox box) { return static_cast<int>(box); }
  void Write(int box, const QString& text);
  void Changed(int box);
  void ClearBusy() { busy_ = {}; }
  void SetSelectedLimit(int sixteenths);
  void EnforceSpeedOrder();

  AirspeedTable speeds_;
  std::function<void()> requestBarRedraw_;
  std::array<QString, kUnitBoxCount> text_;
  std::array<bool, kUnitBoxCount> busy_{};
  QString storedAs_ = QStringLiteral("0 meters/second");
  int selected_ = 0;
  bool pushNeighbours_ = false;
  bool corrected_ = false;
  std::array<std::optional<int>, kAirspeedLimitCount> confirmed_{};
  bool typed_ = false;  // since the box was last left
  QString movedNote_;
};

}  // namespace orvane
