// The desktop program put together: the machine, the Qt user interface, the
// program's state, the main window and the link thread.
#pragma once

#include <functional>
#include <memory>

#include "gui/Interface.h"
#include "gui/QtUi.h"
#include "gui/frmSplash.h"
#include "link/LinkThread.h"
#include "link/PortSearch.h"
#include "platform/DesktopSystem.h"
#include "shell/Program.h"

namespace orvane {

class Application {
 public:
  // Makes the serial port, on the link thread; the default is the machine's
  // real ports.
  using PortFactory = std::function<std::unique_ptr<SerialPort>(Program&)>;

  // splashMs: how long the splash stays (tests keep it short).
  explicit Application(PortFactory makePort = {}, int splashMs = kSplashMs);
  ~Application();

  // Runs the start-up and shows the main window (after the splash when the
  // option is on). False when the program must end at once.
  bool Start();

  Program& program() { return program_; }
  Interface& window() { return *window_; }

 private:
  // Questions still waiting get their safe answers, and the link thread
  // finishes what was posted, lets go of the port and ends.
  void EndLink();

  PortFactory makePort_;
  int splashMs_;
  DesktopSystem system_;
  SteadyClock clock_;
  QtUi ui_;
  Program program_;
  LinkThread link_;
  std::unique_ptr<Interface> window_;
  // Made and used on the link thread only.
  std::unique_ptr<SerialPort> port_;
  std::unique_ptr<PortSearch> search_;
};

}  // namespace orvane
