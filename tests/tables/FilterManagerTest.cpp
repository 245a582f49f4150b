// The saved filters and their file: a table of operations and the lines that follow, groups and
// names holding "|" and "~", files without escapes, encodings, and the file replaced whole.
#include "FilterManager.h"

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FilterManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        TFilterManager::SetFileName(FileName());
        TFilterManager::Load();
    }
    void TearDown() override { TFilterManager::SetFileName(QString()); }
    QString FileName() const { return Dir.filePath(QStringLiteral("sub/Carthis.fd")); }

    QTemporaryDir Dir;
};

} // namespace

TEST_F(FilterManagerTest, OperationsAndTheLinesTheyLeave)
{
    enum TOp { Add, Del, Set };
    struct Step {
        TOp Op;
        const char *Group;
        const char *Name;
        const char *Value; // for Set: "name=value;name=value"
        const char *Lines; // the list afterwards, joined by "\n"
    };
    const Step steps[] = {
        {Add, "Budynki", "duże", "Pole > 100", "Budynki~duże|Pole > 100"},
        {Add, "Drogi", "duże", "Szer > 10", "Budynki~duże|Pole > 100\nDrogi~duże|Szer > 10"},
        // the same name in another group is another filter; in the same group it is replaced in place
        {Add, "Budynki", "małe", "Pole < 10", "Budynki~duże|Pole > 100\nDrogi~duże|Szer > 10\nBudynki~małe|Pole < 10"},
        {Add, "Budynki", "duże", "Pole > 200", "Budynki~duże|Pole > 200\nDrogi~duże|Szer > 10\nBudynki~małe|Pole < 10"},
        // an empty value removes
        {Add, "Drogi", "duże", "", "Budynki~duże|Pole > 200\nBudynki~małe|Pole < 10"},
        // a reference layer's name holds "|"; a name "~"; a value may hold "|" as it is
        {Add, "ref|Działki", "a~b", "X = 'a|b'", "Budynki~duże|Pole > 200\nBudynki~małe|Pole < 10\nref%7CDziałki~a%7Eb|X = 'a|b'"},
        {Add, "50%", "x", "Nazwa LIKE '50%'",
         "Budynki~duże|Pole > 200\nBudynki~małe|Pole < 10\nref%7CDziałki~a%7Eb|X = 'a|b'\n50%25~x|Nazwa LIKE '50%'"},
        // the replaced group moves last, the others keep their order; half rows are the caller's
        {Set, "Budynki", "", "nowy=Pole = 1;małe=Pole < 5",
         "ref%7CDziałki~a%7Eb|X = 'a|b'\n50%25~x|Nazwa LIKE '50%'\nBudynki~nowy|Pole = 1\nBudynki~małe|Pole < 5"},
        {Del, "ref|Działki", "a~b", "", "50%25~x|Nazwa LIKE '50%'\nBudynki~nowy|Pole = 1\nBudynki~małe|Pole < 5"},
        {Del, "brak", "x", "", "50%25~x|Nazwa LIKE '50%'\nBudynki~nowy|Pole = 1\nBudynki~małe|Pole < 5"},
        {Set, "50%", "", "", "Budynki~nowy|Pole = 1\nBudynki~małe|Pole < 5"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.Lines);
        const QString group = QString::fromUtf8(s.Group), name = QString::fromUtf8(s.Name);
        switch (s.Op) {
        case Add: TFilterManager::AddFilter(group, name, QString::fromUtf8(s.Value)); break;
        case Del: TFilterManager::DelFilter(group, name); break;
        case Set: {
            std::vector<TFilterEntry> data;
            for (const QString &pair : QString::fromUtf8(s.Value).split(QLatin1Char(';'), Qt::SkipEmptyParts))
                data.push_back({pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1)});
            TFilterManager::SetFilter(group, data);
            break;
        }
        }
        EXPECT_EQ(TFilterManager::Lines().join(QLatin1Char('\n')), QString::fromUtf8(s.Lines));
        EXPECT_TRUE(TFilterManager::Changed());
    }
}

TEST_F(FilterManagerTest, GroupsAndValuesReadBackThroughTheFile)
{
    TFilterManager::AddFilter(QStringLiteral("ref|Działki"), QStringLiteral("a~b|c"), QStringLiteral("X = 'a|b'"));
    TFilterManager::AddFilter(QStringLiteral("Budynki"), QStringLiteral("duże"), QStringLiteral("Pole > 100"));
    TFilterManager::AddFilter(QStringLiteral("budynki"), QStringLiteral("duże"), QStringLiteral("Pole > 1"));
    TFilterManager::AddFilter(QStringLiteral("ref|Działki"), QStringLiteral("dwa"), QStringLiteral("Y = 2"));
    ASSERT_TRUE(TFilterManager::Save());
    EXPECT_FALSE(TFilterManager::Changed());
    // Polish letters fit the Windows code page, which the file keeps.
    EXPECT_EQ(testsupport::ReadFileBytes(FileName()),
              QByteArray("ref%7CDzia\xB3ki~a%7Eb%7Cc|X = 'a|b'\r\nBudynki~du\xBF" "e|Pole > 100\r\n"
                         "budynki~du\xBF" "e|Pole > 1\r\nref%7CDzia\xB3ki~dwa|Y = 2\r\n"));
    TFilterManager::Load();
    QStringList groups{QStringLiteral("Budynki")};
    TFilterManager::GetGroups(groups);
    EXPECT_EQ(groups, QStringList({QStringLiteral("Budynki"), QStringLiteral("ref|Działki"), QStringLiteral("budynki")}));
    std::vector<TFilterEntry> values;
    TFilterManager::GetValues(QStringLiteral("ref|Działki"), values);
    EXPECT_EQ(values, (std::vector<TFilterEntry>{{QStringLiteral("a~b|c"), QStringLiteral("X = 'a|b'")},
                                                 {QStringLiteral("dwa"), QStringLiteral("Y = 2")}}));
    EXPECT_EQ(TFilterManager::GetValue(QStringLiteral("Budynki"), QStringLiteral("duże")), QStringLiteral("Pole > 100"));
}

TEST_F(FilterManagerTest, FilesOfEarlierVersionsAndOtherEncodingsRead)
{
    struct Case {
        QByteArray Bytes;
        const char *Group;
        const char *Name;
        const char *Value;
    };
    const Case cases[] = {
        {QByteArray("Dzia\xB3ki~nr|NR LIKE '1%'\r\n"), "Działki", "nr", "NR LIKE '1%'"},        // cp1250, no escapes
        {QByteArray("\xEF\xBB\xBFG~\xC5\xBC|A = 1\n"), "G", "ż", "A = 1"},                      // UTF-8 with its mark
        {QByteArray("\xFF\xFEG\0~\0n\0|\0V\0=\0'\0\x16\x04'\0", 20), "G", "n", "V='Ж'"},       // UTF-16
        {QByteArray("G~100%|A LIKE '%x'\n"), "G", "100%", "A LIKE '%x'"},                          // a bare "%"
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Value);
        testsupport::WriteFileBytes(FileName(), c.Bytes);
        TFilterManager::Load();
        EXPECT_FALSE(TFilterManager::Changed());
        EXPECT_EQ(TFilterManager::GetValue(QString::fromUtf8(c.Group), QString::fromUtf8(c.Name)),
                  QString::fromUtf8(c.Value));
    }
}

TEST_F(FilterManagerTest, SaveWritesOnlyChangesAndReplacesTheFileWhole)
{
    EXPECT_TRUE(QDir(Dir.filePath(QStringLiteral("sub"))).exists()); // the folder made on load
    ASSERT_TRUE(TFilterManager::Save());
    EXPECT_FALSE(QFile::exists(FileName())); // nothing changed, nothing written
    TFilterManager::AddFilter(QStringLiteral("G"), QStringLiteral("ж"), QStringLiteral("A = 'ж'\r\nOR A = 1"));
    ASSERT_TRUE(TFilterManager::Save());
    // A name the code page lacks: the file becomes UTF-8 with its mark; one line per filter.
    EXPECT_EQ(testsupport::ReadFileBytes(FileName()), QByteArray("\xEF\xBB\xBFG~\xD0\xB6|A = '\xD0\xB6' OR A = 1\r\n"));
    TFilterManager::DelFilter(QStringLiteral("G"), QStringLiteral("ж"));
    ASSERT_TRUE(TFilterManager::Save());
    EXPECT_EQ(testsupport::ReadFileBytes(FileName()), QByteArray());
    EXPECT_EQ(QDir(Dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files), QStringList({QStringLiteral("Carthis.fd")}));
}
