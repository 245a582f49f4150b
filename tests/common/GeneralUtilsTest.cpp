// General utilities: lenient numbers, fields, file names, folders, temporary names and the rest.
#include "QStringPrint_p.h"
#include "RvxUtils.h"
#include "SysErrors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>

TEST(GeneralUtils, LooseStrToFloatCases)
{
    const struct
    {
        const char *text;
        double value;
        bool complete;
    } cases[] = {
        {"12,5 m", 12.5, true},
        {"12.5", 12.5, true},
        {"1 234,56", 1234.56, true},
        {"1.234,56", 1234.56, true},   // both marks: the last one is the decimal separator
        {"1,234.56", 1234.56, true},
        {"1.234.567,5", 1234567.5, true},
        {"1.234.567", 1.234567, true}, // one kind of mark: the first is the decimal one
        {"-12,50", -12.5, true},
        {"", 0.0, true},
        {"abc", 0.0, true},
        {"E12", 12.0, true},
        {"Height 12.5", 12.5, true},   // the "e" of a word before the number is dropped
        {"1,5E3", 1500.0, true},
        {"2e-3", 0.002, true},
        {"1-2", 1.0, false},           // no complete number: the number at its start
        {"-", 0.0, false},
        {"1e999", 0.0, false},
    };
    for (const auto &c : cases)
    {
        EXPECT_DOUBLE_EQ(LooseStrToFloat(QString::fromUtf8(c.text)), c.value) << c.text;
        double v = -1;
        EXPECT_EQ(TryLooseStrToFloat(QString::fromUtf8(c.text), v), c.complete) << c.text;
    }
}

TEST(GeneralUtils, FixedNotationAndNumberTests)
{
    EXPECT_EQ(FloatToFixedStr(2, -0.001), "0.00");
    EXPECT_EQ(FloatToFixedStr(2, -1.5), "-1.50");
    EXPECT_EQ(FloatToFixedStr(3, 2.5), "2.500");
    EXPECT_EQ(FloatToFixedStr(0, 1234567.0), "1234567");

    const struct
    {
        const char *text;
        bool number;
    } cases[] = {{"12,5", true}, {" 12.5 ", true}, {"+.5", true}, {"-3", true},  {"1e5", true},
                 {"1E-400", true}, {"1e", false},  {"", false},    {"1.2.3", false}, {"1,234.5", false},
                 {"abc", false}, {"1e400", false}, {"12 m", false}, {".", false}};
    for (const auto &c : cases)
        EXPECT_EQ(IsFloatStr(c.text), c.number) << c.text;

    for (const char *yes : {"0", "9", "e", "E", ",", "-", "."})
        EXPECT_TRUE(IsNumericChar(QLatin1Char(*yes))) << yes;
    for (const char *no : {"a", "+", " ", "x"})
        EXPECT_FALSE(IsNumericChar(QLatin1Char(*no))) << no;
}

TEST(GeneralUtils, SplitFieldsCases)
{
    const struct
    {
        QString line;
        int options, high;
        QStringList fields;
    } cases[] = {
        {"  A  B|C", 0, 1000, {"A", "B", "C"}},
        {"  A  B|C", SF_KEEP_EMPTY, 1000, {"", "", "A", "", "B", "C"}},
        {"\"A B\"", 0, 1000, {"A B"}},
        {"\"A B\" C", SF_NO_QUOTES, 1000, {"A", "B", "C"}},
        {"A B|C", SF_KEEP_BLANKS, 1000, {"A B", "C"}},
        {"1\t2\r\n3", 0, 1000, {"1", "2", "3"}},
        {QString::fromUtf8("AąB~C"), SF_SPLIT_ABOVE_BAR, 1000, {"A", "B", "C"}},
        {QString::fromUtf8("AąB"), 0, 1000, {QString::fromUtf8("AąB")}},
        {"a b c d", 0, 1, {"a", "b"}},
        {QString("a") + QChar(31) + "b", 0, 1000, {QString("a") + QChar(31) + "b"}},
        {"", 0, 1000, {}},
    };
    for (const auto &c : cases)
    {
        int count = -1;
        QStringList fields;
        SplitFields(c.line, c.options, c.high, count, fields);
        EXPECT_EQ(fields, c.fields) << c.line.toStdString();
        EXPECT_EQ(count, c.fields.size()) << c.line.toStdString();
    }
    EXPECT_EQ(GetField("x y z", 0, 2), "y");
    EXPECT_EQ(GetField("x y z", 0, 4), "");
    EXPECT_EQ(GetField("x y z", 0, 0), "");
    EXPECT_EQ(FieldCount("x y z", 0), 3);
    EXPECT_EQ(FieldCount(QString("a ").repeated(1500), 0), 1001);

    QString s = " a b ";
    RemoveSpaces(s);
    EXPECT_EQ(s, "ab");
}

TEST(GeneralUtils, FileNameParts)
{
    EXPECT_EQ(FileNameWithoutExt("C:\\a.b\\c.txt.txt"), "c.txt");
    EXPECT_EQ(FileNameWithoutExt("/home/u/a.tar.gz"), "a.tar");
    EXPECT_EQ(FileNameWithoutExt("noext"), "noext");
    EXPECT_EQ(PathWithoutExt("/d/a.b/c.txt"), "/d/a.b/c");
    EXPECT_EQ(PathWithoutExt("C:\\a.b\\c"), "C:\\a.b\\c");
    EXPECT_EQ(ReplacePathChars("C:\\a/b"), "C--a-b");
    EXPECT_EQ(RemoveDoubleBackslashes("\\\\srv\\\\dir"), "\\\\srv\\dir");
    EXPECT_EQ(RemoveDoubleBackslashes("\\\\\\srv"), "\\\\srv");
    EXPECT_EQ(RemoveDoubleBackslashes("a\\\\\\b\\\\"), "a\\b\\");
    EXPECT_EQ(RemoveDoubleBackslashes("\\"), "\\");
}

TEST(GeneralUtils, IncrementNumberInTextCases)
{
    constexpr double kNone = 1e99;
    const struct
    {
        const char *text;
        double step, min, max;
        const char *expected;
    } cases[] = {
        {"H=12.50", 0.25, kNone, kNone, "H=12.75"},
        {"10,5", 0.5, kNone, kNone, "11,0"},
        {"H=12.50", 0.25, kNone, 10, "H=12.50"},
        {"10,5", 0.5, kNone, 10, "10,5"},
        {"5 15", 1, 10, kNone, "5 16"},
        {"A 1.5 B 2", 1, kNone, kNone, "A 2.5 B 3"},  // every number, not only the last
        {"-0.25", 0.25, kNone, kNone, "0.00"},
        {"12-15", 1, kNone, kNone, "12-15"},          // no number: left as it is
        {"a - b , c .-", 1, kNone, kNone, "a - b , c .-"},
        {"x .5 5.", 1, kNone, kNone, "x .5 5."},
    };
    for (const auto &c : cases)
    {
        QString result;
        IncrementNumberInText(c.text, c.step, c.min, c.max, result);
        EXPECT_EQ(result, c.expected) << c.text;
    }
}

TEST(GeneralUtils, ListDirectoryTypes)
{
    QTemporaryDir dir;
    for (const char *name : {"a.txt", "b.dat", ".hidden", "noext"})
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const QString d = dir.path();

    const struct
    {
        QString mask;
        int type;
        QStringList expected;
    } cases[] = {
        {d + "/*.*", 1, {".hidden", "a.txt", "b.dat", "noext", "sub"}},
        {d + "/*.*", 3, {"a.txt", "b.dat", "noext", "sub"}},
        {d + "/*.txt", 0, {"a"}},
        {d + "//*.txt", 2, {d + "/a.txt"}},
        {d + "/*.dat", 4, {d + "/b.dat"}},
        {d + "/*.none", 1, {}},
    };
    for (const auto &c : cases)
    {
        QStringList list{"kept"};
        ListDirectory(c.mask, list, c.type);
        EXPECT_EQ(list, QStringList{"kept"} + c.expected) << c.mask.toStdString() << " type " << c.type;
    }
}

TEST(GeneralUtils, TextFilesAndCopies)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.txt"), b = dir.filePath("b.txt");
    EXPECT_TRUE(WriteTextFile(QString::fromUtf8("Żółw\r\nx"), a));
    QFile fa(a);
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
    EXPECT_EQ(fa.readAll(), QByteArray("\xAF\xF3\xB3w\r\nx")); // code page 1250, nothing added
    EXPECT_FALSE(WriteTextFile("x", dir.filePath("no/such/a.txt")));

    EXPECT_TRUE(WriteTextFile("old and longer", b));
    EXPECT_TRUE(CopyFileTo(a, b));
    QFile fb(b);
    ASSERT_TRUE(fb.open(QIODevice::ReadOnly));
    EXPECT_EQ(fb.readAll(), QByteArray("\xAF\xF3\xB3w\r\nx"));
    EXPECT_FALSE(CopyFileTo(dir.filePath("missing"), b));
    EXPECT_TRUE(QFileInfo::exists(b));
}

TEST(GeneralUtils, DeleteFolderRemovesTreeButNotLinkTargets)
{
    QTemporaryDir dir, outside;
    const QString root = dir.filePath("root");
    ASSERT_TRUE(QDir().mkpath(root + "/x/y"));
    ASSERT_TRUE(WriteTextFile("1", root + "/x/y/f.txt"));
    ASSERT_TRUE(WriteTextFile("keep", outside.filePath("keep.txt")));
    ASSERT_TRUE(QFile::link(outside.path(), root + "/x/link"));
    DeleteFolder(root);
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep.txt")));
    DeleteFolder(root); // a missing folder is no error
}

namespace {

class TempNameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOld = qgetenv("TMPDIR");
        FHadOld = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", FBase.path().toLocal8Bit());
    }
    void TearDown() override
    {
        if (FHadOld)
            qputenv("TMPDIR", FOld);
        else
            qunsetenv("TMPDIR");
    }
    QTemporaryDir FBase;
    QByteArray FOld;
    bool FHadOld = false;
};

} // namespace

TEST_F(TempNameTest, NamesLieInThePrivateFolder)
{
    const QString folder = GetTempDir();
    EXPECT_TRUE(folder.startsWith(FBase.path() + "/carthis-"));
    EXPECT_TRUE(folder.endsWith("/"));
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    const QString name = UniqueTempName();
    ASSERT_TRUE(name.startsWith(folder));
    EXPECT_TRUE(QRegularExpression("^[0-9]{15,18}$").match(name.mid(folder.size())).hasMatch()) << name.toStdString();
    const QFileInfo info(name);
    EXPECT_TRUE(info.isFile());
    EXPECT_EQ(info.size(), 0);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TempNameTest, ConcurrentCallersNeverShareAName)
{
    // Many calls within the same second draw from only 9999 numbers: only exclusive creation
    // keeps every caller's name its own.
    std::mutex lock;
    QStringList names;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            QStringList mine;
            for (int i = 0; i < 300; ++i)
                mine << UniqueTempName();
            std::lock_guard<std::mutex> guard(lock);
            names += mine;
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(names.size(), 1200);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 1200);
    for (const QString &n : names)
        ASSERT_TRUE(QFileInfo::exists(n)) << n.toStdString();
}

TEST(GeneralUtils, VariantMinimumAndMaximum)
{
    EXPECT_EQ(VarMin({3, 1.5, 7}), QVariant(1.5));
    EXPECT_EQ(VarMax({3, 1.5, 7}), QVariant(7));
    EXPECT_EQ(VarMin({QString("b"), QString("a"), QString("c")}), QVariant(QString("a")));
    const QVariant first = VarMin({QVariant(1), QVariant(1.0)});
    EXPECT_EQ(first.typeId(), QMetaType::Int); // of equal elements the first one stays
    EXPECT_EQ(VarMax({QVariant(2.0), QVariant(2)}).typeId(), QMetaType::Double);
    EXPECT_THROW(VarMin({}), EInvalidArgument);
}

TEST(GeneralUtils, RotatePointAroundCentre)
{
    const double pi = 3.14159265358979323846;
    const struct
    {
        QPoint point, centre;
        double angle;
        QPoint expected;
    } cases[] = {
        {{10, 0}, {0, 0}, pi / 2, {0, 10}},
        {{2, 1}, {1, 1}, pi, {0, 1}},
        {{5, 5}, {5, 5}, 1.0, {5, 5}},
        {{1, 1}, {0, 0}, pi / 4, {0, 1}},         // (0, 1.414) rounded
        {{0, -10}, {0, 0}, -pi / 2, {-10, 0}},    // past -pi, brought back into the circle
        {{110, 200}, {100, 200}, 3 * pi / 2, {100, 190}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RotatePointAround(c.point, c.centre, c.angle), c.expected)
            << c.point.x() << "," << c.point.y() << " by " << c.angle;
}

TEST(GeneralUtils, SmallHelpers)
{
    EXPECT_EQ(RemovePolishChars(QString::fromUtf8("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ")),
              "Zazolc gesla jazn ACELNOSZZ");
    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_EQ(BoolToInt(false), 0);
    QRect r;
    r.setCoords(10, 20, 0, 5);
    const QRect n = NormalizeRect(r);
    EXPECT_EQ(n.left(), 0);
    EXPECT_EQ(n.top(), 5);
    EXPECT_EQ(n.right(), 10);
    EXPECT_EQ(n.bottom(), 20);
    QElapsedTimer timer;
    timer.start();
    SleepMs(30);
    EXPECT_GE(timer.elapsed(), 29);
}
