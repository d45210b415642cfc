// The settings backup wizard: its pages one after another, the RMA path's
// upgrade to the latest base firmware, and the create step that connects and
// runs one backup job. Runs on the link thread; the window only draws pages.
#pragma once

#include "oem/WizardPages.h"

namespace orvane {

class Program;

// The wizard from its first page. True when it created a file.
bool StartWizard(Program& program);

// How a step that talks to the instrument ended.
enum class WizardStep {
  Done,  // the page after it comes next
  Back,  // refused (the user has been told); state.page is the page to return to
  Ended  // failed or given up (the user has been told); the wizard ends
};

// The RMA path's page 2: checks the RMA number, upgrades the instrument to the
// latest base firmware and fills in the RMA file name and folder.
WizardStep PrepareRmaBackup(Program& program, WizardState& state);

// The create step: password rules, the question before replacing a file,
// connecting, the backup job and disconnecting. The file is written to
// OemBackupFolder + state.fileName.
WizardStep CreateSettingsBackup(Program& program, WizardState& state);

}  // namespace orvane
