#include "gui/HelpWindow.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace orvane {

HelpWindow::HelpWindow() {
  setWindowTitle(QStringLiteral("Orvane Support Help"));
  resize(640, 560);
  browser_ = new QTextBrowser(this);
  browser_->setOpenExternalLinks(true);
  auto* openInBrowser = new QPushButton(QStringLiteral("Open in Browser"), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(openInBrowser);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  layout->addLayout(buttons);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  connect(openInBrowser, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(browser_->source()); });
}

void HelpWindow::ShowPage(const QString& path) {
  if (QFileInfo::exists(path))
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
