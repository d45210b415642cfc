// A started program whose serial port reaches a simulated instrument in the
// same process. Both run on a virtual clock: every wait of the program
// (time-outs, retry pauses, the disconnection's restart wait) passes at once,
// and the exchange is the same on every run.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "sim/LoopbackPort.h"
#include "sim/Simulator.h"
#include "support/ManualClock.h"
#include "support/TestProgram.h"

namespace orvane::test {

class SimFixture : public ::testing::Test {
 protected:
  static constexpr int kSimPort = 3;

  SimFixture();

  // Starts the program and puts the preset's instrument on port kSimPort;
  // edit may change the instrument (its flash) before it is switched on.
  void Start(const QString& preset, const sim::SimOptions& options = {},
             const std::function<void(sim::InstrumentModel&)>& edit = {});
  Program& P() { return *t_.program; }
  ScriptedUi& Ui() { return t_.ui; }
  sim::Simulator& Sim() { return *sim_; }
  sim::Simulator::Mode SimMode() { return sim_->CurrentMode(clock_.MonotonicMs() * 1000); }
  // The debug log as the program leaves it when the link next waits or the
  // action ends: lines logged since the last answer are then written too.
  QByteArray Log() {
    P().log.Release();
    return ReadAll(P().log.FilePath());
  }

  // Chooses the product of that type in the main window.
  void SelectType(int type);
  // Expects the question that comes before every connection.
  void ExpectConnectPrompt(const QString& productName);

  ManualClock clock_;
  TestProgram t_;
  std::unique_ptr<sim::LoopbackPort> port_;
  std::unique_ptr<sim::Simulator> sim_;
};

}  // namespace orvane::test
