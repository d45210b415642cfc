/*
 * Start wires the fixture's program to a simulated instrument. It builds a device from the preset,
 * wraps it in a simulator, and connects it through a loopback port on kSimPort, all on clock_.
 * Start must run before Sim() or SimMode(), which use sim_.
 */
#include "e2e/SimFixture.h"

#include "control/Shell.h"
#include "sim/Presets.h"

namespace orvane::test {

SimFixture::SimFixture() { t_.program = std::make_unique<Program>(t_.ui, t_.system, clock_); }

void SimFixture::Start(const QString& preset, const sim::SimOptions& options,
                       const std::function<void(sim::InstrumentModel&)>& edit) {
  ASSERT_TRUE(StartUp(P()));
  std::optional<sim::InstrumentModel> spec = sim::BuildPreset(preset);
  ASSERT_TRUE(spec) << preset.toStdString();
  if (edit) edit(*spec);
  QString error;
  std::unique_ptr<sim::Device> device = sim::Device::Create(*spec, QString(), true, error);
  ASSERT_TRUE(device) << error.toStdString();
  port_ = std::make_unique<sim::LoopbackPort>(clock_);
  // The simulator's start time is in microseconds, clock milliseconds times 1000 (2500 ms gives
  // 2500000), the same scaling SimMode uses.
  sim_ = std::make_unique<sim::Simulator>(std::move(device), options, clock_.MonotonicMs() * 1000);
  port_->Connect(kSimPort, sim_.get());
  // The program only borrows the port; port_ owns it and lives as long as the fixture.
  P().port = port_.get();
  P().settings.commPortNumber = kSimPort;
}

void SimFixture::SelectType(int type) {
  const int index = IndexOfProductType(P(), type);
  // A failed ASSERT returns from this void method, so SelectProduct never gets a negative index.
  ASSERT_GE(index, 0) << "no product of type " << type;
  SelectProduct(P(), index);
}

void SimFixture::ExpectConnectPrompt(const QString& productName) {
  Ui().ExpectBox(productName + QStringLiteral(" Connected?"),
                 QStringLiteral("Is your ") + productName + QStringLiteral(" powered on"), MbAnswer::Yes);
}

}  // namespace orvane::test
