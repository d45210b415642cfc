/*
 * Tests the package line reader, the byte layout the package writer produces for different file
 * versions, release-kind formatting of firmware versions, and the checksum file read beside a
 * package. The checksum cases are table-driven. Each row builds one kind of object at
 * "a.efs.sha256" next to a package "a.efs" in a scratch folder. It then expects acceptance or a
 * refusal containing a given fragment. Where sha256sum is installed, the row's premise is
 * confirmed by running "sha256sum -c" on the same file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "device/FirmwareVersion.h"
#include "support/NamedCase.h"
#include "support/TestProgram.h"
#include "transfer/PackageFile.h"

namespace orvane {
namespace {

using test::CaseName;
using test::NamedCase;

// The input mixes CR LF, a lone CR, empty and blank-only lines, tabs and trailing spaces. Lines
// come back trimmed and empty ones are skipped. AtEnd turns true after "W" because the final
// spaces form no line, and a read past the end gives a null string.
TEST(PackageLineReader, TrimsSkipsEmptyLinesAndEndsLinesAtCrLfOrLoneCr) {
  PackageLineReader in(QByteArray("  14 \r\n\r\n   \r\n16\rTYPE=UPGRADE\r\n\tW\t\r\n  "));
  EXPECT_EQ(in.ReadPackageLine(), QStringLiteral("14"));
  EXPECT_EQ(in.ReadPackageLine(), QStringLiteral("16"));
  EXPECT_EQ(in.ReadPackageLine(), QStringLiteral("TYPE=UPGRADE"));
  EXPECT_FALSE(in.AtEnd());
  EXPECT_EQ(in.ReadPackageLine(), QStringLiteral("W"));
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(in.ReadPackageLine(), QString());
}

// Only CR ends a line, so LF-only text comes back as one single line with its LFs kept.
TEST(PackageLineReader, LoneLineFeedDoesNotEndALine) {
  PackageLineReader in(QByteArray("14\n16\nTYPE=UPGRADE\n"));
  EXPECT_EQ(in.ReadPackageLine(), QStringLiteral("14\n16\nTYPE=UPGRADE\n"));
  EXPECT_TRUE(in.AtEnd());
}

// Non-negative numbers are printed with a blank on each side, negative ones only with a trailing
// blank ("-2 "), and 0xC2 appears as 194. Hex lines are written lowercase. In version 14, W and N
// records carry the LoadWithSectionID 0 and the TRUE flag, while the M record has no flag line and
// ends with its keepWhole value 1.
TEST(PackageWriter, WritesFieldsAsTheVersionAsksWithNumbersPrintedWithBlanks) {
  PackageRecord w;
  w.sectionId = 44;
  w.sectionName = QStringLiteral("Lockdown");
  w.versionNumber = -2;
  w.numberOfBlocks = 1;
  w.hexLines = {QByteArray(128, 'A')};
  PackageRecord n;
  n.marker = 'N';
  n.sectionId = 12;
  n.sectionName = QStringLiteral("Version");
  n.values = {5, 4, 0xC2, 1};
  PackageRecord m;
  m.marker = 'M';
  m.sectionId = 9;
  m.sectionName = QStringLiteral("Moved");
  m.keepWhole = 1;

  PackageWriter v14(14, 16, QStringLiteral("TYPE=UPGRADE"), true);
  for (const auto& r : {w, n, m}) v14.Add(r);
  EXPECT_EQ(v14.Content(), QByteArray(" 14 \r\n 16 \r\nTYPE=UPGRADE\r\n"
                                      "W\r\n 44 \r\n 0 \r\nLockdown\r\nTRUE\r\n-2 \r\n 1 \r\n 0 \r\n 1 \r\n") +
                               QByteArray(128, 'a') + "\r\n" +
                               "N\r\n 12 \r\n 0 \r\nVersion\r\nTRUE\r\n 1 \r\n 5 \r\n 4 \r\n 194 \r\n 1 \r\n"
                               "M\r\n 9 \r\n 0 \r\nMoved\r\n 0 \r\n 1 \r\n 0 \r\n 0 \r\n 1 \r\n");

  // Version 5: product 16 implied, no LoadWithSectionID and no OverwriteExisting.
  PackageWriter v5(5, 16, QStringLiteral("OVERWRITEALL=FALSE"));
  // Version 5 drops the product line, LoadWithSectionID and the flag, leaving the N record as id,
  // name, chip 1 and its four values.
  v5.Add(n);
  EXPECT_EQ(v5.Content(), QByteArray(" 5 \r\nOVERWRITEALL=FALSE\r\nN\r\n 12 \r\nVersion\r\n 1 \r\n 5 \r\n 4 \r\n 194 \r\n 1 \r\n"));
}

// A save writes exactly Content(). A save into a folder that does not exist fails and fills the
// optional error text.
TEST(PackageWriter, SavesUnderTheFinalNameOnlyWhenComplete) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.efs"));
  PackageWriter writer(14, 3, QStringLiteral("TYPE=UPGRADE"));
  ASSERT_TRUE(writer.Save(path));
  EXPECT_EQ(test::ReadAll(path), writer.Content());
  QString error;
  EXPECT_FALSE(writer.Save(dir.filePath(QStringLiteral("missing/out.efs")), &error));
  EXPECT_FALSE(error.isEmpty());
}

// Bits 6-7 of the third value choose the kind (0 none, 1 A, 2 B, 3 RC) and the low 6 bits give the
// build. 0xFF = 3 << 6 | 63 therefore prints as RC63.
TEST(FirmwareVersion, ReleaseKindComesFromTheTopBitsOfTheBuildValue) {
  const struct {
    int kindAndBuild;
    const char* text;
  } cases[] = {{0x02, "5.4.2.1"}, {0x42, "5.4.A2.1"}, {0x82, "5.4.B2.1"}, {0xC3, "5.4.RC3.1"}, {0xFF, "5.4.RC63.1"}};
  for (const auto& c : cases)
    EXPECT_EQ(FormatVersion(VersionFromValues(5, 4, c.kindAndBuild, 1)), QLatin1String(c.text)) << c.kindAndBuild;
}

// The checksum file beside a package "a.efs" that holds "hello\n", whose
// SHA-256 (from sha256sum) is kDigest.
const QByteArray kContent = "hello\n";
const QByteArray kDigest = "5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03";
// A well-formed digest that differs from kDigest, standing in the rows for a package whose content
// changed.
const QByteArray kOther = "0000000000000000000000000000000000000000000000000000000000000001";

// What sits at a.efs.sha256: a regular file, nothing, a FIFO, a directory, or a symbolic link to a
// regular file elsewhere in the folder.
enum class Beside { File, None, Fifo, Folder, LinkToFile };
enum class Verdict { Matches, Changed, Unreadable, NamesAnother };

struct ChecksumCase : NamedCase {
  Beside beside;
  QByteArray text;  // the checksum file's content
  Verdict verdict;
  const char* fragment;  // of the refusal
  // Checked only in rows with a regular checksum file, and only when sha256sum can be found.
  bool sha256sumAccepts;  // "sha256sum -c" in the folder says OK
};

// Fragments of the refusal texts. The changed text must appear in a refusal exactly when the
// verdict is Changed.
const char* const kChangedText = "changed or cut since it was written";
const char* const kCannotRead = "cannot be read";
const char* const kNamesAnother = "names another file (";

class ChecksumFileTest : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(ChecksumFileTest, IsReadAsSha256sumReadsIt) {
  const ChecksumCase& c = GetParam();
  QTemporaryDir dir;
  const QString package = dir.filePath(QStringLiteral("a.efs"));
  const QString checksum = package + QStringLiteral(".sha256");
  QFile file(package);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(kContent);
  file.close();
  const auto write = [](const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  switch (c.beside) {
    case Beside::File: write(checksum, c.text); break;
    case Beside::None: break;
    // Mode 0600 gives the owner read and write. No writer is ever attached to the FIFO.
    case Beside::Fifo: ASSERT_EQ(mkfifo(QFile::encodeName(checksum).constData(), 0600), 0); break;
    case Beside::Folder: ASSERT_TRUE(QDir().mkdir(checksum)); break;
    case Beside::LinkToFile:
      write(dir.filePath(QStringLiteral("elsewhere")), c.text);
      ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), checksum));
      break;
  }
  // No value means the package was accepted. A package with no checksum file beside it is accepted
  // too, as the NoChecksumFile row shows.
  const std::optional<QString> refusal = CheckChecksumFile(package, kContent);
  EXPECT_EQ(refusal.has_value(), c.verdict != Verdict::Matches) << refusal.value_or(QString()).toStdString();
  if (refusal) {
    EXPECT_TRUE(refusal->contains(QLatin1String(c.fragment))) << refusal->toStdString();
    // Keeps an unreadable or mismatched-name refusal from ever being reported as changed content.
    EXPECT_EQ(refusal->contains(QLatin1String(kChangedText)), c.verdict == Verdict::Changed) << refusal->toStdString();
  }
  // The forms are those sha256sum reads: the row's premise, checked where it can be.
  const QString sha256sum = QStandardPaths::findExecutable(QStringLiteral("sha256sum"));
  // A missing sha256sum skips this part of the check without failing. The other Beside kinds have
  // no text for the tool to check.
  if (c.beside == Beside::File && !sha256sum.isEmpty()) {
    QProcess check;
    check.setWorkingDirectory(dir.path());
    // The relative name makes the names inside the checksum file resolve against the scratch
    // folder, as CheckChecksumFile resolves them beside the package.
    check.start(sha256sum, {QStringLiteral("-c"), QStringLiteral("a.efs.sha256")});
    // A 10-second limit, so a hanging tool fails the test instead of blocking it.
    ASSERT_TRUE(check.waitForFinished(10000));
    EXPECT_EQ(check.exitCode() == 0, c.sha256sumAccepts) << check.readAllStandardError().toStdString();
  }
}

// The tagged form "SHA256 (name) = digest", the form the Bsd rows use.
const QByteArray kBsd = "SHA256 (a.efs) = " + kDigest + "\n";

// Accepted forms: two blanks, the binary '*', a tab, the tagged form, CR LF with an uppercase
// digest, a leading backslash, "./" before the name, a link to a regular file, and a matching line
// after a comment and another file's line. Refusals cover a wrong digest, no content, a digest
// without a name, another name, and a FIFO or a folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChecksumFileTest,
    ::testing::Values(
        ChecksumCase{"TwoBlanks", Beside::File, kDigest + "  a.efs\n", Verdict::Matches, "", true},
        ChecksumCase{"Binary", Beside::File, kDigest + " *a.efs\n", Verdict::Matches, "", true},
        ChecksumCase{"Tab", Beside::File, kDigest + "\ta.efs\n", Verdict::Matches, "", true},
        ChecksumCase{"Bsd", Beside::File, kBsd, Verdict::Matches, "", true},
        ChecksumCase{"CrLfAndUpperCase", Beside::File, kDigest.toUpper() + "  a.efs\r\n", Verdict::Matches, "", true},
        ChecksumCase{"EscapedName", Beside::File, "\\" + kDigest + "  a.efs\n", Verdict::Matches, "", true},
        ChecksumCase{"InFolderPath", Beside::File, kDigest + "  ./a.efs\n", Verdict::Matches, "", true},
        ChecksumCase{"SecondLineAfterComment", Beside::File, "# list\n" + kOther + "  b.efs\n" + kDigest + "  a.efs\n",
                     Verdict::Matches, "", false},  // sha256sum also misses b.efs
        ChecksumCase{"LinkToRegularFile", Beside::LinkToFile, kDigest + "  a.efs\n", Verdict::Matches, "", true},
        ChecksumCase{"NoChecksumFile", Beside::None, "", Verdict::Matches, "", false},
        ChecksumCase{"OtherDigest", Beside::File, kOther + "  a.efs\n", Verdict::Changed, kChangedText, false},
        ChecksumCase{"OtherDigestBsd", Beside::File, "SHA256 (a.efs) = " + kOther + "\n", Verdict::Changed,
                     kChangedText, false},
        ChecksumCase{"Empty", Beside::File, "", Verdict::Unreadable, "it is empty", false},
        ChecksumCase{"DigestWithoutName", Beside::File, kDigest + "\n", Verdict::Unreadable,
                     "no line in the form sha256sum reads", false},
        ChecksumCase{"NamesAnotherFile", Beside::File, kDigest + "  b.efs\n", Verdict::NamesAnother, kNamesAnother,
                     false},
        // The blank is the separator, so the tab begins the name.
        ChecksumCase{"BlankThenTab", Beside::File, kDigest + " \ta.efs\n", Verdict::NamesAnother, kNamesAnother, false},
        ChecksumCase{"Fifo", Beside::Fifo, "", Verdict::Unreadable, "not a regular file", false},
        ChecksumCase{"Folder", Beside::Folder, "", Verdict::Unreadable, "not a regular file", false}),
    CaseName());

// A package reached through a link is checked against the checksum file
// beside its real file, which names the real file.
TEST(ChecksumFile, LinkedPackageIsCheckedBesideItsRealFile) {
  // The link sits one folder above the real file and has no checksum file beside it. A refusal
  // therefore shows that the check found real/a.efs.sha256.
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
  const QString real = dir.filePath(QStringLiteral("real/a.efs"));
  const QString link = dir.filePath(QStringLiteral("link.efs"));
  QFile file(real);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(kContent);
  file.close();
  ASSERT_TRUE(QFile::link(real, link));
  QFile checksum(real + QStringLiteral(".sha256"));
  ASSERT_TRUE(checksum.open(QIODevice::WriteOnly));
  checksum.write(kOther + "  a.efs\n");
  checksum.close();
  const std::optional<QString> refusal = CheckChecksumFile(link, kContent);
  ASSERT_TRUE(refusal);
  EXPECT_TRUE(refusal->contains(QLatin1String(kChangedText))) << refusal->toStdString();

  // Rewriting that file with the right digest turns the refusal into acceptance, so the first
  // refusal came from the real file's own line.
  ASSERT_TRUE(checksum.open(QIODevice::WriteOnly | QIODevice::Truncate));
  checksum.write(kDigest + "  a.efs\n");
  checksum.close();
  EXPECT_FALSE(CheckChecksumFile(link, kContent)) << "the real file's own line matches";
}

}  // namespace
}  // namespace orvane
