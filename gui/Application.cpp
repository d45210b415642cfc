#include "gui/Application.h"

#include "gui/Twips.h"
#include "gui/frmSplash.h"
#include "platform/QtSerial.h"
#include "control/PowerUser.h"
#include "control/Shell.h"

namespace orvane {

Application::Application(int splashMs) : splashMs_(splashMs), program_(ui_, system_, clock_) {
  ui_.SetLog([this](const QString& line) { program_.Log(line); });
}

Application::~Application() {
  link_.Post([this] {
    search_.reset();
    program_.port = nullptr;
    port_.reset();
  });
  link_.Stop();
}

bool Application::Start() {
  if (!StartUp(program_)) return false;
  window_ = std::make_unique<Interface>(program_, [this](std::function<void()> work) { link_.Post(std::move(work)); });
  QObject::connect(&ui_, &QtUi::mainWindowChanged, window_.get(), &Interface::Refresh);
  QObject::connect(&ui_, &QtUi::commStatusChanged, window_.get(), &Interface::SetCommStatus);
  QObject::connect(&ui_, &QtUi::portLabelChanged, window_.get(), &Interface::SetPortLabel);
  QObject::connect(&ui_, &QtUi::versionTextChanged, window_.get(), &Interface::ShowVersionText);
  const WindowPlacement& place = program_.mainWindow.placement;
  window_->move(Twips(place.left), Twips(place.top));
  if (program_.settings.showSplash) {
    frmSplash splash(splashMs_);
    splash.exec();
  }
  program_.mainWindow.visible = true;
  window_->show();
  SetPowerUserControls(program_);
  program_.link.thread = &link_;
  link_.Post([this] {
    RegisterUsbAdapters(program_.dataFolder);
    port_ = std::make_unique<QtSerial>(program_.dataFolder);
    program_.port = port_.get();
    search_ = std::make_unique<PortSearch>(program_);
  });
  link_.SetIdleWork([this] {
    if (search_) search_->Step();
  });
  return true;
}

}  // namespace orvane
