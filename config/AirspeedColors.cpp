#include "config/AirspeedColors.h"

#include <cmath>

#include "config/EditorNumbers.h"
#include "shell/Settings.h"

namespace orvane {

namespace {

// The limit's colour code in the low four bits of its entry value.
constexpr int kVsoCode = 2, kVs1Code = 7, kVfeCode = 6, kVnoCode = 8, kVneCode = 4;
constexpr int kListEndCode = 10;  // speed 0: no further limit follows

constexpr int kBarBottom = 3505;
constexpr int kBarTop = 5;
constexpr int kBarHeight = 3500;
constexpr int kBarHeadroom = 32;  // 2 m/s above Vne

constexpr uint32_t kGrey = 0x808080, kWhite = 0xFFFFFF, kGreen = 0x00FF00, kYellow = 0xFFFF00, kRed = 0xFF0000;

const QString kMetresPerSecond = QStringLiteral(" meters/second");
const QString kLargestSpeed = QStringLiteral("255.9375");  // kMaxAirspeed sixteenths

// The value box `box` passes on to the next box of the ring.
double ConvertToNext(int box, double value) {
  switch (static_cast<UnitBox>(box)) {
    case UnitBox::Knots: return value * 1.150779;
    case UnitBox::Mph: return value * 1.609344;
    case UnitBox::Kph: return value * 1000 / 3600;
    case UnitBox::Mps: return value * 1.943844;
  }
  return value;
}

// A limit as a technician reads it: whole knots.
QString KnotsText(int sixteenths) {
  return QString::number(std::lround(ConvertToNext(static_cast<int>(UnitBox::Mps), sixteenths / 16.0))) +
         QStringLiteral(" kn");
}

}  // namespace

const std::array<AirspeedLimitTexts, kAirspeedLimitCount>& AirspeedLimits() {
  static const std::array<AirspeedLimitTexts, kAirspeedLimitCount> limits = {{
      {QStringLiteral("Vso"), QStringLiteral("Stalling Speed Landing"), QStringLiteral("Top of grey / bottom of white"),
       QStringLiteral("The minimum steady flight speed in the landing configuration (flaps and landing gear down, "
                      "throttle closed)")},
      {QStringLiteral("Vs1"), QStringLiteral("Stalling Speed"), QStringLiteral("Bottom of green"),
       QStringLiteral("The minimum steady flight speed in normal flight (flaps and landing gear up, throttle closed)")},
      {QStringLiteral("Vfe"), QStringLiteral("Maximum Flap Extended Speed"), QStringLiteral("Top of white"),
       QStringLiteral("The maximum speed at which the aircraft's flaps can remain extended without causing strain")},
      {QStringLiteral("Vno"), QStringLiteral("Maximum Structural Cruise Speed"),
       QStringLiteral("Top of green / bottom of yellow"),
       QStringLiteral("The speed that should not be exceeded except in smooth air, and then only with caution")},
      {QStringLiteral("Vne"), QStringLiteral("Never Exceed Speed"), QStringLiteral("Top of yellow / bottom of red"),
       QStringLiteral("The speed which should never be exceeded (exceeding risks structural damage to your "
                      "aircraft)")},
  }};
  return limits;
}

std::optional<int> FirstDecreasingLimit(const AirspeedTable& speeds) {
  for (int i = 1; i < kAirspeedLimitCount; ++i)
    if (speeds[i] < speeds[i - 1]) return i;
  return std::nullopt;
}

QString AirspeedOrderError(const AirspeedTable& speeds) {
  const std::optional<int> i = FirstDecreasingLimit(speeds);
  if (!i) return {};
  const auto speed = [&](int k) { return AirspeedLimits()[k].list + QLatin1Char(' ') + EditorNumberText(speeds[k] / 16.0); };
  return QStringLiteral("The airspeed limits must not decrease from Vso to Vne, but ") + speed(*i) +
         QStringLiteral(" is below ") + speed(*i - 1) + QStringLiteral(" meters/second.");
}

std::array<int, 4> AirspeedConfig1Values(const AirspeedTable& s) {
  return {s[4] * 16 + kVneCode, s[3] * 16 + kVnoCode, s[2] * 16 + kVfeCode, s[1] * 16 + kVs1Code};
}

std::array<int, 4> AirspeedConfig2Values(const AirspeedTable& s) { return {s[0] * 16 + kVsoCode, kListEndCode, 0, 0}; }

std::array<int, kAirspeedLimitCount + 2> ColourBarBoundaries(const AirspeedTable& s) {
  std::array<int, kAirspeedLimitCount + 2> y{};
  y[0] = kBarBottom;
  y[kAirspeedLimitCount + 1] = kBarTop;
  const double scale = double(s[4] + kBarHeadroom);
  for (int k = 0; k < kAirspeedLimitCount; ++k)
    y[k + 1] = static_cast<int>(std::nearbyint(kBarBottom - s[k] / scale * kBarHeight));
  return y;
}

const std::array<ColourBarBand, kAirspeedLimitCount + 1>& ColourBarBands() {
  static const std::array<ColourBarBand, kAirspeedLimitCount + 1> bands = {
      {{kGrey, kGrey}, {kWhite, kWhite}, {kGreen, kWhite}, {kGreen, kGreen}, {kYellow, kYellow}, {kRed, kRed}}};
  return bands;
}

AirspeedEditor::AirspeedEditor(const AirspeedTable& speeds, std::function<void()> requestBarRedraw)
    : speeds_(speeds), requestBarRedraw_(std::move(requestBarRedraw)) {
  text_.fill(QStringLiteral("0"));
  Select(0);
}

void AirspeedEditor::SetRead(const AirspeedRead& read) {
  for (int i = 0; i < kAirspeedLimitCount; ++i) {
    if (!read[i]) continue;
    speeds_[i] = *read[i];
    confirmed_[i] = *read[i];
  }
  movedNote_.clear();
  Select(selected_);
}

QStringList AirspeedEditor::Unconfirmed() const {
  QStringList limits;
  for (int i = 0; i < kAirspeedLimitCount; ++i)
    if (confirmed_[i] != speeds_[i]) limits << AirspeedLimits()[i].list + QLatin1Char(' ') + KnotsText(speeds_[i]);
  return limits;
}

void AirspeedEditor::Select(int index) {
  selected_ = index;
  Write(Index(UnitBox::Mps), EditorNumberText(speeds_[index] / 16.0));
}

void AirspeedEditor::ChangeBox(UnitBox box, const QString& text) {
  corrected_ = false;
  typed_ = true;
  Write(Index(box), text);
}

// A program's write into a box runs the box's change handling every time,
// even when the text stays the same, so the boxes always show the chosen limit.
void AirspeedEditor::Write(int box, const QString& text) {
  text_[box] = text;
  Changed(box);
}

void AirspeedEditor::Changed(int box) {
  const bool metres = box == Index(UnitBox::Mps);
  const std::optional<double> value = ParseEditorNumber(text_[box]);
  if (!value || busy_[box]) {
    if (metres) requestBarRedraw_();
    return;
  }
  const int next = (box + 1) % kUnitBoxCount;
  const bool nextBusy = busy_[next];
  busy_[box] = true;
  // Runs on round the ring, up to the box whose change started it.
  if (!nextBusy) Write(next, EditorNumberText(ConvertToNext(box, *value)));
  if (metres) {
    const double sixteenths = std::nearbyint(*value * 16);
    if (sixteenths > kMaxAirspeed || *value < 0) {
      corrected_ = true;
      ClearBusy();
      Write(box, sixteenths > kMaxAirspeed ? kLargestSpeed : QStringLiteral("0"));
      return;
    }
    const int n = static_cast<int>(sixteenths);
    storedAs_ = EditorNumberText(n / 16.0) + kMetresPerSecond;
    speeds_[selected_] = n;
  }
  // The text may have been rewritten on the way round the ring.
  text_[box] = RoundedNumberText(ParseEditorNumber(text_[box]).value_or(*value));
  busy_[box] = false;
  if (metres) requestBarRedraw_();
}

void AirspeedEditor::LeaveBox() {
  const AirspeedTable before = speeds_;
  // What a box the user typed in holds as it is left is the limit they chose.
  if (typed_) confirmed_[selected_] = speeds_[selected_];
  typed_ = false;
  pushNeighbours_ = true;
  EnforceSpeedOrder();
  QStringList moved;
  for (int i = 0; i < kAirspeedLimitCount; ++i)
    if (speeds_[i] != before[i]) moved << AirspeedLimits()[i].list;
  if (moved.isEmpty()) {
    movedNote_.clear();
    return;
  }
  // Moved limits all take the value of the limit left.
  movedNote_ = moved.join(QStringLiteral(", ")) + QStringLiteral(" moved to ") + KnotsText(speeds_[selected_]) +
               QStringLiteral(" to keep the limits in order.");
}

void AirspeedEditor::SetSelectedLimit(int sixteenths) {
  ClearBusy();
  Write(Index(UnitBox::Mps), EditorNumberText(sixteenths / 16.0));
}

// Called for the edited limit (pushNeighbours_ set), it makes each neighbour
// out of order follow the edit; called for a neighbour (clear), it takes on
// its neighbour's value and passes the change on outwards.
void AirspeedEditor::EnforceSpeedOrder() {
  const int i = selected_;
  if (i > 0 && speeds_[i - 1] > speeds_[i]) {
    if (pushNeighbours_) {
      Select(i - 1);
      pushNeighbours_ = false;
      EnforceSpeedOrder();
      pushNeighbours_ = true;
      Select(i);
    } else {
      SetSelectedLimit(speeds_[i - 1]);
      if (i < kAirspeedLimitCount - 1) {
        Select(i + 1);
        EnforceSpeedOrder();
        Select(i);
      }
    }
  }
  if (i < kAirspeedLimitCount - 1 && speeds_[i + 1] < speeds_[i]) {
    if (pushNeighbours_) {
      Select(i + 1);
      pushNeighbours_ = false;
      EnforceSpeedOrder();
      pushNeighbours_ = true;
      Select(i);
    } else {
      SetSelectedLimit(speeds_[i + 1]);
      if (i > 0) {
        Select(i - 1);
        EnforceSpeedOrder();
        Select(i);
      }
    }
  }
}

}  // namespace orvane
