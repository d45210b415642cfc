/*
 * Checks the small path and text helpers, case-insensitive existence checks, and the file and
 * folder dialogs. Each dialog is driven by a ScriptedUi that answers queued prompts in order and
 * records where each one started. The dialogs share a remembered-folder string that changes only
 * when a usable pick is made.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/ScriptedUi.h"
#include "shell/FileRoutines.h"
#include "support/TestProgram.h"

namespace orvane {
namespace {

TEST(FileRoutines, TextHelpers) {
  // The folder keeps its trailing slash; a bare name with no slash has no folder and gives an
  // empty string.
  EXPECT_EQ(FolderOfPath(QStringLiteral("/data/a/b.efs")), QStringLiteral("/data/a/"));
  EXPECT_EQ(FolderOfPath(QStringLiteral("b.efs")), QString());
  QByteArray text("ABCDEF");
  // CutHead removes and returns the first n bytes; an n past the end takes everything, and 0 takes
  // nothing.
  EXPECT_EQ(CutHead(text, 2), "AB");
  EXPECT_EQ(text, "CDEF");
  EXPECT_EQ(CutHead(text, 10), "CDEF");
  EXPECT_EQ(text, "");
  text = "XY";
  EXPECT_EQ(CutHead(text, 0), "");
  EXPECT_EQ(text, "XY");
  QString buffer = QStringLiteral("/home/a");
  // This stands for a fixed-size buffer padded with NULs; TrimAtNul keeps the text before the
  // first NUL.
  buffer += QString(253, QChar(0));
  EXPECT_EQ(TrimAtNul(buffer), QStringLiteral("/home/a"));
  EXPECT_EQ(DateStamp(QDate(2009, 3, 7)), QStringLiteral("20090307"));
  EXPECT_EQ(WithTrailingSlash(QStringLiteral("/x")), QStringLiteral("/x/"));
}

TEST(FileRoutines, PathExistsIgnoresLetterCase) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QLatin1Char('/');
  test::WriteAll(folder + QStringLiteral("backup.efs"), "x");
  EXPECT_TRUE(PathExists(folder + QStringLiteral("Backup.EFS"), QString()));
  // The '?' is matched as a plain character, not as a wildcard.
  EXPECT_FALSE(PathExists(folder + QStringLiteral("backup.ef?"), QString()));
  // The second argument is a folder, checked only when the file argument is empty; with both empty
  // the result is false.
  EXPECT_TRUE(PathExists(QString(), folder));
  EXPECT_FALSE(PathExists(QString(), folder + QStringLiteral("none/")));
  EXPECT_FALSE(PathExists(QString(), QString()));
  EXPECT_TRUE(CopyFileIfExists(folder + QStringLiteral("BACKUP.efs"), folder + QStringLiteral("copy.efs")));
  EXPECT_FALSE(CopyFileIfExists(folder + QStringLiteral("missing"), folder + QStringLiteral("copy2.efs")));
}

TEST(FileRoutines, DialogsRememberTheFolderOfThePickedFile) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QLatin1Char('/');
  const QString existing = folder + QStringLiteral("one.efs");
  const QString readOnly = folder + QStringLiteral("locked.efs");
  test::WriteAll(existing, "x");
  test::WriteAll(readOnly, "x");
  // Made read-only so the save dialog will refuse it.
  QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
  ScriptedUi ui;
  QString remembered = QStringLiteral("/start/");
  // A picked path that does not exist gives an empty result and leaves the remembered folder
  // alone.
  ui.Expect({PromptKind::OpenFile, {}, {}, folder + QStringLiteral("typed-but-missing.efs")});
  EXPECT_EQ(ShowOpenDialog(ui, remembered, QStringLiteral("Files (*.efs)|*.efs"), {}), QString());
  EXPECT_EQ(remembered, QStringLiteral("/start/"));
  ui.Expect({PromptKind::OpenFile, {}, {}, existing});
  EXPECT_EQ(ShowOpenDialog(ui, remembered, {}, {}), existing);
  EXPECT_EQ(remembered, folder);

  remembered = QStringLiteral("/start/");
  ui.Expect({PromptKind::SaveFile, {}, {}, {}});
  EXPECT_EQ(ShowSaveDialog(ui, remembered, {}, QStringLiteral("x.efs")), QString());
  EXPECT_EQ(remembered, QStringLiteral("/start/"));
  // A read-only pick shows the warning box, then prompts again, and the second pick is accepted.
  ui.Expect({PromptKind::SaveFile, {}, {}, readOnly})
      .ExpectBox(QStringLiteral("Read-only file"), QStringLiteral("Selected File is Read Only!"), MbAnswer::Ok)
      .Expect({PromptKind::SaveFile, {}, {}, existing});
  EXPECT_EQ(ShowSaveDialog(ui, remembered, {}, {}), existing);
  EXPECT_EQ(remembered, folder);

  // The folder chooser starts where the last file went, and remembers the
  // folder chosen (with its "/"); a cancel changes nothing.
  const QString sub = folder + QStringLiteral("sub");
  ASSERT_TRUE(QDir().mkpath(sub));
  // The first folder prompt is cancelled with an empty answer; the second picks sub.
  ui.Expect({PromptKind::Folder, {}, {}, {}}).Expect({PromptKind::Folder, {}, {}, sub});
  EXPECT_EQ(BrowseForFolder(ui, remembered, QStringLiteral("Select a folder"), QString()), QString());
  EXPECT_EQ(remembered, folder);
  EXPECT_EQ(BrowseForFolder(ui, remembered, QStringLiteral("Select a folder"), QString()), sub + QLatin1Char('/'));
  EXPECT_EQ(remembered, sub + QLatin1Char('/'));
  const QStringList starts = ui.FileDialogStarts();
  // Seven dialogs in all: two open, three save and two folder prompts. Both folder prompts started
  // at folder, because the cancel changed nothing.
  ASSERT_EQ(starts.size(), 7);
  EXPECT_EQ(starts.mid(5), QStringList({folder, folder}));
}

}  // namespace
}  // namespace orvane
