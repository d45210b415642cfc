// A started program whose serial port reaches a simulated instrument in the
// same process.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "sim/LoopbackPort.h"
#include "sim/Simulator.h"
#include "support/TestProgram.h"

namespace orvane::test {

class SimFixture : public ::testing::Test {
 protected:
  static constexpr int kSimPort = 3;

  // Starts the program and puts the preset's instrument on port kSimPort.
  void Start(const QString& preset, const sim::SimOptions& options = {});
  Program& P() { return *t_.program; }
  ScriptedUi& Ui() { return t_.ui; }
  sim::Simulator& Sim() { return *sim_; }
  QByteArray Log() { return ReadAll(P().log.FilePath()); }
  // Expects the two questions that come before every connection.
  void ExpectConnectPrompt(const QString& productName);

  TestProgram t_;
  std::unique_ptr<sim::LoopbackPort> port_;
  std::unique_ptr<sim::Simulator> sim_;
};

}  // namespace orvane::test
