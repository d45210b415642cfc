// The commands of the instrument settings: the airspeed colours, the
// magnetic inclination, the checklists and the settings backups.
#pragma once

#include "cli/Invocation.h"

namespace orvane::cli {

void AirspeedOptions(QCommandLineParser& parser);
int AirspeedCommand(Invocation& in);
void InclinationOptions(QCommandLineParser& parser);
int InclinationCommand(Invocation& in);
void SettingsBackupOptions(QCommandLineParser& parser);
int SettingsBackupCommand(Invocation& in);
void ChecklistsOptions(QCommandLineParser& parser);
int ChecklistsCommand(Invocation& in);

}  // namespace orvane::cli
