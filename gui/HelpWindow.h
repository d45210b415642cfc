// The help pages shipped with the program, shown offline, with a way out to
// the desktop's browser.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTextBrowser;

namespace orvane {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  // log takes the lines for the program's debug log.
  explicit HelpWindow(std::function<void(const QString&)> log);
  void ShowPage(const QString& path);
  // Places the window over the middle of another (the main window), inside
  // that window's screen.
  void CentreOn(const QWidget& window);

 protected:
  // Escape closes the window, as it closes a dialog.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OpenInBrowser();

  std::function<void(const QString&)> log_;
  QTextBrowser* browser_;
  QPushButton* openInBrowser_;
  QLabel* lblNoBrowser_;  // shown when the desktop has no browser to open the page
};

}  // namespace orvane
