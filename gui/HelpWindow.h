// The help pages shipped with the program, shown offline, with a way out to
// the desktop's browser.
#pragma once

#include <QWidget>

class QTextBrowser;

namespace orvane {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  HelpWindow();
  void ShowPage(const QString& path);

 private:
  QTextBrowser* browser_;
};

}  // namespace orvane
