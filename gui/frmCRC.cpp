/*
 * A fixed-size dialog that asks for a hex string. Clear empties the text box. OK stores the box's
 * text upper-cased, empties the box and accepts, so OutputString holds a text only after OK.
 * SetMessage replaces the prompt shown above the box.
 */
#include "gui/frmCRC.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "gui/Twips.h"

namespace orvane {

frmCRC::frmCRC(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Enter Hex String"));
  setFixedSize(Twips(4740), Twips(3585));
  lblMessage_ = new QLabel(QStringLiteral("Enter Hex String to find CRC for"), this);
  lblMessage_->setGeometry(TwipsRect(360, 120, 3255, 255));
  txtCRCInput_ = new QPlainTextEdit(this);
  txtCRCInput_->setGeometry(TwipsRect(360, 480, 4095, 2295));
  txtCRCInput_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  cmdClear_ = new QPushButton(QStringLiteral("Clear"), this);
  cmdClear_->setGeometry(TwipsRect(1800, 2880, 1215, 495));
  cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
  cmdOK_->setGeometry(TwipsRect(3240, 2880, 1215, 495));
  connect(cmdClear_, &QPushButton::clicked, txtCRCInput_, &QPlainTextEdit::clear);
  connect(cmdOK_, &QPushButton::clicked, this, [this] {
    // Taken before the clear on the next line, which would otherwise leave nothing to store.
    outputString_ = txtCRCInput_->toPlainText().toUpper();
    txtCRCInput_->clear();
    accept();
  });
}

void frmCRC::SetMessage(const QString& text) { lblMessage_->setText(text); }

}  // namespace orvane
