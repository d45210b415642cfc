#include "e2e/SimFixture.h"

#include "sim/Presets.h"
#include "shell/Shell.h"

namespace orvane::test {

void SimFixture::Start(const QString& preset, const sim::SimOptions& options) {
  ASSERT_TRUE(StartUp(P()));
  std::optional<sim::InstrumentModel> spec = sim::BuildPreset(preset);
  ASSERT_TRUE(spec) << preset.toStdString();
  QString error;
  std::unique_ptr<sim::Device> device = sim::Device::Create(*spec, QString(), true, error);
  ASSERT_TRUE(device) << error.toStdString();
  port_ = std::make_unique<sim::LoopbackPort>(t_.clock);
  sim_ = std::make_unique<sim::Simulator>(std::move(device), options, t_.clock.MonotonicMs() * 1000);
  port_->Connect(kSimPort, sim_.get());
  P().port = port_.get();
  P().settings.commPortNumber = kSimPort;
}

void SimFixture::ExpectConnectPrompt(const QString& productName) {
  Ui().ExpectBox(productName + QStringLiteral(" Connected?"),
                 QStringLiteral("Is your ") + productName + QStringLiteral(" powered on"), MbAnswer::Yes);
}

}  // namespace orvane::test
