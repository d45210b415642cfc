// The font the windows are drawn in, and how a text is made to fit its box.
// The window layouts are given in twips for a
// 96 dpi screen and the Windows sans-serif fonts; Liberation Sans has the same
// character widths as those, so every text gets the room it was laid out for.
#pragma once

#include <QEvent>
#include <QFont>

class QFontMetrics;
class QLabel;
class QLineEdit;

namespace orvane {

constexpr double kWindowFontPoints = 8.25;

// Liberation Sans at the given size, Arial where it is not installed.
QFont WindowFont(double points = kWindowFontPoints, bool bold = false);

// Makes WindowFont() the application's font; call once, before the first window.
void UseWindowFont();

// The text with line breaks between words so that no line is wider than
// width pixels (a single word wider than that stays on its own line).
QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width);

// A hyphen where a line may not break (U+2011).
constexpr QChar kNonBreakingHyphen(0x2011);

// A text of the program as a window shows it in a box that wraps: Qt's line
// breaks, and product names that a line never breaks at their hyphen ("EMS-"
// at one line's end, "R4" on the next). Only for the screen: files, logs,
// settings and the instrument keep the plain hyphen.
QString ShownText(const QString& text);

// The width a window needs for the desktop to show its caption whole: the
// caption in bold, in the window font or the desktop's title font, whichever
// is wider, beside the title bar's buttons and margins.
int CaptionWidth(const QString& caption);

// Widens a window that is narrower than CaptionWidth of its caption.
void MakeRoomForCaption(QWidget* window);

// A dialog (a message box, an input box) as wide as its caption needs: Qt
// sizes these from their contents alone, again whenever their layout
// changes, so a short text would cut a long caption.
template <class Dialog>
class Captioned : public Dialog {
 public:
  using Dialog::Dialog;

 protected:
  bool event(QEvent* event) override {
    const bool handled = Dialog::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) MakeRoomForCaption(this);
    return handled;
  }
};

// Shows the text; when the box is too small for all of it, the whole text is
// also its tool tip.
void SetTextWithToolTip(QLabel* label, const QString& text);
void SetTextWithToolTip(QLineEdit* edit, const QString& text);

}  // namespace orvane
