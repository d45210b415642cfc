/*
 * Builds the magnetic inclination window. It has a degrees box tied to
 * program.settings.magneticInclination, Get and Send buttons that run on the link through
 * RunEditor, a clickable web address, and Help. The box's text is normalised and stored in the
 * settings when the box loses focus, before Send, and in Closing. After Get, the box is refreshed
 * from the settings on the window thread, guarded by a QPointer.
 */
#include "gui/frmConfigInclination.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "config/ConfigEditors.h"
#include "config/EditorNumbers.h"
#include "config/MagneticInclination.h"
#include "control/Shell.h"
#include "gui/Twips.h"
#include "gui/WindowFont.h"
#include "shell/Program.h"

namespace orvane {

namespace {

constexpr int kFormWidth = 6000;
constexpr int kFormHeight = 3960;
constexpr int kLeft = 240;
constexpr int kTextWidth = 5520;
const QString kHelpTopic = QStringLiteral("InclinationBasics.htm");

QLabel* Text(QWidget* parent, const QString& text, QRect place) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(place);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

}  // namespace

// Emits clicked on a left-button release, after the line edit's own handling, so a read-only box
// can act as a link.
void LinkBox::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) emit clicked();
}

frmConfigInclination::frmConfigInclination(Program& program, LinkRunner runOnLink, QWidget* parent)
    : InstrumentDialog(program, Action::SetMagneticInclination, std::move(runOnLink), parent) {
  setWindowTitle(QStringLiteral(" Configure Magnetic Inclination"));
  setFixedSize(Twips(kFormWidth), Twips(kFormHeight));

  Text(this,
       QStringLiteral("Magnetic Inclination is the angle that the magnetic vector makes with the horizon. The EFIS-R4 "
                      "needs this angle for use during the calibration of its magnetometers."),
       TwipsRect(kLeft, 240, kTextWidth, 675));
  Text(this, QStringLiteral("Magnetic Inclination:"), TwipsRect(kLeft, 1110, 1695, 255));
  // Starts from the value already in the settings, written in the editors' number format.
  txtDegrees_ = new QLineEdit(EditorNumberText(program.settings.magneticInclination), this);
  // Wide enough for any value an instrument holds ("-127.99609375").
  txtDegrees_->setGeometry(TwipsRect(1980, 1080, 1500, 315));
  txtDegrees_->installEventFilter(this);
  Text(this, QStringLiteral("degrees"), TwipsRect(3585, 1110, 900, 255));
  cmdGet_ = Button(this, QStringLiteral("Get from EFIS"), TwipsRect(1080, 1560, 1695, 375));
  cmdSend_ = Button(this, QStringLiteral("Send to EFIS"), TwipsRect(3000, 1560, 1695, 375));
  Text(this,
       QStringLiteral("To determine your magnetic inclination based on latitude and longitude or US zip code, go to "
                      "this web page:"),
       TwipsRect(kLeft, 2160, kTextWidth, 450));
  // Drawn frameless, in the window's colour, blue and underlined, so it reads as a link. Being a
  // line edit, its text can still be selected and copied.
  txtWebLink_ = new LinkBox(WebAddress(), this);
  txtWebLink_->setGeometry(TwipsRect(kLeft, 2640, kTextWidth, 285));
  txtWebLink_->setReadOnly(true);  // the address cannot be edited
  txtWebLink_->setFrame(false);
  txtWebLink_->setCursor(Qt::PointingHandCursor);
  QPalette link = txtWebLink_->palette();
  link.setColor(QPalette::Base, palette().color(QPalette::Window));
  link.setColor(QPalette::Text, Qt::blue);
  txtWebLink_->setPalette(link);
  QFont underlined = txtWebLink_->font();
  underlined.setUnderline(true);
  txtWebLink_->setFont(underlined);
  Text(this, QStringLiteral("For help using this web page, click the help button."),
       TwipsRect(kLeft, 3030, kTextWidth, 255));
  cmdHelp_ = Button(this, QStringLiteral("Help"), TwipsRect(2400, 3420, 1215, 375));
  // Not every desktop draws a close box on the title bar (or a title bar).
  cmdDone_ = Button(this, QStringLiteral("Done"), TwipsRect(4545, 3420, 1215, 375));
  connect(cmdDone_, &QPushButton::clicked, this, &QDialog::close);

  // The address is built again from the site settings on each click.
  connect(txtWebLink_, &LinkBox::clicked, this, [this] { program_.ui.OpenUrl(WebAddress()); });
  connect(cmdHelp_, &QPushButton::clicked, this, [this] { ShowHelp(program_, kHelpTopic); });
  connect(cmdGet_, &QPushButton::clicked, this, [this] {
    Program& program = program_;
    const QPointer<frmConfigInclination> self(this);
    RunEditor(true, [&program, self] {
      return GetMagneticInclination(program, [&program, self] {
        program.ui.OnWindowThread([self] {
          if (self) self->txtDegrees_->setText(EditorNumberText(self->program_.settings.magneticInclination));
        });
      });
    });
  });
  // TakeDegrees runs first, so a value typed into a box that still has the focus is the one sent.
  // The number is copied into the link work before it starts.
  connect(cmdSend_, &QPushButton::clicked, this, [this] {
    TakeDegrees();
    Program& program = program_;
    const double degrees = program_.settings.magneticInclination;
    RunEditor(false, [&program, degrees] { return SendMagneticInclination(program, degrees); });
  });
}

QString frmConfigInclination::WebAddress() const {
  return program_.site.makerWebSite + QStringLiteral("/docs/maginfo.html");
}

void frmConfigInclination::TakeDegrees() {
  // Normalises the text, rewrites the box only when that changed it, and stores the parsed number.
  // Text that does not parse stores 0.
  const QString text = NormalisedDegreesText(txtDegrees_->text());
  if (text != txtDegrees_->text()) txtDegrees_->setText(text);
  program_.settings.magneticInclination = ParseEditorNumber(text).value_or(0);
}

void frmConfigInclination::SetInputsEnabled(bool enabled) {
  // Help and the web link are left out, so they stay usable while link work runs.
  for (QWidget* w : std::initializer_list<QWidget*>{txtDegrees_, cmdGet_, cmdSend_, cmdDone_}) w->setEnabled(enabled);
}

void frmConfigInclination::Closing() { TakeDegrees(); }

bool frmConfigInclination::eventFilter(QObject* watched, QEvent* event) {
  // The filter is on the degrees box only. Gaining focus selects its whole text, and losing it
  // commits the value.
  if (event->type() == QEvent::FocusIn) {
    // After the click that gave the focus, which would place the cursor.
    QTimer::singleShot(0, txtDegrees_, &QLineEdit::selectAll);
  } else if (event->type() == QEvent::FocusOut) {
    TakeDegrees();
  }
  return InstrumentDialog::eventFilter(watched, event);
}

}  // namespace orvane
