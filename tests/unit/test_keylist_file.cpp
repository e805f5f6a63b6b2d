#include "app/failure_text.h"
#include "persistence/keylist_file.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "support/failing_disk.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/vrn_fixtures.h"

namespace vornic::persistence {

// Readable failure output for entry lists.
static void PrintTo(const KeyEntry& e, std::ostream* os) {
  *os << "{\"" << e.text.toStdString() << "\", " << e.joyCode << "}";
}

namespace {

// The ends of the 32-bit range go through the round trip below, so that a number cut short or
// clamped on the way would show.
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

using Entries = std::vector<KeyEntry>;

QString fixture(const char* name) { return QStringLiteral(VORNIC_FIXTURES "/") + name; }

// Gives back a marker and not an empty array when the file cannot be opened, so a missing file is
// never taken for an empty one. Two unreadable files would still compare equal, so a test that
// relies on a fixture should check for the marker.
QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
  return f.readAll();
}

// True only if the file opened and took each byte; a partial write counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The same two entries as in example.vrn, so a save of this list can be compared with that
// fixture.
const Entries kExample = {{"a", 1}, {"{LEFT}", 12}};

// Files this program writes: saving the entries gives the fixture's bytes, and
// loading the fixture gives the entries back.
TEST(KeyListFile, WrittenFormatMatchesFixturesByteForByte) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const testing::VrnFixture& row : testing::kVrnFixtures) {
    // Rows in another shape would not come back byte for byte; the next test only reads them.
    if (!row.writtenThisWay) continue;
    SCOPED_TRACE(row.fixture);
    const QByteArray expected = readAll(fixture(row.fixture));
    // Without this, a missing fixture and a failed save would both read as the marker and pass as
    // equal.
    ASSERT_NE(expected, "<unreadable>");

    const QString path = dir.filePath(row.fixture);
    const std::optional<FileFailure> saved = saveKeyListFile(path, row.entries);
    EXPECT_FALSE(saved) << app::failureText(saved).toStdString();
    EXPECT_EQ(readAll(path), expected);

    // Loads the fixture and not the file just saved, so a mistake shared by writer and reader
    // cannot cancel itself out.
    const LoadResult loaded = loadKeyListFile(fixture(row.fixture));
    EXPECT_FALSE(loaded.failure) << app::failureText(loaded.failure).toStdString();
    EXPECT_EQ(loaded.list.entries, row.entries);
    EXPECT_EQ(loaded.list.leftOut, 0);
  }
  // The bytes are spelled out here once, so a fixture regenerated along with a changed writer
  // would still be caught.
  EXPECT_EQ(readAll(fixture("example.vrn")),
            QByteArray::fromHex("610D0A2031200D0A7B4C4546547D0D0A203132200D0A"));
}

// Files from elsewhere: other line ends, odd line counts, numbers this program
// would not write.
TEST(KeyListFile, ReadsFilesOfOtherShapes) {
  for (const testing::VrnFixture& row : testing::kVrnFixtures) {
    if (row.writtenThisWay) continue;
    SCOPED_TRACE(row.fixture);
    const LoadResult loaded = loadKeyListFile(fixture(row.fixture));
    EXPECT_FALSE(loaded.failure) << app::failureText(loaded.failure).toStdString();
    EXPECT_EQ(loaded.list.entries, row.entries);
  }
}

// CR LF, a lone LF and a lone CR each end one line. In "a\r\n1\n2\r3" this gives the lines a, 1, 2
// and 3, hence the entries (a, 1) and (2, 3).
TEST(KeyListFile, LineEndsSplitEntriesExactly) {
  struct Row {
    // A byte array and not a C string, because one row starts with a NUL and needs its length of 8
    // given.
    QByteArray bytes;
    Entries expected;
  };
  // Lines are taken in pairs. When the last text has no line after it, its number is read from the
  // text itself: "7" gives 7 and "a" gives 0. Blanks and tabs around a number are skipped but kept
  // in a text, and a fraction is rounded, so 7.6 becomes 8. A line end at the very end of the
  // bytes starts no further entry.
  const std::vector<Row> rows = {
      {"", {}},
      {"a\r\n 1 \r\n", {{"a", 1}}},
      {"a\r\n 1 \r\n\r\n", {{"a", 1}, {"", 0}}},
      {"a\r\n 1 \r\n\r\n\r\n", {{"a", 1}, {"", 0}}},
      {"\r\n", {{"", 0}}},
      {"a", {{"a", 0}}},
      {"7", {{"7", 7}}},
      {"a\r\n 5", {{"a", 5}}},
      {"a\r\n7.6", {{"a", 8}}},
      {"a\r\r\n5\n", {{"a", 0}, {"5", 5}}},      // CR, then CR LF around an empty line
      {"a\n\r 3 ", {{"a", 0}, {" 3 ", 3}}},      // LF, then CR: two line ends
      {"a\n\n 3 ", {{"a", 0}, {" 3 ", 3}}},
      {"a\n 1 \n\n", {{"a", 1}, {"", 0}}},
      {"a\r\n1\n2\r3", {{"a", 1}, {"2", 3}}},
      {QByteArray("\0\r\n 1 \r\n", 8), {{QString(QChar(u'\0')), 1}}},
      {"\t\r\n\t-2\t\r\n", {{"\t", -2}}},
  };
  for (const Row& row : rows) {
    // Shown in hex, since the rows differ mainly in characters that would not be visible in the
    // output.
    SCOPED_TRACE(row.bytes.toHex(' ').toStdString());
    EXPECT_EQ(decodeKeyList(row.bytes).entries, row.expected);
  }
}

TEST(KeyListFile, Windows1252MapsEveryByteBothWays) {
  QByteArray all(256, '\0');
  // Puts byte b at index b, so text[b] below is the character that byte b stands for.
  for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
  const QString text = fromWindows1252(all);
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(toWindows1252(text), all);

  struct Row {
    unsigned char byte;
    char16_t character;
  };
  // The rows include 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which each map to the control character of
  // the same value. That leaves no byte without a character, which the way back to the same bytes
  // depends on.
  const std::vector<Row> rows = {
      {0x41, u'A'},      {0x80, u'\u20AC'}, {0x81, u'\u0081'}, {0x82, u'\u201A'},
      {0x8A, u'\u0160'}, {0x8D, u'\u008D'}, {0x8E, u'\u017D'}, {0x8F, u'\u008F'},
      {0x90, u'\u0090'}, {0x91, u'\u2018'}, {0x96, u'\u2013'}, {0x99, u'\u2122'},
      {0x9D, u'\u009D'}, {0x9F, u'\u0178'}, {0xA0, u'\u00A0'}, {0xE9, u'\u00E9'},
      {0xFF, u'\u00FF'},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "byte 0x" << std::hex << int{row.byte});
    EXPECT_EQ(text[row.byte], QChar(row.character));
  }

  // Characters that have no byte: C1 controls whose byte 1252 gives to another
  // character, anything above U+00FF outside the table, and surrogate pairs.
  for (const QString& t : {QString(QChar(u'\u0080')), QString(QChar(u'\u009F')),
                           QString(QChar(u'\u0100')), QString(QChar(u'\u2212')),
                           QString::fromUtf8("中"), QString::fromUtf8("a😀")}) {
    SCOPED_TRACE(t.toStdString());
    // One character without a byte fails the whole text: "a😀" gives no result at all, not a lone
    // "a" or a substitute.
    EXPECT_EQ(toWindows1252(t), std::nullopt);
  }
}

TEST(KeyListFile, SaveAndLoadRoundTrip) {
  QByteArray high;
  // Starts at 0x20 to keep CR and LF out; either would split the text into two lines and the entry
  // would not come back whole.
  for (int b = 0x20; b < 256; ++b) high.append(static_cast<char>(b));
  // Repeated and empty entries must survive in their places, and " 42 " must keep its blanks
  // although it looks like a number line.
  const Entries entries = {
      {"a", 1},           {"{LEFT}", 12},        {"", 0},          {"a", 1},
      {"+{F4}", kMin32},  {"Hello world", kMax32}, {" 42 ", -1},    {"^c", 1 << 20},
      {fromWindows1252(high), 65535},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("keys.vrn");
  int saveYields = 0;
  const std::optional<FileFailure> saved = saveKeyListFile(path, entries, [&] { ++saveYields; });
  ASSERT_FALSE(saved) << app::failureText(saved).toStdString();
  // The callback runs once for each entry, nine times here, and the load below must do the same.
  EXPECT_EQ(saveYields, static_cast<int>(entries.size()));

  int loadYields = 0;
  const LoadResult loaded = loadKeyListFile(path, [&] { ++loadYields; });
  ASSERT_FALSE(loaded.failure) << app::failureText(loaded.failure).toStdString();
  EXPECT_EQ(loaded.list.entries, entries);
  EXPECT_EQ(loadYields, static_cast<int>(entries.size()));
}

// Windows-1252 wherever every key text fits it; UTF-8 after a mark otherwise,
// and for a first text that would begin with the mark's own bytes.
TEST(KeyListFile, TheEncodingIsWindows1252UnlessATextDoesNotFit) {
  struct Row {
    const char* what;
    Entries entries;
    QByteArray bytes;
  };
  const QString mark = QString::fromUtf8("ï»¿");
  const std::vector<Row> rows = {
      {"every text fits", {{QString::fromUtf8("é€"), 1}}, "\xE9\x80\r\n 1 \r\n"},
      {"one text does not", {{"a", 1}, {QString::fromUtf8("ж"), 2}},
       "\xEF\xBB\xBF" "a\r\n 1 \r\n\xD0\xB6\r\n 2 \r\n"},
      {"a character beyond the BMP", {{QString::fromUtf8("😀"), 3}}, "\xEF\xBB\xBF\xF0\x9F\x98\x80\r\n 3 \r\n"},
      {"the first text begins with the mark's characters", {{mark + "x", 4}},
       "\xEF\xBB\xBF\xC3\xAF\xC2\xBB\xC2\xBFx\r\n 4 \r\n"},
      {"a later text may begin with them", {{"a", 1}, {mark, 5}}, "a\r\n 1 \r\n\xEF\xBB\xBF\r\n 5 \r\n"},
      // Only the file's first mark is the mark: a text's own U+FEFF stays, on any line.
      {"texts that begin with U+FEFF", {{QString(QChar(0xFEFF)) + "x", 6}, {"", 7}, {QString(QChar(0xFEFF)), 8}},
       "\xEF\xBB\xBF\xEF\xBB\xBFx\r\n 6 \r\n\r\n 7 \r\n\xEF\xBB\xBF\r\n 8 \r\n"},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(encodeKeyList(row.entries).toHex(' '), row.bytes.toHex(' '));
    const QString path = dir.filePath("keys.vrn");
    ASSERT_FALSE(saveKeyListFile(path, row.entries));
    EXPECT_EQ(readAll(path).toHex(' '), row.bytes.toHex(' '));
    EXPECT_EQ(loadKeyListFile(path).list.entries, row.entries);
  }
}

// Only a mark followed by well-formed UTF-8 is read as UTF-8: any other file
// reads as Windows-1252, as it always did.
TEST(KeyListFile, OnlyAMarkBeforeWellFormedUtf8MakesAFileUtf8) {
  struct Row {
    const char* what;
    QByteArray bytes;
    Entries expected;
  };
  const std::vector<Row> rows = {
      {"UTF-8 after the mark", "\xEF\xBB\xBF\xD0\xB6\r\n 2 \r\n", {{QString::fromUtf8("ж"), 2}}},
      {"the mark alone", "\xEF\xBB\xBF", {}},
      {"a lone continuation byte", "\xEF\xBB\xBF\xB6\r\n 2 \r\n", {{QString::fromUtf8("ï»¿¶"), 2}}},
      {"an overlong form", "\xEF\xBB\xBF\xC0\xAF\r\n 1 \r\n", {{QString::fromUtf8("ï»¿À¯"), 1}}},
      {"an encoded surrogate", "\xEF\xBB\xBF\xED\xA0\x80\r\n 1 \r\n", {{QString::fromUtf8("ï»¿í\u00A0€"), 1}}},
      {"a sequence cut short at the end", "\xEF\xBB\xBF" "a\r\n 1 \r\n\xE2\x82", {{QString::fromUtf8("ï»¿a"), 1}, {QString::fromUtf8("â‚"), 0}}},
      {"no mark", "\xD0\xB6\r\n 2 \r\n", {{QString::fromUtf8("Ð¶"), 2}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(decodeKeyList(row.bytes).entries, row.expected);
  }
}

// An entry longer than the longest string that can be typed is left out with
// its code, and its line named; the rest of the list loads.
TEST(KeyListFile, EntriesTooLongToTypeAreLeftOutAndTheirLinesNamed) {
  const QByteArray longest(kLongestKeyText, 'x');
  const QByteArray tooLong(kLongestKeyText + 1, 'x');
  // 0xE9 is two bytes of UTF-8, 0x80 (the euro sign) three.
  const QByteArray wideByHalf(kLongestKeyText / 2 + 1, '\xE9');
  const QByteArray wideByThird(kLongestKeyText / 3, '\x80');
  struct Row {
    const char* what;
    QByteArray bytes;
    std::vector<int> leftOut;
    std::vector<std::int32_t> codesKept;
  };
  const std::vector<Row> rows = {
      {"the longest is kept", "a\r\n 1 \r\n" + longest + "\r\n 2 \r\n", {}, {1, 2}},
      {"one byte more is left out", "a\r\n 1 \r\n" + tooLong + "\r\n 2 \r\nb\r\n 3 \r\n", {3}, {1, 3}},
      {"counted in UTF-8 bytes", wideByHalf + "\r\n 1 \r\n" + wideByThird + "\r\n 2 \r\n", {1}, {2}},
      {"in a UTF-8 file too", "\xEF\xBB\xBF" + QString(kLongestKeyText / 2 + 1, QChar(0x436)).toUtf8() + "\r\n 1 \r\n",
       {1}, {}},
      {"a last line without its code", "a\r\n 1 \r\n" + tooLong, {3}, {1}},
      {"several", tooLong + "\r\n 1 \r\n" + tooLong + "\r\n 2 \r\nc\r\n 3 \r\n" + tooLong + "\r\n 4 \r\n",
       {1, 3, 7}, {3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const DecodedKeyList decoded = decodeKeyList(row.bytes);
    EXPECT_EQ(decoded.tooLongLines, row.leftOut);
    std::vector<std::int32_t> codes;
    for (const KeyEntry& e : decoded.entries) {
      codes.push_back(e.joyCode);
      EXPECT_LE(e.text.toUtf8().size(), kLongestKeyText);
    }
    EXPECT_EQ(codes, row.codesKept);
  }
}

TEST(KeyListFile, SaveRefusesTextsTheFileCannotHold) {
  // Half a surrogate pair has no UTF-8; a line break would split the entry.
  const Entries entries = {{"a", 1}, {QString(QChar(0xD800)) + "b", 2}, {QString::fromUtf8("Ā"), 3}, {"x\ny", 4}};
  EXPECT_EQ(unencodableEntries(entries), (std::vector<int>{1, 3}));

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString existing = dir.filePath("existing.vrn");
  const QByteArray old = "old\r\n 9 \r\n";
  ASSERT_TRUE(writeFile(existing, old));
  const QString fresh = dir.filePath("fresh.vrn");

  for (const QString& path : {existing, fresh}) {
    SCOPED_TRACE(path.toStdString());
    int yields = 0;
    const std::optional<FileFailure> saved = saveKeyListFile(path, entries, [&] { ++yields; });
    EXPECT_TRUE(saved);
    EXPECT_EQ(yields, 0);
    // Rows as the user counts them, with their texts.
    EXPECT_TRUE(app::failureText(saved).contains("entries 2 (")) << app::failureText(saved).toStdString();
    EXPECT_FALSE(app::failureText(saved).contains(QString::fromUtf8("3 (\"Ā\")"))) << app::failureText(saved).toStdString();
    EXPECT_TRUE(app::failureText(saved).contains("4 (\"x\ny\")")) << app::failureText(saved).toStdString();
    EXPECT_FALSE(app::failureText(saved).contains("1 (\"a\")")) << app::failureText(saved).toStdString();
  }
  EXPECT_EQ(readAll(existing), old);
  EXPECT_FALSE(QFile::exists(fresh));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"existing.vrn"});
}

TEST(KeyListFile, TakesAtMostMaxEntriesAndCountsTheRest) {
  // Five entries, the last of them a text without a number line, which must still be counted.
  const QByteArray bytes = "a\r\n 1 \r\nb\r\n 2 \r\nc\r\n 3 \r\nd\r\n 4 \r\ne\r\n";
  int yields = 0;
  const DecodedKeyList two = decodeKeyList(bytes, 2, [&] { ++yields; });
  EXPECT_EQ(two.entries, (Entries{{"a", 1}, {"b", 2}}));
  // Five entries less the two taken leaves three. With a limit of 0 all five are left out.
  EXPECT_EQ(two.leftOut, 3);
  // Entries that are only counted do not run the callback.
  EXPECT_EQ(yields, 2);
  EXPECT_EQ(decodeKeyList(bytes, 0).leftOut, 5);

  // A file one entry too long for the list, through the whole load.
  QByteArray big;
  const int total = KeyListModel::kMaxEntries + 1;
  for (int i = 0; i < total; ++i) big += encodeEntry({QString::number(i), i});
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("big.vrn");
  ASSERT_TRUE(writeFile(path, big));
  const LoadResult loaded = loadKeyListFile(path);
  ASSERT_FALSE(loaded.failure) << app::failureText(loaded.failure).toStdString();
  ASSERT_EQ(static_cast<int>(loaded.list.entries.size()), KeyListModel::kMaxEntries);
  // The entry left out is the one at the end: the last one kept has the index kMaxEntries - 1.
  EXPECT_EQ(loaded.list.entries.back(),
            (KeyEntry{QString::number(KeyListModel::kMaxEntries - 1), KeyListModel::kMaxEntries - 1}));
  EXPECT_EQ(loaded.list.leftOut, 1);
}

TEST(KeyListFile, BinaryBytesLoadWithoutTrouble) {
  QByteArray noise;
  // A fixed start value makes the noise the same in each run, so a failure can be repeated. The
  // arithmetic is unsigned and wraps around by definition.
  std::uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245u + 12345u;
    noise.append(static_cast<char>(x >> 24));
  }
  // The small limit keeps the list short while the rest of the 200000 bytes still has to be walked
  // through and counted.
  const DecodedKeyList decoded = decodeKeyList(noise, 50);
  EXPECT_EQ(static_cast<int>(decoded.entries.size()), 50);
  EXPECT_GT(decoded.leftOut, 0);
}

TEST(KeyListFile, LoadFailuresSayWhy) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString aFile = dir.filePath("plain.txt");
  ASSERT_TRUE(writeFile(aFile, "x"));
  const QString fifo = dir.filePath("pipe.vrn");
  // A named pipe with no writer: a load that simply opened it for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // Paths that cannot be read, even by root (where chmod 000 would not stop it),
  // and things that are no plain files: opening a pipe would wait for a writer,
  // a device would never end.
  for (const QString& path : {dir.filePath("missing.vrn"), dir.path(), aFile + "/inside.vrn", fifo,
                              QString("/dev/zero")}) {
    SCOPED_TRACE(path.toStdString());
    const LoadResult loaded = loadKeyListFile(path);
    EXPECT_TRUE(loaded.failure);
    EXPECT_TRUE(app::failureText(loaded.failure).contains(path)) << app::failureText(loaded.failure).toStdString();
    // A failed load hands over no entries, so a caller cannot mistake a partial list for the
    // file's contents.
    EXPECT_TRUE(loaded.list.entries.empty());
  }
}

TEST(KeyListFile, LoadRefusesOversizedFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString huge = dir.filePath("huge.vrn");
  {
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One byte over the limit, 67108865 in all, so the test sits right at the edge. The enclosing
    // block closes the file before it is loaded.
    ASSERT_TRUE(f.resize(qint64{64} * 1024 * 1024 + 1));  // sparse: costs no disk
  }
  const LoadResult loaded = loadKeyListFile(huge);
  EXPECT_TRUE(loaded.failure);
  EXPECT_TRUE(app::failureText(loaded.failure).contains(huge)) << app::failureText(loaded.failure).toStdString();
  EXPECT_TRUE(app::failureText(loaded.failure).contains("64 MiB")) << app::failureText(loaded.failure).toStdString();
  EXPECT_TRUE(loaded.list.entries.empty());
}

TEST(KeyListFile, SaveFailuresSayWhy) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString aFile = dir.filePath("plain.txt");
  ASSERT_TRUE(writeFile(aFile, "x"));
  // A folder that does not exist, a plain file used as a folder, and a folder as the target
  // itself.
  for (const QString& path :
       {dir.filePath("no-such-folder/keys.vrn"), aFile + "/keys.vrn", dir.path()}) {
    SCOPED_TRACE(path.toStdString());
    const std::optional<FileFailure> saved = saveKeyListFile(path, kExample);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(app::failureText(saved).contains(path)) << app::failureText(saved).toStdString();
  }
  // Trying to save to a path below this file must not have changed the file.
  EXPECT_EQ(readAll(aFile), "x");
}

using ::vornic::testing::FileSizeLimit;
using vornic::testing::SmallTmpfs;

// Saves that fail part-way: the old file keeps its bytes, no temporary file is
// left beside it, and the error names the file and the cause. A list small
// enough to sit whole in the file's write buffer fails only when that buffer is
// flushed, which a save must notice as well as a failing write of its own.
struct FailedSaveCase {
  // Used directly as the test name, so it may hold only letters, digits and underscores.
  const char* what;
  int entryCount;
  // The largest size in bytes a file may reach during the save. It has to be smaller than the
  // encoded list: "entry 0" with its number and line ends takes 14 bytes, so three such entries
  // need 42 and cannot fit into 8.
  rlim_t fileSizeLimit;
};

class FailedSave : public ::testing::TestWithParam<FailedSaveCase> {};

// Gives texts that are all different and easy to encode, so a save of them can fail only because
// of the disk.
Entries numbered(int count) {
  Entries out;
  for (int i = 0; i < count; ++i) out.push_back({QString("entry %1").arg(i), i});
  return out;
}

TEST_P(FailedSave, LeavesTheOldFileInPlace) {
  const FailedSaveCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("keys.vrn");
  const QByteArray old = readAll(fixture("example.vrn"));
  // Written before the limit applies, since with a limit of 0 not even the old file could be
  // created.
  ASSERT_TRUE(writeFile(path, old));

  const Entries entries = numbered(c.entryCount);
  std::optional<FileFailure> saved;
  {
    // The limit holds only inside this block. The checks and the second save below need to write
    // and read without it, which is why the result is declared outside.
    FileSizeLimit limit(c.fileSizeLimit);
    ASSERT_TRUE(limit.ok());
    saved = saveKeyListFile(path, entries);
  }
  EXPECT_TRUE(saved);
  EXPECT_TRUE(app::failureText(saved).contains(path)) << app::failureText(saved).toStdString();
  EXPECT_TRUE(app::failureText(saved).contains("File too large")) << app::failureText(saved).toStdString();
  EXPECT_EQ(readAll(path), old);
  // Hidden files are listed too, so a temporary file whose name starts with a dot would not go
  // unnoticed.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keys.vrn"});

  // The same save goes through once the disk takes it.
  const std::optional<FileFailure> retried = saveKeyListFile(path, entries);
  EXPECT_FALSE(retried) << app::failureText(retried).toStdString();
  // Reading the entries back shows that the failed attempt left nothing behind that spoils the
  // next one.
  EXPECT_EQ(loadKeyListFile(path).list.entries, entries);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FailedSave,
    ::testing::Values(FailedSaveCase{"a_long_list_fails_while_it_is_written", 2000, 4096},
                      FailedSaveCase{"a_short_list_fails_when_its_buffer_is_flushed", 3, 8},
                      FailedSaveCase{"nothing_fits_at_all", 1, 0}),
    [](const ::testing::TestParamInfo<FailedSaveCase>& p) { return std::string(p.param.what); });

TEST(KeyListFile, AFullFileSystemKeepsTheOldFileAndSaysSo) {
  SmallTmpfs disk;
  if (!disk.mounted()) {
    // Mounting needs rights that an ordinary run does not have, so the test is skipped there and
    // not failed.
    GTEST_SKIP() << "needs a small tmpfs of its own (run as root with CAP_SYS_ADMIN): "
                 << disk.why().toStdString();
  }
  const QString path = disk.filePath("keys.vrn");
  const QByteArray old = readAll(fixture("example.vrn"));
  // Has to come before fill(), while there is still room for the old file.
  ASSERT_TRUE(writeFile(path, old));
  ASSERT_TRUE(disk.fill()) << "the tmpfs did not fill up";

  // One entry is small enough to fail only on the final flush, while 2000 entries can fail during
  // the writing; both must be reported.
  for (const int count : {1, 2000}) {
    SCOPED_TRACE(count);
    const std::optional<FileFailure> saved = saveKeyListFile(path, numbered(count));
    EXPECT_TRUE(saved);
    EXPECT_TRUE(app::failureText(saved).contains(path)) << app::failureText(saved).toStdString();
    EXPECT_TRUE(app::failureText(saved).contains("No space left on device")) << app::failureText(saved).toStdString();
    EXPECT_EQ(readAll(path), old);
  }
  // The filler file comes from fill(); besides it only the old list may be there.
  EXPECT_EQ(QDir(disk.filePath("")).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"filler", "keys.vrn"}));
}

using ::vornic::testing::PermissionBitsApply;

// A folder the user cannot write: the save cannot put its temporary file beside
// the target, so it writes an existing file in place; a new file cannot be made.

constexpr const char* kPermissionBitsIgnored =
    "a folder with mode 0555 is writable here even without the override capabilities "
    "(a file system that ignores permission bits?)";

// Whether the locked (mode 0555) folder really takes no new file; where it does,
// it is unlocked again and the test has nothing to show.
bool refusesNewFiles(const QString& folder) {
  // Tries it out by creating a file, because the mode alone does not tell whether the file system
  // honours it.
  QFile probe(folder + "/probe");
  if (!probe.open(QIODevice::WriteOnly)) return true;
  probe.remove();
  // The caller skips the test right after this and never reaches its own chmod, so the folder is
  // made writable here and the temporary directory can be removed.
  chmod(QFile::encodeName(folder).constData(), 0755);
  return false;
}

TEST(KeyListFile, SavesOverAWritableFileInAFolderThatIsNot) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.filePath("locked");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString existing = folder + "/keys.vrn";
  // Starts from a fixture other than example.vrn, so that the comparison after the save proves the
  // file was rewritten.
  ASSERT_TRUE(writeFile(existing, readAll(fixture("odd_line_count.vrn"))));
  const QString missing = folder + "/new.vrn";
  ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0555), 0);

  std::optional<FileFailure> overExisting, asNew;
  {
    // Lasts only for this block. As root the permission bits would otherwise not count, and both
    // saves would find the folder writable.
    PermissionBitsApply asAUser;
    ASSERT_TRUE(asAUser.ok()) << "cannot make permission bits apply to this thread";
    if (!refusesNewFiles(folder)) GTEST_SKIP() << kPermissionBitsIgnored;
    overExisting = saveKeyListFile(existing, kExample);
    asNew = saveKeyListFile(missing, kExample);
  }
  // Comes before the checks, so that the folder can be cleaned up whatever they find.
  ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0755), 0);

  EXPECT_FALSE(overExisting) << app::failureText(overExisting).toStdString();
  EXPECT_EQ(readAll(existing), readAll(fixture("example.vrn")));
  // There is no old file to write into here and none can be created, so this save has to fail.
  EXPECT_TRUE(asNew);
  EXPECT_TRUE(app::failureText(asNew).contains(missing)) << app::failureText(asNew).toStdString();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"keys.vrn"});
}

// Written in place (the folder takes no temporary file), a save that fails
// part-way has already emptied the file: the old list is put back.
TEST(KeyListFile, AFailedSaveInPlacePutsTheOldFileBack) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.filePath("locked");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + "/keys.vrn";
  // These bytes are both the content to be put back and the measure for the size limit below.
  const QByteArray old = readAll(fixture("example.vrn"));
  ASSERT_TRUE(writeFile(path, old));
  ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0555), 0);

  std::optional<FileFailure> saved;
  {
    PermissionBitsApply asAUser;
    ASSERT_TRUE(asAUser.ok()) << "cannot make permission bits apply to this thread";
    if (!refusesNewFiles(folder)) GTEST_SKIP() << kPermissionBitsIgnored;
    // Room for the old bytes, not for the new list.
    FileSizeLimit limit(static_cast<rlim_t>(old.size()) + 8);
    ASSERT_TRUE(limit.ok());
    // The old file has 22 bytes, so the limit is 30. Two of the new entries take 28 bytes and the
    // third no longer fits, so the write must fail, while the 22 old bytes still go back in under
    // the same limit.
    saved = saveKeyListFile(path, numbered(2000));
  }
  ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0755), 0);

  EXPECT_TRUE(saved);
  EXPECT_TRUE(app::failureText(saved).contains("File too large")) << app::failureText(saved).toStdString();
  // The message has to tell the user that the old list is still there, and the next check holds it
  // to that.
  EXPECT_TRUE(app::failureText(saved).contains("left as it was")) << app::failureText(saved).toStdString();
  EXPECT_EQ(readAll(path), old);
}

}  // namespace
}  // namespace vornic::persistence
