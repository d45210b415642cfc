/*
 * Builds each page of the settings backup wizard from WizardState and the program's settings, and
 * keeps what the user entered when a page is left. BuildWizardPage first sets backPage and
 * nextPage to the neighbouring pages, then each page overrides them to skip pages that the choice
 * or the product type does not need. The lock pages 5 to 9 come from the static LockPages table.
 * ShowLockPage stores each box's bits in state.checkboxLockBits, and KeepPageEntries later applies
 * those bits to settings.oemLockFlags. For that reason a page must be built before its entries are
 * kept, and state.page must still name that page when they are. Summary and LockedMenus write the
 * text of the create page.
 */
#include "oem/WizardPages.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "oem/LockdownRecord.h"
#include "shell/Catalogue.h"
#include "shell/FileRoutines.h"
#include "shell/Program.h"

namespace orvane {

namespace {

// Line break used to join the summary's lines and to space out the page notes.
const QString kNl = QStringLiteral("\r\n");

WizardEntry Entry(const QString& label, const QString& text) { return {label, text}; }

// Compares the four words one by one. The result is true only when every bit of box is also set in
// flags, so a box with no bits always counts as set. Example: box word 0 = 0x0003 and flags word 0
// = 0x0007 give 0x0007 & 0x0003 = 0x0003, which equals box, so the result is true.
bool AllBitsSet(const LockWords& box, const LockWords& flags) {
  for (int w = 0; w < 4; ++w)
    if ((flags[w] & box[w]) != box[w]) return false;
  return true;
}

// A lock page's box; its description names the menu's key unless it says
// something else.
LockCheckbox Box(const char* caption, const char* key, QVector<int> bits, const char* description = nullptr) {
  // Example: Box("Heading Adjust", "MAGADJ", {6}) gets the description "( MAGADJ )".
  const QString name = QString::fromLatin1(key);
  return {QString::fromLatin1(caption),
          description ? QString::fromLatin1(description) : QStringLiteral("( ") + name + QStringLiteral(" )"), name,
          std::move(bits)};
}

// Rebuilds the check boxes and their lock bits each time the page is shown. A box starts ticked
// only when the settings mask already holds all of its bits. The page numbers compared at the end
// match the LockPages table.
void ShowLockPage(const Program& program, WizardState& state, WizardPageView& view, const LockPage& lock) {
  view.body = WizardBody::Checkboxes;
  view.title = lock.title;
  view.masterCaption = lock.master;
  // Cleared first so that boxes past this page's count hold no bits. KeepPageEntries then leaves
  // the mask unchanged for them, because flags | 0 and flags & ~0 are both flags.
  state.checkboxLockBits = {};
  for (qsizetype i = 0; i < lock.boxes.size(); ++i) {
    const LockCheckbox& box = lock.boxes[i];
    view.checks[i] = {box.caption, box.description, true, false};
    // Example: Magnetic Calibration's bits {4, 7, 5} give word 0 = 16 + 32 + 128 = 0x00B0.
    for (int bit : box.bits) AddLockBit(state.checkboxLockBits[i], bit);
    view.checks[i].checked = AllBitsSet(state.checkboxLockBits[i], program.settings.oemLockFlags);
  }
  view.note = lock.note;
  const int type = program.currentProductType;
  // These three lines run after BuildWizardPage has set the page ± 1 defaults. Without EMS, Next
  // from page 7 skips the EMS page 8 and goes to 9, and Back from page 9 returns to 7. Without
  // EFIS, Back from page 8 skips the EFIS pages 5 to 7 and returns to the contact page 4.
  if (lock.page == 7 && !IsEms(type)) state.nextPage = 9;
  if (lock.page == 8 && !IsEfis(type)) state.backPage = 4;
  if (lock.page == 9 && !IsEms(type)) state.backPage = 7;
}

QString NativeFolder(const Program& program) { return QDir::toNativeSeparators(program.settings.oemBackupFolder); }

// The menus a mask locks, by the lock pages' captions (without their
// footnote marks), then any bit no check box stands for.
QString LockedMenus(const LockWords& flags) {
  QStringList menus;
  // Union of the bits of every box that matched, so that only bits outside all matched boxes are
  // reported by number.
  LockWords covered{};
  for (const LockPage& page : LockPages())
    for (const LockCheckbox& box : page.boxes) {
      LockWords bits{};
      for (int bit : box.bits) AddLockBit(bits, bit);
      // A box whose bits are only partly set is not listed, and its set bits are reported by
      // number instead. Example: a mask holding only bit 59 does not match Measurement Units {2,
      // 59, 60}, so the text reads "lock bit 59".
      if (!AllBitsSet(bits, flags)) continue;
      // Example: "Fuel Calibration **" becomes "Fuel Calibration".
      menus << QString(box.caption).remove(QLatin1Char('*')).trimmed();
      for (int w = 0; w < 4; ++w) covered[w] |= bits[w];
    }
  // Walks bits 0 to 63 over the four 16-bit words. For example, bit 59 is word 3, position 11.
  for (int bit = 0; bit < 64; ++bit)
    if ((flags[bit / 16] >> (bit % 16) & 1) && !(covered[bit / 16] >> (bit % 16) & 1))
      menus << QStringLiteral("lock bit %1").arg(bit);
  return menus.isEmpty() ? QStringLiteral("none") : menus.join(QStringLiteral(", "));
}

QString OrNone(const QString& text) { return text.isEmpty() ? QStringLiteral("(none)") : text; }

// What the create step is about to write, for the user to check before the
// instrument is reached (and to see while it is). The password is not shown.
QString Summary(const Program& program, const WizardState& state) {
  const Settings& settings = program.settings;
  const QString product = ProductName(program.currentProductType);
  QStringList lines;
  // The default branch covers Regular and any value outside the four choices.
  switch (state.choice) {
    case WizardChoice::Locked: lines << QStringLiteral("Create: a locked settings backup"); break;
    case WizardChoice::Unlock: lines << QStringLiteral("Create: an unlock file (takes every lock off)"); break;
    case WizardChoice::Rma: lines << QStringLiteral("Create: an RMA settings backup"); break;
    default: lines << QStringLiteral("Create: a regular settings backup (no menus locked)"); break;
  }
  // Only the Regular and Locked paths pass through the sections page, so only they list sections.
  if (state.choice == WizardChoice::Regular || state.choice == WizardChoice::Locked) {
    QStringList sections;
    if (state.includeUserSettings) sections << QStringLiteral("User Settings");
    if (state.includeChecklists) sections << QStringLiteral("Checklists");
    if (state.includeUserCalibrations) sections << QStringLiteral("User Calibrations");
    lines << QStringLiteral("Sections: ") + (sections.isEmpty() ? QStringLiteral("none") : sections.join(QStringLiteral(", ")));
  }
  if (state.choice == WizardChoice::Locked) {
    lines << QStringLiteral("Locked by: ") + OrNone(settings.oemCompanyName)
          << QStringLiteral("Contact: ") + OrNone(settings.oemContactText)
          << QStringLiteral("Menus locked: ") + LockedMenus(settings.oemLockFlags);
  }
  // An empty serial text means the file loads on any instrument of the product, matching the
  // password page's note.
  if (state.choice == WizardChoice::Locked || state.choice == WizardChoice::Unlock)
    lines << (settings.oemLockSerialText.isEmpty()
                  ? QStringLiteral("For: any ") + product
                  : QStringLiteral("For: the ") + product + QStringLiteral(" with serial number ") +
                        settings.oemLockSerialText + QStringLiteral(" only"));
  // The folder is shown with the platform's separators. The file name is shown as typed.
  lines << QStringLiteral("File: ") + state.fileName << QStringLiteral("Folder: ") + NativeFolder(program);
  return lines.join(kNl);
}

}  // namespace

bool LocksNothing(const LockWords& flags) {
  // True when all four words are zero, which is the case the header calls locking no menu at all.
  return std::all_of(flags.begin(), flags.end(), [](int word) { return word == 0; });
}

const QVector<LockPage>& LockPages() {
  // A function-local static built on the first call and shared afterwards. The page numbers 5 to 9
  // are the ones that ShowLockPage, ShowsLockPage and KeepPageEntries test. A box's bits need not
  // be contiguous: Measurement Units also carries bits 59 and 60.
  static const QVector<LockPage> pages = {
      {5,
       QStringLiteral("Which EFIS Calibration menus should be locked?"),
       QStringLiteral("EFIS User Calibrations"),
       {Box("Magnetic Calibration", "MAGCAL", {4, 7, 5}, "( MACINC, MAGINT, MAGCAL )"),
        Box("Heading Adjust", "MAGADJ", {6}),
        Box("Altitude Adjust", "ALTADJ", {8}),
        Box("AOA Calibration", "AOACAL", {9}),
        Box("Airspeed Zero Set", "SPDCAL", {11})},
       kNl + kNl +
           QStringLiteral("Warning: Disabling user calibration procedures will prevent your customers from "
                          "correcting these parameters if they become less accurate.")},
      {6,
       QStringLiteral("Which EFIS Display setup menus should be locked?"),
       QStringLiteral("EFIS Display Setup Menus"),
       {Box("Pitch Adjust", "PITCH", {0}),
        Box("Airspeed Colors", "IASCLR", {1}),
        Box("Measurement Units", "UNITS", {2, 59, 60}),
        Box("Screen Elements", "CLUTTR", {3}),
        Box("Screen Style", "STYLE", {14})},
       {}},
      {7,
       QStringLiteral("Which EFIS I/O setup menus should be locked?"),
       QStringLiteral("EFIS Input/Output Setup Menus"),
       {Box("AOA Alarm", "AOAALM", {10}),
        Box("OAT", "OAT", {12}),
        Box("Altitude Encoder", "ALTENC", {13}),
        Box("Autopilot *", "AP", {61}),
        Box("Datalog", "DATLOG", {20})},
       kNl + kNl + QStringLiteral("* Disabling the autopilot menu will still allow servo tests.")},
      {8,
       QStringLiteral("Which EMS setup menus should be locked?"),
       QStringLiteral("EMS Setup Menus"),
       {Box("Global Setup *", "GLOBAL", {19}),
        Box("Sensor Setup", "SENSOR", {16}),
        Box("Fuel Calibration **", "FUEL", {62}),
        Box("Trim Calibration", "TRIM", {17}),
        Box("Flaps Calibration", "FLAPS", {18})},
       QStringLiteral("* Currently, the only way to disable access to the EMS \"UNITS\" "
                      "setup menu is to disable the \"GLOBAL\" setup menu.") +
           kNl + QStringLiteral("** Disabling the fuel cal menu will still allow changes to the fuel add threshold.")},
      {9,
       QStringLiteral("Which other items should be locked?"),
       QStringLiteral("Other Lockable Items"),
       {Box("GPS/NAV Setup Menu", "GPSNAV", {15}),
        Box("QBX Setup Menu", "QBX", {58}),
        Box("Screen List", "SCREENLIST", {21}, "( Disable hotkey )"),
        Box("Checklists/Data Panels *", "CHECKLISTS", {63}, "( Prevent changes )")},
       kNl + kNl +
           QStringLiteral("* When checklists/data panels are locked, they become read-only "
                          "(they can still be displayed, but they cannot be changed).")},
  };
  return pages;
}

// bit / 16 picks the word and bit % 16 the position, so bit must be 0 to 63. Example: bit 61 sets
// 1 << 13 = 0x2000 in word 3.
void AddLockBit(LockWords& words, int bit) { words[bit / 16] |= 1 << (bit % 16); }

// Pages 5 to 7 are shown for an EFIS, page 8 for an EMS, and page 9 for every product. Any other
// page number gives false.
bool ShowsLockPage(int page, int productType) {
  if (page >= 5 && page <= 7) return IsEfis(productType);
  if (page == 8) return IsEms(productType);
  return page == 9;
}

WizardState StartState(Program& program) {
  WizardState state;
  // Power user mode preselects the RMA option; otherwise Regular is preselected. Every other field
  // keeps WizardState's defaults.
  state.choice = program.settings.powerUserMode ? WizardChoice::Rma : WizardChoice::Regular;
  return state;
}

QString DefaultSettingsFileName(WizardChoice choice, int productType) {
  const QString name = ProductName(productType);
  // Regular and RMA share the "_settings.efs" ending; only Locked and Unlock get names of their
  // own.
  switch (choice) {
    case WizardChoice::Locked: return name + QStringLiteral("_locked_settings.efs");
    case WizardChoice::Unlock: return name + QStringLiteral("_unlock.efs");
    default: return name + QStringLiteral("_settings.efs");
  }
}

WizardPageView BuildWizardPage(const Program& program, WizardState& state) {
  const int page = state.page;
  const WizardChoice choice = state.choice;
  const Settings& settings = program.settings;
  WizardPageView view;
  // The file is made: going back would only lead into making it again.
  view.backEnabled = page != 0 && page != kDonePage;
  // Next is disabled only on the last page.
  view.nextEnabled = page != kDonePage;
  view.cancelCaption = page == kDonePage ? QStringLiteral("Done") : QStringLiteral("Cancel");
  // Defaults for straight-through paging. The cases below override them where a choice or product
  // type skips pages.
  state.backPage = page - 1;
  state.nextPage = page + 1;
  switch (page) {
    case 0:
      view.body = WizardBody::Options;
      view.title = QStringLiteral("What do you want to create?");
      // The options are listed in WizardChoice order, so the option index equals the enum value.
      // The RMA option's third value follows powerUserMode.
      view.options = {{{QStringLiteral("Regular Settings Backup"), QStringLiteral("( No menus locked )")},
                       {QStringLiteral("Locked Settings Backup *"), QStringLiteral("( Some menus locked )")},
                       {QStringLiteral("Unlock File"), QStringLiteral("( Completely unlocks an instrument )")},
                       {QStringLiteral("RMA Settings Backup"), QStringLiteral("( For Orvane use only )"),
                        settings.powerUserMode}}};
      // Preselects the option matching the current choice, since the index and the enum value
      // agree.
      view.selected = static_cast<int>(choice);
      view.note = QStringLiteral("* Make sure you understand all the implications before "
                                 "choosing this option. Click help button below for details.");
      break;
    case kRmaNumberPage:
      view.body = WizardBody::Entries;
      view.title = QStringLiteral("Enter RMA Number");
      view.entries = {Entry(QStringLiteral("RMA Number:"), state.rmaNumber), {}};
      // The RMA page asks for a single value, so the second entry is hidden.
      view.entries[1].visible = false;
      break;
    case kSaveAsPage:
      view.body = WizardBody::Entries;
      view.title = QStringLiteral("Save file as . . . ");
      view.entries = {Entry(QStringLiteral("File name to create:"), state.fileName),
                      Entry(QStringLiteral("Folder location to save in:"), settings.oemBackupFolder)};
      view.browseVisible = true;
      // Only the RMA path reaches this page from page 1. The other paths come straight from page
      // 0.
      if (choice != WizardChoice::Rma) state.backPage = 0;
      // An unlock file carries no sections, contact text or lock mask, so the Unlock path goes
      // straight to the password page.
      if (choice == WizardChoice::Unlock) state.nextPage = kPasswordPage;
      break;
    case kSectionsPage:
      view.body = WizardBody::Checkboxes;
      view.title = QStringLiteral("Which settings sections should be backed up?");
      view.masterCaption = QStringLiteral("All Sections");
      view.checks[0] = {QStringLiteral("User Settings"), QStringLiteral("( default )"), true, state.includeUserSettings};
      view.checks[1] = {QStringLiteral("Checklists"), QStringLiteral("( default )"), true, state.includeChecklists};
      view.checks[2] = {QStringLiteral("User Calibrations"), QStringLiteral("( See warning below )"), true,
                        state.includeUserCalibrations};
      view.note = QStringLiteral("Warning: DO NOT check \"User Calibrations\" without understanding the "
                                 "implications of propagating calibrations between instruments.  "
                                 "Click \"Help\" for important information on this topic.  ");
      // A regular backup needs no contact text, lock mask or password, so the Regular path goes
      // directly to the create page.
      if (choice == WizardChoice::Regular) state.nextPage = kCreatePage;
      break;
    case 4:
      view.body = WizardBody::Entries;
      view.title = QStringLiteral("Enter contact info");
      view.entries = {
          Entry(QStringLiteral("The settings on this instrument have been locked by manufacturer:"), settings.oemCompanyName),
          Entry(QStringLiteral("To get latest firmware and manufacturer-approved settings:"), settings.oemContactText)};
      view.note = QStringLiteral("Instruments that you lock down can only get firmware upgrades from you. "
                                 "The above information will be given to your customers who wish to upgrade their "
                                 "firmware.");
      // Without EFIS, the EFIS lock pages 5 to 7 are skipped and the path goes to the EMS page 8.
      if (!IsEfis(program.currentProductType)) state.nextPage = 8;
      break;
    case kPasswordPage:
      view.body = WizardBody::Entries;
      view.title = QStringLiteral("Enter password");
      view.entries = {Entry(choice == WizardChoice::Unlock
                                ? QStringLiteral("Password (Must match existing password on instrument):")
                                : QStringLiteral("Password (Must match existing password on instrument, if any):"),
                            settings.oemPassword),
                      Entry(QStringLiteral("Serial number of instrument this file is for: *"), settings.oemLockSerialText)};
      // The password is masked and must be typed twice. KeepPageEntries compares both copies.
      view.entries[0].secret = view.entries[0].typedTwice = true;
      view.note = QStringLiteral("* If you enter a serial number, this file will only be loadable on one instrument. "
                                 "Leave this field blank to make the file loadable on any ") +
                  ProductName(program.currentProductType) + QLatin1Char('.');
      // The Unlock path came here straight from the Save As page, so Back returns there.
      if (choice == WizardChoice::Unlock) state.backPage = kSaveAsPage;
      break;
    case kCreatePage:
      view.body = WizardBody::Summary;
      view.title = QStringLiteral("Ready to create: click \"Next  >\"");
      view.note = Summary(program, state);
      // Back returns to the last page this choice's path filled in: the sections page for Regular,
      // the password page otherwise.
      state.backPage = choice == WizardChoice::Regular ? kSectionsPage : kPasswordPage;
      break;
    case kDonePage:
      view.body = WizardBody::Summary;
      // Joins the folder and the name directly. The folder kept by KeepPageEntries always ends
      // with a slash.
      view.note = QStringLiteral("The file was written to:") + kNl +
                  QDir::toNativeSeparators(settings.oemBackupFolder + state.fileName);
      switch (choice) {
        case WizardChoice::Regular:
          view.title = QStringLiteral("OEM settings backup created successfully");
          // backPage is still set per choice although Back is disabled on this page.
          state.backPage = kSectionsPage;
          break;
        case WizardChoice::Locked:
          view.title = QStringLiteral("OEM settings backup created successfully");
          state.backPage = kPasswordPage;
          break;
        case WizardChoice::Unlock:
          view.title = QStringLiteral("Unlock file created successfully");
          state.backPage = kPasswordPage;
          break;
        case WizardChoice::Rma:
          view.title = QStringLiteral("RMA Settings Backup Successful");
          state.backPage = kRmaNumberPage;
          break;
      }
      break;
    default:
      // Pages 5 to 9 are built from the table. Any other page number keeps only the buttons set
      // above.
      for (const LockPage& lock : LockPages())
        if (lock.page == page) ShowLockPage(program, state, view, lock);
      break;
  }
  return view;
}

// Must run while state.page still names the page being left. For lock pages it relies on the
// checkboxLockBits that the last BuildWizardPage stored for that page.
void KeepPageEntries(Program& program, WizardState& state, const WizardAnswer& answer) {
  Settings& settings = program.settings;
  switch (state.page) {
    // An out-of-range selection is clamped to the nearest option; for example, -1 becomes Regular.
    case 0: state.choice = static_cast<WizardChoice>(std::clamp(answer.selected, 0, kWizardOptions - 1)); break;
    case kRmaNumberPage:
      // The RMA number is kept only on the RMA path.
      if (state.choice == WizardChoice::Rma) state.rmaNumber = answer.entries[0];
      break;
    case kSaveAsPage:
      // The file name is kept even when the folder is refused.
      state.fileName = answer.entries[0];
      // Only a folder a file can be written to is kept (and remembered by
      // the settings file); the wizard says why another is refused.
      if (SaveFolderProblem(WithTrailingSlash(answer.entries[1])).isEmpty())
        settings.oemBackupFolder = WithTrailingSlash(answer.entries[1]);
      break;
    case kSectionsPage:
      state.includeUserSettings = answer.checked[0];
      state.includeChecklists = answer.checked[1];
      state.includeUserCalibrations = answer.checked[2];
      break;
    case 4:
      settings.oemCompanyName = answer.entries[0];
      settings.oemContactText = answer.entries[1];
      break;
    case kPasswordPage:
      // A password typed differently the second time is not taken (the
      // wizard says so and shows the page again).
      if (answer.entries[0] == answer.typedAgain) settings.oemPassword = answer.entries[0];
      settings.oemLockSerialText = StripLeadingZeros(answer.entries[1]);
      break;
    default:
      // Guards the table's page range, so unknown pages change nothing.
      if (state.page < 5 || state.page > 9) break;
      // A box's bits are set when it is ticked and cleared when it is not,
      // whatever another page did with them.
      for (int box = 0; box < kWizardChecks; ++box) {
        for (int w = 0; w < 4; ++w) {
          const int bits = state.checkboxLockBits[box][w];
          int& flags = settings.oemLockFlags[w];
          // Example: box bits 0x00B0 and flags 0x000F give 0x00BF when the box is ticked and stay
          // 0x000F when it is not.
          flags = answer.checked[box] ? (flags | bits) : (flags & ~bits);
        }
      }
      break;
  }
}

QString SaveFolderProblem(const QString& folder) {
  // An empty or relative folder would put the file wherever the program
  // happened to be started.
  if (!QDir::isAbsolutePath(folder))
    return QStringLiteral("Please enter a file name and the full path of the folder to save it in.");
  // isDir is false both for a path that does not exist and for a path that names a file.
  const QFileInfo info(folder);
  if (!info.isDir())
    return QStringLiteral("The folder \"") + QDir::toNativeSeparators(folder) +
           QStringLiteral("\" does not exist. Please choose a folder that exists.");
  if (!info.isWritable())
    return QStringLiteral("The folder \"") + QDir::toNativeSeparators(folder) +
           QStringLiteral("\" cannot be written to. Please choose another folder.");
  // An empty text means the folder is acceptable.
  return {};
}

QString WizardHelpTopic(const WizardState& state) {
  // The first page and the sections page have fixed help topics. Every other page's help depends
  // on the choice.
  if (state.page == 0) return QStringLiteral("LockedSettingsBackupImplications.htm");
  if (state.page == kSectionsPage) return QStringLiteral("UserCalPropagationImplications.htm");
  switch (state.choice) {
    case WizardChoice::Regular: return QStringLiteral("RegularSettingsBackup.htm");
    case WizardChoice::Locked: return QStringLiteral("LockedSettingsBackupInstructions.htm");
    case WizardChoice::Unlock: return QStringLiteral("UnlockFile.htm");
    case WizardChoice::Rma: return QStringLiteral("CreatingSettingsBackup.htm");
  }
  // Reached only for a choice value outside the four listed, which gives an empty topic.
  return {};
}

}  // namespace orvane
