// The options dialog ticks every box from its setting when it opens, the
// hidden handshaking box included, and "Save" keeps what the boxes say.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "control/Shell.h"
#include "gui/SerialPortsDialog.h"
#include "gui/frmSetup.h"
#include "platform/PortMap.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

// Matches by prefix, so a label that runs on past the given words still matches. The first such
// box in findChildren order wins, and nullptr comes back when none matches.
QCheckBox* BoxStarting(QWidget& dialog, const QString& text) {
  for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
    if (box->text().startsWith(text)) return box;
  return nullptr;
}

TEST(OptionsDialogTest, OpensWithEveryBoxFromItsSetting) {
  // Both values are run so that a box left at its default fails one of the two passes.
  // hideNonFatalErrors takes the opposite value, so the boxes cannot all pass by sharing one
  // state.
  for (const bool on : {true, false}) {
    // Each pass gets a new TestProgram, so the first pass's Save does not carry into the second.
    test::TestProgram t;
    Program& program = *t.program;
    ASSERT_TRUE(StartUp(program));
    program.settings.noHandshaking = on;
    program.settings.enableOem = on;
    program.settings.hideNonFatalErrors = !on;
    // The dialog is built after the settings change because it reads them when it opens.
    frmSetup dialog(program, nullptr);
    QCheckBox* handshaking = BoxStarting(dialog, QStringLiteral("No Handshaking"));
    ASSERT_TRUE(handshaking);
    EXPECT_TRUE(handshaking->isHidden());
    EXPECT_EQ(handshaking->isChecked(), on);
    EXPECT_EQ(BoxStarting(dialog, QStringLiteral("Enable Special OEM"))->isChecked(), on);
    EXPECT_EQ(BoxStarting(dialog, QStringLiteral("Hide non-fatal"))->isChecked(), !on);

    BoxStarting(dialog, QStringLiteral("Enable Special OEM"))->setChecked(!on);
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
      if (b->text() == QLatin1String("Save")) b->click();
    EXPECT_EQ(program.settings.enableOem, !on);
    EXPECT_EQ(program.settings.noHandshaking, on) << "the hidden box changes nothing";
  }
}

// The upload options live in a file of their own: the settings file, whose
// format is fixed, does not change with them, and a new start reads them back.
TEST(OptionsDialogTest, UploadOptionsAreKeptBesideTheSettingsFile) {
  test::TestProgram t;
  Program& program = *t.program;
  ASSERT_TRUE(StartUp(program));
  {
    // The inner scope destroys the dialog before the files are read.
    frmSetup dialog(program, nullptr);
    QCheckBox* verify = BoxStarting(dialog, QStringLiteral("Verify after uploading"));
    QCheckBox* changes = BoxStarting(dialog, QStringLiteral("Show the changes before uploading"));
    ASSERT_TRUE(verify && changes);
    EXPECT_FALSE(verify->isChecked()) << "off by default";
    EXPECT_FALSE(changes->isChecked()) << "off by default";
    // Only Verify is ticked, so the upload options file must read true for it and false for the
    // changes box.
    verify->setChecked(true);
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
      if (b->text() == QLatin1String("Save")) b->click();
  }
  const QByteArray settingsFile = test::ReadAll(SettingsFilePath(program));
  // The substring "erif" matches both "Verify" and "verify", so either spelling leaking into the
  // settings file fails this check.
  EXPECT_FALSE(settingsFile.contains("erif")) << settingsFile.toStdString();
  EXPECT_EQ(test::ReadAll(UploadOptionsPath(program.dataFolder)),
            "VerifyAfterUploading=true\r\nShowChangesBeforeUploading=false\r\n");
  // A second StartUp on the same program must read the upload options back from their own file.
  ASSERT_TRUE(StartUp(program));
  EXPECT_TRUE(program.uploadOptions.verifyAfterWrite);
  EXPECT_FALSE(program.uploadOptions.showChanges);
}

// The serial ports window numbers the port chosen and keeps the search off it,
// in the port map, without the command line; a number that stands for
// another device is refused.
TEST(SerialPortsDialogTest, NumbersAPortAndKeepsTheSearchOffIt) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QLatin1Char('/');
  const QString other = QStringLiteral("/dev/orvane-unplugged");
  QString error;
  // The map is written before the dialog exists: Comm 11 is /dev/null and Comm 40 is another path,
  // which later blocks renumbering to 40.
  ASSERT_TRUE(PortMap::Edit(folder, [&](PortMap& map) {
    map.Set(11, QStringLiteral("/dev/null"));
    map.Set(40, other);
  }, error));
  SerialPortsDialog dialog(folder, nullptr);
  auto* list = dialog.findChild<QListWidget*>();
  auto* number = dialog.findChild<QSpinBox*>();
  auto* never = dialog.findChild<QCheckBox*>();
  QPushButton* give = nullptr;
  for (QPushButton* b : dialog.findChildren<QPushButton*>())
    if (b->text() == QLatin1String("Give Number")) give = b;
  ASSERT_TRUE(list && number && never && give);
  // Returns -1 when no row starts with the prefix. The trailing space keeps "Comm 11 " from
  // matching a row such as "Comm 110".
  const auto rowOf = [list](const QString& start) {
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text().startsWith(start)) return i;
    return -1;
  };
  // Reads the map file anew on each call, so checks see what the dialog wrote to disk.
  const auto load = [&] {
    PortMap map;
    EXPECT_TRUE(map.Load(PortMap::FilePath(folder)));
    return map;
  };
  EXPECT_FALSE(never->isEnabled()) << "nothing chosen";
  list->setCurrentRow(rowOf(QStringLiteral("Comm 11 ")));
  EXPECT_EQ(number->value(), 11);
  // A single click writes the mark to the file, with no Save step.
  never->click();
  EXPECT_TRUE(load().NeverSearch(11));
  EXPECT_TRUE(list->item(rowOf(QStringLiteral("Comm 11 ")))->text().endsWith(QStringLiteral("; never searched")));

  // Renumbering 11 to 12 moves the entry, moves the never-search mark with it, and keeps 12 as the
  // selected row.
  number->setValue(12);
  give->click();
  PortMap map = load();
  EXPECT_EQ(map.Entries(), (QMap<int, QString>{{12, QStringLiteral("/dev/null")}, {40, other}}));
  EXPECT_TRUE(map.NeverSearch(12) && !map.NeverSearch(11)) << "the mark goes with the port";
  EXPECT_EQ(list->currentRow(), rowOf(QStringLiteral("Comm 12 ")));

  // 40 already names another device, so the file must stay unchanged and a label must say why.
  number->setValue(40);
  give->click();
  EXPECT_EQ(load().Entries(), map.Entries()) << "refused";
  bool said = false;
  for (QLabel* label : dialog.findChildren<QLabel*>())
    said = said || label->text() == QStringLiteral("Comm 40 is %1: choose another number.").arg(other);
  EXPECT_TRUE(said);
  // Port 12 is still selected after the refusal, so this click unticks its mark.
  never->click();
  EXPECT_FALSE(load().NeverSearch(12));
}

}  // namespace
}  // namespace orvane
