// The options dialog ticks every box from its setting when it opens, the
// hidden handshaking box included, and "Save" keeps what the boxes say.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include "control/Shell.h"
#include "gui/frmSetup.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

QCheckBox* BoxStarting(QWidget& dialog, const QString& text) {
  for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
    if (box->text().startsWith(text)) return box;
  return nullptr;
}

TEST(OptionsDialogTest, OpensWithEveryBoxFromItsSetting) {
  for (const bool on : {true, false}) {
    test::TestProgram t;
    Program& program = *t.program;
    ASSERT_TRUE(StartUp(program));
    program.settings.noHandshaking = on;
    program.settings.enableOem = on;
    program.settings.hideNonFatalErrors = !on;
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
    frmSetup dialog(program, nullptr);
    QCheckBox* verify = BoxStarting(dialog, QStringLiteral("Verify after uploading"));
    QCheckBox* changes = BoxStarting(dialog, QStringLiteral("Show the changes before uploading"));
    ASSERT_TRUE(verify && changes);
    EXPECT_FALSE(verify->isChecked()) << "off by default";
    EXPECT_FALSE(changes->isChecked()) << "off by default";
    verify->setChecked(true);
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
      if (b->text() == QLatin1String("Save")) b->click();
  }
  const QByteArray settingsFile = test::ReadAll(SettingsFilePath(program));
  EXPECT_FALSE(settingsFile.contains("erif")) << settingsFile.toStdString();
  EXPECT_EQ(test::ReadAll(UploadOptionsPath(program.dataFolder)),
            "VerifyAfterUploading=true\r\nShowChangesBeforeUploading=false\r\n");
  ASSERT_TRUE(StartUp(program));
  EXPECT_TRUE(program.uploadOptions.verifyAfterWrite);
  EXPECT_FALSE(program.uploadOptions.showChanges);
}

}  // namespace
}  // namespace orvane
