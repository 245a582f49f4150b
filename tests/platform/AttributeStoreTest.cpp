// The side-car attribute store: both forms, the conversion of the older one (beside the file,
// renamed over it only when complete) and files that are not whole.
#include "AttributeStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray AttributeStoreTestBytes(const QString &aPath)
{
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The bytes of a string-keyed file written out by hand: signature, then per record the key's and
// the data's lengths (little-endian) and bytes.
QByteArray AttributeStoreTestStringFile(const std::vector<std::pair<QByteArray, QByteArray>> &aRecords)
{
    QByteArray bytes("RVXBSTR1");
    const auto length = [&bytes](qsizetype aSize) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((aSize >> (8 * i)) & 0xFF));
    };
    for (const auto &[key, data] : aRecords) {
        length(key.size());
        bytes.append(key);
        length(data.size());
        bytes.append(data);
    }
    return bytes;
}

void AttributeStoreTestWrite(const QString &aPath, const QByteArray &aBytes)
{
    QFile file(aPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aBytes);
}

class AttributeStoreTest : public ::testing::Test
{
protected:
    QString Path(const QString &aName) const { return Dir.filePath(aName); }
    QTemporaryDir Dir;
};

} // namespace

// A missing store is made with its version record; a store of only that record opens unchanged.
TEST_F(AttributeStoreTest, NewStoreHoldsTheVersionRecordOnly)
{
    const QString path = Path(QStringLiteral("plan.dgn.rvxb"));
    {
        const auto store = OpenAttributeStore(path);
        EXPECT_EQ(store->Keys(), QStringList{AttributeStoreVersionKey});
    }
    const QByteArray expected = AttributeStoreTestStringFile({{"_VERSION_", "1"}});
    EXPECT_EQ(AttributeStoreTestBytes(path), expected);
    {
        const auto store = OpenAttributeStore(path);
        EXPECT_EQ(store->Get(AttributeStoreVersionKey), QByteArray("1"));
        EXPECT_FALSE(store->Modified());
    }
    EXPECT_EQ(AttributeStoreTestBytes(path), expected);
}

// A file written by hand is read record by record; a text set reaches the file when the store is
// freed and is read back.
TEST_F(AttributeStoreTest, RecordsAreReadAndASetTextIsKept)
{
    const QString path = Path(QStringLiteral("a.rvxb"));
    AttributeStoreTestWrite(path, AttributeStoreTestStringFile({{"_VERSION_", "1"}, {"-1", "RYSUNEK=1"},
                                                                 {"123456", "NR=5 OPIS=\xB3\xB9ka"}}));
    {
        const auto store = OpenAttributeStore(path);
        EXPECT_EQ(store->Get(AttributeStoreDrawingKey), QByteArray("RYSUNEK=1"));
        bool found = false;
        EXPECT_EQ(store->Get(QStringLiteral("123456"), &found), QByteArray("NR=5 OPIS=\xB3\xB9ka"));
        EXPECT_TRUE(found);
        store->Get(QStringLiteral("7"), &found);
        EXPECT_FALSE(found);
        store->Set(QStringLiteral("7"), QByteArray("NOWY"));
    }
    const auto again = OpenAttributeStore(path);
    EXPECT_EQ(again->Get(QStringLiteral("7")), QByteArray("NOWY"));
    EXPECT_EQ(again->Get(QStringLiteral("123456")), QByteArray("NR=5 OPIS=\xB3\xB9ka"));
    EXPECT_EQ(again->Count(), 4);
}

// The older form with records 5 and 7 becomes "_VERSION_", "5" and "7", the data unchanged.
TEST_F(AttributeStoreTest, IntegerStoreIsConverted)
{
    const QString path = Path(QStringLiteral("stary.rvxb"));
    WriteIntegerAttributeStore(path, {{5, QByteArray("PIEC")}, {7, QByteArray("SIEDEM")}});
    ASSERT_EQ(AttributeStoreFileForm(path), TAttributeStoreForm::IntegerKeys);
    const auto store = OpenAttributeStore(path);
    EXPECT_EQ(store->Keys(), (QStringList{QStringLiteral("5"), QStringLiteral("7"), AttributeStoreVersionKey}));
    EXPECT_EQ(store->Get(QStringLiteral("5")), QByteArray("PIEC"));
    EXPECT_EQ(store->Get(QStringLiteral("7")), QByteArray("SIEDEM"));
    EXPECT_EQ(AttributeStoreTestBytes(path),
              AttributeStoreTestStringFile({{"_VERSION_", "1"}, {"5", "PIEC"}, {"7", "SIEDEM"}}));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("stary.rvxb")});
}

// A conversion whose process dies after the first record leaves the old file whole.
TEST_F(AttributeStoreTest, ConversionKilledMidwayLeavesTheOldFile)
{
    const QString path = Path(QStringLiteral("stary.rvxb"));
    WriteIntegerAttributeStore(path, {{5, QByteArray("PIEC")}, {7, QByteArray("SIEDEM")}, {9, QByteArray("DZIEWIEC")}});
    const QByteArray before = AttributeStoreTestBytes(path);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SetAttributeStoreWriteHook([](qsizetype aWritten) {
            if (aWritten == 1)
                ::_exit(3);
        });
        try {
            OpenAttributeStore(path);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(AttributeStoreTestBytes(path), before);
    EXPECT_EQ(ReadIntegerAttributeStore(path).size(), 3u);
    // Opened again, the conversion completes.
    const auto store = OpenAttributeStore(path);
    EXPECT_EQ(store->Get(QStringLiteral("9")), QByteArray("DZIEWIEC"));
}

// Files that are not whole stores raise, naming the file; nothing is written over them.
TEST_F(AttributeStoreTest, DamagedFilesRaise)
{
    const struct {
        const char *Name;
        QByteArray Bytes;
    } cases[] = {
        {"a length past the end", QByteArray("RVXBSTR1") + QByteArray("\x09\x00\x00\x00_VERSION_\xFF\xFF\x00\x00", 17)},
        {"no signature", QByteArray("hello world")},
        {"a cut integer record", QByteArray("RVXBINT1\x05\x00\x00", 11)},
        {"string keys without a version", AttributeStoreTestStringFile({{"5", "PIEC"}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Path(QStringLiteral("zly.rvxb"));
        AttributeStoreTestWrite(path, c.Bytes);
        try {
            OpenAttributeStore(path);
            ADD_FAILURE() << "no error";
        } catch (const EAttributeStoreError &e) {
            EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("zly.rvxb")), -1) << e.what();
        }
        EXPECT_EQ(AttributeStoreTestBytes(path), c.Bytes);
    }
}
