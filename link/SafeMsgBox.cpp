#include "link/SafeMsgBox.h"

#include <QFileInfo>
#include <QMutex>
#include <memory>

#include "link/LinkThread.h"
#include "link/PortControl.h"
#include "shell/Program.h"

namespace orvane {

namespace {

constexpr int kReopenRetries = 5;
// A box asked on the window's thread waits this long for the link thread to
// let go of the port; the link thread is idle or searching then.
constexpr int kReleaseWaitMs = 2000;

// What the release step found; shared with the link thread, which may come
// to it only after the box's thread has stopped waiting.
struct Release {
  QMutex mutex;
  bool done = false;
  bool abandoned = false;
  bool wasOpen = false;
};

void ReleasePort(Program& program, Release& r) {
  QMutexLocker lock(&r.mutex);
  if (r.abandoned) return;
  r.wasOpen = program.port && program.port->IsOpen();
  if (r.wasOpen) {
    program.Log(QStringLiteral("SafeMsgBox: Closing comm port"));
    program.link.portReleased = true;
    ClosePort(program);
  } else {
    program.Log(QStringLiteral("SafeMsgBox: Port already closed"));
  }
  r.done = true;
}

void RetakePort(Program& program, bool wasOpen) {
  program.link.portReleased = false;
  if (!wasOpen) {
    program.Log(QStringLiteral("SafeMsgBox: No need to reopen comm port since it wasn't open"));
  } else if (program.port && program.port->IsOpen()) {
    program.Log(QStringLiteral("SafeMsgBox: No need to reopen comm port since it is still open(!)"));
  } else {
    program.Log(QStringLiteral("SafeMsgBox: Reopening comm port"));
    OpenPortWithRetries(program, kReopenRetries);
  }
}

void LogPrompt(Program& program, const QString& prompt, const QString& title, const QString& secret = {}) {
  QString logged = prompt;
  if (!secret.isEmpty()) logged.replace(secret, QStringLiteral("********"));
  program.Log(QStringLiteral("SafeMsgBox: \"") + logged + QStringLiteral("\", Caption: \"") + title +
              QStringLiteral("\""));
  program.log.Release();  // the box waits for the user: no line waits with it
}

void LogAnswer(Program& program, int answer) {
  program.Log(QStringLiteral("SafeMsgBox Return Value: ") + QString::number(answer));
}

}  // namespace

int SafeMsgBox(Program& program, const QString& prompt, int buttons, const QString& title, const QString& secret) {
  // The port belongs to the link thread: a box asked elsewhere has the link
  // thread let go of it, waiting a bounded time, and take it back afterwards
  // without waiting. While an action runs the link thread is not free to
  // answer, so the port stays as it is and nobody waits.
  LinkThread* thread = program.link.thread;
  const bool here = !thread || thread->IsCurrentThread();
  auto release = std::make_shared<Release>();
  if (here) {
    ReleasePort(program, *release);
  } else if (thread->Busy()) {
    program.Log(QStringLiteral("SafeMsgBox: the link is busy; the port stays as it is"));
  } else {
    thread->RunAndWait([&program, release] { ReleasePort(program, *release); }, kReleaseWaitMs);
    QMutexLocker lock(&release->mutex);
    if (!release->done) {
      release->abandoned = true;
      program.Log(QStringLiteral("SafeMsgBox: the link is busy; the port stays as it is"));
    }
  }
  LogPrompt(program, prompt, title, secret);
  // The action's last word to the user goes in its service record (the
  // trail is the link thread's).
  if (here) program.trail.Message(secret.isEmpty() ? prompt : QString(prompt).replace(secret, QStringLiteral("********")));
  const int answer = program.ui.MessageBox(prompt, buttons, title);
  if (!release->done) {
    LogAnswer(program, answer);
  } else if (here) {
    RetakePort(program, release->wasOpen);
    LogAnswer(program, answer);
  } else {
    // The answer is logged after the port's lines, as for a box asked on the
    // link thread, so a log reads the same whichever thread asked.
    thread->Post([&program, wasOpen = release->wasOpen, answer] {
      RetakePort(program, wasOpen);
      LogAnswer(program, answer);
    });
  }
  return answer;
}

int MsgBoxKeepingPort(Program& program, const QString& prompt, int buttons, const QString& title) {
  LogPrompt(program, prompt, title);
  const int answer = program.ui.MessageBox(prompt, buttons, title);
  LogAnswer(program, answer);
  return answer;
}

bool ConfirmReplaceFile(Program& program, const QString& path, const QString& logName) {
  if (!QFileInfo::exists(path)) return true;
  if (SafeMsgBox(program, QStringLiteral("File \"") + path + QStringLiteral("\" exists. Overwrite?"), Mb::YesNo | Mb::DefaultButton2,
                 QStringLiteral("File exists. Overwrite?")) != MbAnswer::Yes) {
    program.Log(QStringLiteral("User chose to not overwrite ") + logName);
    return false;
  }
  program.Log(QStringLiteral("User chose to overwrite ") + logName);
  return true;
}

}  // namespace orvane
