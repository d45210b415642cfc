#include "link/SafeMsgBox.h"

#include "shell/Program.h"

namespace orvane {

int SafeMsgBox(Program& program, const QString& prompt, int buttons, const QString& title) {
  program.Log(QStringLiteral("SafeMsgBox: Port already closed"));
  program.Log(QStringLiteral("SafeMsgBox: \"") + prompt + QStringLiteral("\", Caption: \"") + title +
              QStringLiteral("\""));
  const int answer = program.ui.MessageBox(prompt, buttons, title);
  program.Log(QStringLiteral("SafeMsgBox: No need to reopen comm port since it wasn't open"));
  program.Log(QStringLiteral("SafeMsgBox Return Value: ") + QString::number(answer));
  return answer;
}

}  // namespace orvane
