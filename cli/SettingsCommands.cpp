/*
 * Four commands that read or change instrument settings: airspeed limits, magnetic inclination,
 * settings backup files and checklists. Each pairs an options function with a command function.
 * The command function checks every option, and reads the file or password it needs, before
 * RunOnInstrument connects. It then hands RunOnInstrument a lambda that does the instrument work,
 * runs the editor or wizard routines, and returns whether they ended well. A command that only
 * reads passes true as the last argument, so the action is recorded as a reading.
 */
#include "cli/SettingsCommands.h"

#include <QFile>
#include <QFileInfo>

#include "config/AirspeedColors.h"
#include "config/ChecklistEditor.h"
#include "config/ChecklistFile.h"
#include "config/ConfigEditors.h"
#include "config/EditorNumbers.h"
#include "config/MagneticInclination.h"
#include "oem/LockdownRecord.h"
#include "operations/Actions.h"
#include "operations/SettingsBackupWizard.h"
#include "shell/FileRoutines.h"

namespace orvane::cli {

void AirspeedOptions(QCommandLineParser& parser) {
  AddInstrumentOptions(parser);
  parser.addOption({QStringLiteral("set"),
                    QStringLiteral("Send these limits, Vso to Vne, separated by commas; they must not decrease."),
                    QStringLiteral("VSO,VS1,VFE,VNO,VNE")});
  parser.addOption({QStringLiteral("units"), QStringLiteral("The unit of --set: kt, mph, kmh or ms."),
                    QStringLiteral("kt|mph|kmh|ms")});
}

namespace {

// The five limits in every unit, as the editor shows them.
void PrintAirspeeds(const orvane::AirspeedTable& speeds) {
  // The editor is used here only to convert units; its change callback does nothing.
  orvane::AirspeedEditor editor(speeds, [] {});
  for (int i = 0; i < orvane::kAirspeedLimitCount; ++i) {
    // Text and StoredAs report the selected limit, so each limit is selected before its texts are
    // read.
    editor.Select(i);
    using orvane::UnitBox;
    Print(QStringLiteral("%1: %2 knots, %3 mph, %4 kph, %5 mps (stored as %6)")
              .arg(orvane::AirspeedLimits()[i].list, editor.Text(UnitBox::Knots), editor.Text(UnitBox::Mph),
                   editor.Text(UnitBox::Kph), editor.Text(UnitBox::Mps), editor.StoredAs()));
  }
}

// The limits --set names in the unit --units names, taken in as the editor
// takes typed values; nothing (said) when they are no five limits in order
// that the instrument can hold.
std::optional<orvane::AirspeedTable> AirspeedsToSet(Invocation& in) {
  using orvane::UnitBox;
  const QString unitsGiven = in.parser.value(QStringLiteral("units"));
  const std::pair<const char*, UnitBox> units[] = {
      {"kt", UnitBox::Knots}, {"mph", UnitBox::Mph}, {"kmh", UnitBox::Kph}, {"ms", UnitBox::Mps}};
  std::optional<UnitBox> unit;
  for (const auto& [name, box] : units)
    if (unitsGiven == QLatin1String(name)) unit = box;
  if (!unit) {
    in.UsageError(QStringLiteral("--units ") + Quoted(unitsGiven) + QStringLiteral(" is not kt, mph, kmh or ms"));
    return std::nullopt;
  }
  // Empty parts are kept, so "60,,80,90,100" fails as a non-number and a trailing comma gives six
  // items.
  const QStringList given = in.parser.value(QStringLiteral("set")).split(QLatin1Char(','));
  if (given.size() != orvane::kAirspeedLimitCount) {
    in.UsageError(QStringLiteral("--set takes five limits, Vso to Vne, separated by commas"));
    return std::nullopt;
  }
  // Starts from an empty table; each limit is then typed in as text in the given unit, just as in
  // the editor.
  orvane::AirspeedEditor editor({}, [] {});
  for (int i = 0; i < orvane::kAirspeedLimitCount; ++i) {
    const QString name = orvane::AirspeedLimits()[i].list;
    // This check comes first, because the editor cannot say whether text failed to parse or was
    // out of range.
    if (!orvane::ParseEditorNumber(given[i])) {
      in.UsageError(QStringLiteral("--set: ") + name + QLatin1Char(' ') + Quoted(given[i]) +
                    QStringLiteral(" is not a number"));
      return std::nullopt;
    }
    editor.Select(i);
    editor.ChangeBox(*unit, given[i]);
    // The editor corrects a value it cannot store, so any correction means the input was outside
    // the instrument's range.
    if (editor.Corrected()) {
      in.UsageError(QStringLiteral("--set: ") + name + QLatin1Char(' ') + given[i].trimmed() + QLatin1Char(' ') +
                    unitsGiven + QStringLiteral(" is out of range: the EFIS holds 0 to 255.9375 meters/second"));
      return std::nullopt;
    }
  }
  const orvane::AirspeedTable speeds = editor.Speeds();
  // The editor's rule, said in the values and unit given.
  if (const std::optional<int> i = orvane::FirstDecreasingLimit(speeds)) {
    in.UsageError(QStringLiteral("--set: the limits must not decrease from Vso to Vne, but ") +
                  orvane::AirspeedLimits()[*i].list + QLatin1Char(' ') + given[*i].trimmed() +
                  QStringLiteral(" is below ") + orvane::AirspeedLimits()[*i - 1].list + QLatin1Char(' ') +
                  given[*i - 1].trimmed());
    return std::nullopt;
  }
  return speeds;
}

}  // namespace

int AirspeedCommand(Invocation& in) {
  orvane::Program& program = in.program;
  const bool set = in.Flag(QStringLiteral("set"));
  // --set and --units must both be given or both be absent.
  if (set != in.Flag(QStringLiteral("units"))) return in.UsageError(QStringLiteral("--set and --units go together"));
  std::optional<orvane::AirspeedTable> speeds;
  // The limits are checked before any connection, so a bad list exits with kExitUsage and the
  // instrument is never touched.
  if (set && !(speeds = AirspeedsToSet(in))) return kExitUsage;
  return RunOnInstrument(
      in, orvane::Action::ConfigureAirspeedColors,
      [&] {
        if (speeds) {
          // The values are printed before they are sent, so the output shows what was sent even if
          // the send fails.
          PrintAirspeeds(*speeds);
          return orvane::EditorActionEnded(program, orvane::SendAirspeedColors(program, *speeds));
        }
        return orvane::EditorActionEnded(
            program, orvane::GetAirspeedColors(program, [&] { PrintAirspeeds(program.settings.airspeedColorSpeeds); }));
      },
      0, !speeds);
}

void InclinationOptions(QCommandLineParser& parser) {
  AddInstrumentOptions(parser);
  parser.addOption({QStringLiteral("set"),
                    QStringLiteral("Send this magnetic inclination, from -90 to +90 degrees (0 with "
                                   "--power-user asks whether to mark the instrument as never given one)."),
                    QStringLiteral("DEGREES")});
}

int InclinationCommand(Invocation& in) {
  orvane::Program& program = in.program;
  std::optional<double> degrees;
  if (in.Flag(QStringLiteral("set"))) {
    const QString given = in.parser.value(QStringLiteral("set"));
    // Both the number and its range are checked before connecting.
    degrees = orvane::ParseEditorNumber(given);
    if (!degrees) return in.UsageError(QStringLiteral("--set ") + Quoted(given) + QStringLiteral(" is not a number"));
    if (const auto error = orvane::InclinationRangeError(*degrees)) return in.UsageError(*error);
  }
  return RunOnInstrument(
      in, orvane::Action::SetMagneticInclination,
      [&] {
        if (degrees) return orvane::EditorActionEnded(program, orvane::SendMagneticInclination(program, *degrees));
        // The callback prints the inclination once the read has stored it in the settings.
        return orvane::EditorActionEnded(program, orvane::GetMagneticInclination(program, [&] {
                                           Print(QStringLiteral("Magnetic inclination: ") +
                                                 orvane::EditorNumberText(program.settings.magneticInclination) +
                                                 QStringLiteral(" degrees"));
                                         }));
      },
      0, !degrees);
}

void SettingsBackupOptions(QCommandLineParser& parser) {
  AddInstrumentOptions(parser);
  parser.addOption({QStringLiteral("kind"),
                    QStringLiteral("regular, locked (menus locked with a password), unlock (takes a lock off) or rma "
                                   "(with --power-user: upgrades to the latest base firmware first)."),
                    QStringLiteral("KIND")});
  parser.addOption({QStringLiteral("file"),
                    QStringLiteral("The settings file (.efs) to create; not with rma, whose file the RMA number names."),
                    QStringLiteral("PATH")});
  parser.addOption({QStringLiteral("serial"),
                    QStringLiteral("locked, unlock: the serial number of the only instrument the file is for."),
                    QStringLiteral("N")});
  // The help lists the keys of every lock page whatever the product; LockOption checks a key
  // against the chosen product.
  QStringList keys;
  for (const orvane::LockPage& page : orvane::LockPages())
    for (const orvane::LockCheckbox& box : page.boxes) keys << box.key;
  parser.addOption({QStringLiteral("lock"),
                    QStringLiteral("locked: the menus to lock, separated by commas: ") + keys.join(QStringLiteral(", ")) +
                        QStringLiteral("."),
                    QStringLiteral("MENU,...")});
  parser.addOption({QStringLiteral("company"), QStringLiteral("locked: who locked the instrument."), QStringLiteral("TEXT")});
  parser.addOption({QStringLiteral("contact"), QStringLiteral("locked: where to get firmware and approved settings."),
                    QStringLiteral("TEXT")});
  parser.addOption({QStringLiteral("rma"), QStringLiteral("rma: the RMA number (up to 9 digits)."), QStringLiteral("NUMBER")});
  parser.addOption({QStringLiteral("user-calibrations"),
                    QStringLiteral("regular, locked: also back up the user calibrations (see the help on propagating "
                                   "calibrations).")});
}

namespace {

// The lock choices: the check boxes of the lock pages the product shows.
std::optional<orvane::LockWords> LockOption(Invocation& in, int productType) {
  // With no --lock the words stay value-initialized, so nothing is locked.
  orvane::LockWords words{};
  if (!in.Flag(QStringLiteral("lock"))) return words;
  // Empty parts are skipped, so "a,,b" or a trailing comma is accepted. Each part is trimmed and
  // compared without regard to case.
  for (const QString& given : in.parser.value(QStringLiteral("lock")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool found = false;
    // All pages are searched, so a key on several pages adds the bits of each one. The first such
    // page the product does not show stops the command.
    for (const orvane::LockPage& page : orvane::LockPages()) {
      for (const orvane::LockCheckbox& box : page.boxes) {
        if (box.key.compare(given.trimmed(), Qt::CaseInsensitive) != 0) continue;
        if (!orvane::ShowsLockPage(page.page, productType)) {
          in.UsageError(QStringLiteral("--lock ") + Quoted(given) + QStringLiteral(" is not a menu of ") +
                        orvane::ProductName(productType));
          return std::nullopt;
        }
        for (int bit : box.bits) orvane::AddLockBit(words, bit);
        found = true;
      }
    }
    if (!found) {
      in.UsageError(QStringLiteral("--lock ") + Quoted(given) + QStringLiteral(" is not a lockable menu"));
      return std::nullopt;
    }
  }
  return words;
}

}  // namespace

int SettingsBackupCommand(Invocation& in) {
  using orvane::WizardChoice;
  static const QStringList kKinds = {QStringLiteral("regular"), QStringLiteral("locked"), QStringLiteral("unlock"),
                                     QStringLiteral("rma")};
  // An absent --kind gives an empty value, which matches no entry; the comparison is
  // case-sensitive.
  const qsizetype kind = kKinds.indexOf(in.parser.value(QStringLiteral("kind")));
  if (kind < 0) return in.UsageError(QStringLiteral("--kind must be one of ") + kKinds.join(QStringLiteral(", ")));
  orvane::WizardState state;
  // The index is cast to WizardChoice, so the order of kKinds has to be the enumerators' order.
  state.choice = static_cast<WizardChoice>(kind);
  const bool rma = state.choice == WizardChoice::Rma;
  const bool lockRecord = state.choice == WizardChoice::Locked || state.choice == WizardChoice::Unlock;
  // --rma is required with kind rma and refused with every other kind.
  if (rma != in.Flag(QStringLiteral("rma")))
    return in.UsageError(rma ? QStringLiteral("--kind rma needs --rma NUMBER") : QStringLiteral("--rma is for --kind rma"));
  if (rma && !in.Flag(QStringLiteral("power-user")))
    return in.UsageError(QStringLiteral("--kind rma is for power users (--power-user)"));
  // --file is required with every kind except rma, where it is refused.
  if (rma == in.Flag(QStringLiteral("file")))
    return in.UsageError(rma ? QStringLiteral("--file is not used with --kind rma: the RMA number names the file")
                             : QStringLiteral("--file is required"));
  if (!lockRecord && in.Flag(QStringLiteral("serial")))
    return in.UsageError(QStringLiteral("--serial is for locked and unlock files"));
  for (const char* option : {"lock", "company", "contact"})
    if (state.choice != WizardChoice::Locked && in.Flag(QString::fromLatin1(option)))
      return in.UsageError(QStringLiteral("--%1 is for locked files").arg(QString::fromLatin1(option)));
  // The product is read after the cheaper option pairings, so those errors come first.
  const std::optional<int> type = in.Product();
  if (!type) return kExitUsage;
  const std::optional<orvane::LockWords> lock = LockOption(in, *type);
  if (!lock) return kExitUsage;
  orvane::Program& program = in.program;
  if (!rma) {
    // The path is split into the file name and its folder. The folder gets a trailing slash, so
    // joining the two again gives the path printed at the end.
    const QFileInfo file(in.parser.value(QStringLiteral("file")));
    state.fileName = file.fileName();
    program.settings.oemBackupFolder = orvane::WithTrailingSlash(file.absolutePath());
  }
  state.includeUserCalibrations = in.Flag(QStringLiteral("user-calibrations"));
  state.rmaNumber = in.parser.value(QStringLiteral("rma"));
  // An absent --serial gives empty text.
  program.settings.oemLockSerialText = orvane::StripLeadingZeros(in.parser.value(QStringLiteral("serial")));
  // Cleared on every run, so a password kept in the settings is never reused; only locked and
  // unlock set one below.
  program.settings.oemPassword.clear();
  if (state.choice == WizardChoice::Locked) {
    program.settings.oemLockFlags = *lock;
    program.settings.oemCompanyName = in.parser.value(QStringLiteral("company"));
    program.settings.oemContactText = in.parser.value(QStringLiteral("contact"));
  }
  if (lockRecord) {
    // Never on the command line, where other users and the shell's history see it.
    const std::optional<QString> password = in.terminal.ReadSecret(QStringLiteral("Password:"), QStringLiteral("Password again:"));
    if (!password) {
      Write(stderr, QStringLiteral("orvane-cli settings-backup: standard input ended before the password"));
      return kExitFailed;
    }
    program.settings.oemPassword = *password;
  }
  return RunOnInstrument(in, orvane::Action::SettingsBackupWizard, [&] {
    // For rma the preparation runs first, and any wizard step that does not reach Done fails the
    // whole run.
    if (rma && orvane::PrepareRmaBackup(program, state) != orvane::WizardStep::Done) return false;
    if (orvane::CreateSettingsBackup(program, state) != orvane::WizardStep::Done) return false;
    Print(QStringLiteral("Settings backup written: ") + program.settings.oemBackupFolder + state.fileName);
    return true;
  });
}

void ChecklistsOptions(QCommandLineParser& parser) {
  AddInstrumentOptions(parser);
  parser.addOption({QStringLiteral("get"), QStringLiteral("Write the instrument's checklists into this file."),
                    QStringLiteral("FILE.ckl")});
  parser.addOption({QStringLiteral("send"), QStringLiteral("Send the checklists of this file to the instrument."),
                    QStringLiteral("FILE.ckl")});
}

int ChecklistsCommand(Invocation& in) {
  const bool get = in.Flag(QStringLiteral("get"));
  // Exactly one of --get and --send must be given.
  if (get == in.Flag(QStringLiteral("send"))) return in.UsageError(QStringLiteral("give either --get or --send"));
  orvane::Program& program = in.program;
  orvane::ChecklistTables tables;
  // Made absolute here, so the same path is used for the file and printed on success.
  const QString file = QFileInfo(in.parser.value(get ? QStringLiteral("get") : QStringLiteral("send"))).absoluteFilePath();
  if (get) {
    // The pages of a five-list instrument come back as the first menu.
    orvane::LoadDefaultChecklists(program, tables);
    // The file is saved inside the action, so a failed save fails the run and the success message
    // is skipped.
    const int result =
        RunOnInstrument(
            in, orvane::Action::ConfigureChecklists,
            [&] {
              return orvane::GetChecklistsFromInstrument(program, tables) &&
                     orvane::SaveChecklistFile(program, tables, file);
            },
            0, true);
    if (result == kExitOk) Print(QStringLiteral("Checklists written: ") + file);
    return result;
  }
  QFile content(file);
  // An unreadable file is refused before any connection.
  if (!content.open(QIODevice::ReadOnly))
    return in.UsageError(QStringLiteral("--send ") + Quoted(file) + QStringLiteral(": ") + content.errorString());
  // A file of five lists is sent as five lists; any other as menus.
  tables.format = orvane::ChecklistFileVersion(content.readAll()) >= 2 ? 1 : 0;
  // The file is loaded before connecting, so a file that fails to load exits without touching the
  // instrument.
  if (!orvane::LoadChecklistFile(program, tables, file)) return kExitFailed;
  return RunOnInstrument(in, orvane::Action::ConfigureChecklists,
                         [&] { return orvane::UploadChecklistsToInstrument(program, tables); });
}

}  // namespace orvane::cli
