#include "gui/Application.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

#include "control/PowerUser.h"
#include "control/Shell.h"
#include "gui/Twips.h"
#include "gui/frmSplash.h"
#include "platform/QtSerial.h"

namespace orvane {

Application::Application(PortFactory makePort, int splashMs)
    : makePort_(std::move(makePort)), splashMs_(splashMs), program_(ui_, system_, clock_) {
  ui_.SetLog([this](const QString& line) { program_.Log(line); });
  // The fatal box has been answered and the log kept; nothing is left to save.
  program_.fatalEnd = [] { std::_Exit(1); };
  if (!makePort_) {
    makePort_ = [](Program& program) -> std::unique_ptr<SerialPort> {
      RegisterUsbAdapters(program.dataFolder);
      return std::make_unique<QtSerial>(program.dataFolder);
    };
  }
}

Application::~Application() { EndLink(); }

void Application::EndLink() {
  if (!link_.Running()) return;
  // From here the link thread never waits for this thread, so waiting for it
  // to end cannot deadlock. A job that is writing to an instrument is left to
  // end: stopping it half-way could leave the instrument unusable.
  ui_.Shutdown();
  link_.PostHousekeeping([this] {
    search_.reset();
    program_.port = nullptr;
    port_.reset();
  });
  link_.Stop();
  program_.link.thread = nullptr;  // a box from now on has no port to let go
}

bool Application::Start() {
  if (!StartUp(program_)) return false;
  window_ = std::make_unique<Interface>(program_, [this](std::function<void()> work) {
    link_.Post([this, work = std::move(work)] {
      work();
      program_.log.Release();  // what the action's last answer left held
    });
  });
  QObject::connect(window_.get(), &Interface::closing, window_.get(), [this] { EndLink(); });
  QObject::connect(&ui_, &QtUi::mainWindowChanged, window_.get(), &Interface::Refresh);
  QObject::connect(&ui_, &QtUi::commStatusChanged, window_.get(), &Interface::SetCommStatus);
  QObject::connect(&ui_, &QtUi::filesWritten, window_.get(), &Interface::ShowFilesWritten);
  QObject::connect(&ui_, &QtUi::portLabelChanged, window_.get(), &Interface::SetPortLabel);
  QObject::connect(&ui_, &QtUi::versionTextChanged, window_.get(), &Interface::ShowVersionText);
  QObject::connect(&ui_, &QtUi::versionTextMarkedLastDetected, window_.get(), &Interface::MarkVersionTextLastDetected);
  const WindowPlacement& place = program_.mainWindow.placement;
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  window_->move(OntoScreens(QRect(QPoint(Twips(place.left), Twips(place.top)), window_->size()), screens).topLeft());
  if (program_.settings.showSplash) {
    frmSplash splash(splashMs_);
    splash.exec();
  }
  program_.mainWindow.visible = true;
  window_->show();
  SetPowerUserControls(program_);
  program_.link.thread = &link_;
  link_.PostHousekeeping([this] {
    port_ = makePort_(program_);
    program_.port = port_.get();
    search_ = std::make_unique<PortSearch>(program_);
  });
  link_.SetIdleWork([this] {
    if (search_) search_->Step();
  });
  return true;
}

}  // namespace orvane
