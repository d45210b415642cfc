/*
 * Shows a help page shipped with the program in a text browser, with Close and Open in Browser
 * buttons beneath it. ShowPage loads the page, or a not-found note when the file is missing, and
 * enables the browser button only for an existing file before bringing the window forward.
 * OpenInBrowser hands the current page to the desktop; when that fails, it logs the failure and
 * shows a label naming the file. CentreOn and the Escape handler only place and close the window.
 */
#include "gui/HelpWindow.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

HelpWindow::HelpWindow(std::function<void(const QString&)> log) : log_(std::move(log)) {
  setWindowTitle(QStringLiteral("Orvane Support Help"));
  resize(640, 560);
  browser_ = new QTextBrowser(this);
  // Links in a page leave for the desktop's browser instead of loading here.
  browser_->setOpenExternalLinks(true);
  lblNoBrowser_ = new QLabel(this);
  lblNoBrowser_->setWordWrap(true);
  // Selectable so the file path in the note can be copied.
  lblNoBrowser_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblNoBrowser_->hide();
  openInBrowser_ = new QPushButton(QStringLiteral("Open in Browser"), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(openInBrowser_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  layout->addWidget(lblNoBrowser_);
  layout->addLayout(buttons);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  connect(openInBrowser_, &QPushButton::clicked, this, &HelpWindow::OpenInBrowser);
}

void HelpWindow::OpenInBrowser() {
  // The page last loaded or followed inside the browser, not necessarily the one ShowPage asked
  // for.
  const QUrl page = browser_->source();
  if (QDesktopServices::openUrl(page)) {
    lblNoBrowser_->hide();
    return;
  }
  log_(QStringLiteral("Help: no web browser could be opened for ") + page.toLocalFile());
  lblNoBrowser_->setText(QStringLiteral("No web browser could be opened for this page. To read it in a browser, "
                                        "open the file %1 there.")
                             .arg(page.toLocalFile()));
  lblNoBrowser_->show();
}

void HelpWindow::CentreOn(const QWidget& window) {
  QRect place(QPoint(), frameGeometry().size());
  place.moveCenter(window.frameGeometry().center());
  if (const QScreen* screen = window.screen()) {
    const QRect room = screen->availableGeometry();
    // The max keeps the upper bound from falling below the left edge when the window is wider than
    // the screen, so clamp gets valid bounds. Example: room 0 to 1919 with width 640 gives left
    // limits 0 to 1280.
    place.moveLeft(std::clamp(place.left(), room.left(), std::max(room.left(), room.right() - place.width() + 1)));
    place.moveTop(std::clamp(place.top(), room.top(), std::max(room.top(), room.bottom() - place.height() + 1)));
  }
  move(place.topLeft());
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
  // Only a plain Escape closes; Escape with modifiers and every other key go on to QWidget.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void HelpWindow::ShowPage(const QString& path) {
  const bool exists = QFileInfo::exists(path);
  openInBrowser_->setEnabled(exists);
  // Hides a failure note left from an earlier page.
  lblNoBrowser_->hide();
  if (exists)
    browser_->setSource(QUrl::fromLocalFile(path));
  else
    browser_->setHtml(QStringLiteral("<h1>Help page not found</h1><p>The help page <code>%1</code> is missing. "
                                     "Reinstalling the program restores it.</p>")
                          .arg(path.toHtmlEscaped()));
  show();
  raise();
  activateWindow();
}

}  // namespace orvane
