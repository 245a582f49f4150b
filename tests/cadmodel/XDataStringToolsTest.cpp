// Extended-data link strings: splitting attribute strings into DXF groups and back, link keys,
// and rewriting handle links after a transfer.
#include "XDataStringTools.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// "1000[ID=5;LINK=] 1005[1A3] ..." for readable comparisons.
std::string Groups(const QStringList &aCodes, const QStringList &aValues)
{
    std::string result;
    for (qsizetype i = 0; i < aValues.size(); ++i) {
        if (i > 0)
            result += ' ';
        result += (i < aCodes.size() ? aCodes[i] : QStringLiteral("?")).toStdString();
        result += '[' + aValues[i].toStdString() + ']';
    }
    return result;
}

// The rewrite the in-place one must equal: the string cut into groups, each handle group that
// aLookup(old, new) gives a different handle replaced, the groups joined again. aHandles gets
// the handles met. True when something changed.
template <typename TLookup>
bool XDataRemapThroughGroups(QString &aXData, TLookup aLookup, QStringList *aHandles = nullptr)
{
    QStringList codes, values;
    XDataToGroupCodes(aXData, codes, values, false, 0, false);
    bool changed = false;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (codes[i] != cXDataCodeHandle || values[i].isEmpty())
            continue;
        if (aHandles)
            *aHandles << values[i];
        QString newHandle;
        if (aLookup(values[i], newHandle) && newHandle != values[i]) {
            values[i] = newHandle;
            changed = true;
        }
    }
    if (changed)
        aXData = GroupCodesToXData(codes, values);
    return changed;
}

// Keys, separators, lists, escapes and near misses, for random strings of links.
const QStringList &XDataLinkPieces()
{
    static const QStringList pieces{
        QStringLiteral("LINK="), QStringLiteral("XLINK="), QStringLiteral("obiekt="), QStringLiteral("$texthandle["),
        QStringLiteral("href=\"#"), QStringLiteral("$xyz["), QStringLiteral("1A"), QStringLiteral("2B"),
        QStringLiteral("ż"), QStringLiteral("x"), QStringLiteral(";"), QStringLiteral("("), QStringLiteral(")"),
        QStringLiteral("|"), QStringLiteral(","), QStringLiteral("\""), QStringLiteral("\r\n"), QStringLiteral("\n"),
        QStringLiteral(" "), QStringLiteral("]"), QStringLiteral("#$0D"), QStringLiteral("#$23"), QStringLiteral("#"),
        QStringLiteral(":"), QStringLiteral("TEXT="), QStringLiteral("->="), QStringLiteral("adresDzialki="),
        QStringLiteral(";LINK=1A"), QStringLiteral("(obiekt=2B|"), QStringLiteral(";obiekt=1A|2B|"),
        QStringLiteral("$texthandle[1A|2B"), QStringLiteral("$texthandle[1A,"), QStringLiteral("href=\"#ż\""),
        QStringLiteral(";TEXT=1A1A;"), QStringLiteral("(LINK=x)"), QStringLiteral(";LINK=1A 2B\n"),
    };
    return pieces;
}

// Up to 30 random pieces of XDataLinkPieces.
QString XDataRandomLinkString(std::mt19937 &aRandom)
{
    const QStringList &pieces = XDataLinkPieces();
    std::uniform_int_distribution<int> pick(0, int(pieces.size()) - 1);
    std::uniform_int_distribution<int> count(0, 30);
    QString xdata;
    for (int k = count(aRandom); k > 0; --k)
        xdata += pieces[pick(aRandom)];
    return xdata;
}

std::string Split(const QString &aXData, bool aCheck = false, int aMode = 0, bool aDecimal = false)
{
    QStringList codes, values;
    XDataToGroupCodes(aXData, codes, values, aCheck, aMode, aDecimal);
    return Groups(codes, values);
}

QString RoundTrip(const QString &aXData, bool aCheck, int aMode, bool aDecimal, QStringList *aValuesOut = nullptr)
{
    QStringList codes, values;
    XDataToGroupCodes(aXData, codes, values, aCheck, aMode, aDecimal);
    EXPECT_EQ(codes.size(), values.size());
    for (const QString &value : values) {
        EXPECT_FALSE(value.contains(u'\r') || value.contains(u'\n')) << value.toStdString();
    }
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (codes[i] == QStringLiteral("1000")) {
            EXPECT_LE(values[i].size(), 240);
        }
    }
    if (aValuesOut)
        *aValuesOut = values;
    return GroupCodesToXData(codes, values);
}

// A long multi-line attribute string with Polish letters, handle links of every kind, nested
// groups, handle lists and points, of exactly aLength characters.
QString LongAttributeString(int aLength)
{
    QString text;
    int n = 0;
    while (text.size() < aLength) {
        ++n;
        text += QStringLiteral("OPIS%1=Zażółć gęślą jaźń – łąka, źdźbło\r\nwiersz drugi\nŁÓDŹ ŚWIĘTY;").arg(n);
        text += QStringLiteral("LINK=%1;").arg(QString::number(0x100 + n, 16).toUpper());
        text += QStringLiteral("G=(obiekt=%1;XLINK=%2;adresDzialki=A%3|B%3);").arg(n + 10).arg(n + 20).arg(n);
        text += QStringLiteral("P=$xyz[%1.25 200.5 3] napis $texthandle[%2,x];").arg(n).arg(n + 30);
        text += QStringLiteral("HTML=<a href=\"#%1\">zobacz</a>;").arg(n + 40);
    }
    text.truncate(aLength);
    return text;
}

} // namespace

TEST(XDataLinkKeys, TableHoldsFixedKeysThenBuiltInNames)
{
    InitXDataLinkKeys();
    InitXDataLinkKeys(); // a second call changes nothing
    ASSERT_EQ(XDataLinkKeyCount(), 47);
    EXPECT_EQ(XDataLinkKey(1), QStringLiteral("href=\"#"));
    EXPECT_EQ(XDataLinkKey(2), QStringLiteral("$texthandle["));
    EXPECT_EQ(XDataLinkKey(3), QStringLiteral("->="));
    EXPECT_EQ(XDataLinkKey(4), QStringLiteral("LINK="));
    EXPECT_EQ(XDataLinkKey(5), QStringLiteral("TEXT="));
    EXPECT_EQ(XDataLinkKey(6), QStringLiteral("obiekt="));
    EXPECT_EQ(XDataLinkKey(41), QStringLiteral("dientZurDarstellungVon="));
    EXPECT_EQ(XDataLinkKey(42), QStringLiteral("rzednaObiektu="));
    EXPECT_EQ(XDataLinkKey(47), QStringLiteral("adresLokalu="));
    EXPECT_TRUE(XDataLinkKey(48).isEmpty());
    EXPECT_TRUE(XDataLinkKey(0).isEmpty());
}

TEST(XDataLinkKeys, LinkAttributeNamesAreTheBuiltInNamesOnly)
{
    const struct
    {
        const char *name;
        bool link;
    } cases[] = {
        {"obiekt", true},        {"obiekt2", true},     {"dientZurDarstellungVon", true},
        {"adresLokalu", true},   {"rzednaObiektu", true}, {"LINK", false},
        {"TEXT", false},         {"->", false},         {"Obiekt", false},
        {"obiekt=", false},      {"", false},           {"lokalizacjaDzialki", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsLinkAttributeName(QString::fromUtf8(c.name)), c.link) << c.name;
}

TEST(XDataGroupCodes, TableOfSplits)
{
    const struct
    {
        const char *xdata;
        bool check;
        int mode;
        bool decimal;
        const char *groups;
    } cases[] = {
        {"", false, 0, false, ""},
        {"ID=5;LINK=1A3;NAME=x", false, 0, false, "1000[ID=5;LINK=] 1005[1A3] 1000[;NAME=x]"},
        {"LINK=1A3", false, 0, false, "1000[LINK=] 1005[1A3]"},
        {"A=1;LINK=", false, 0, false, "1000[A=1;LINK=]"},
        {"LINK=;A=1", false, 0, false, "1000[LINK=;A=1]"},
        {"->=1A;TEXT=2B", false, 0, false, "1000[->=] 1005[1A] 1000[;TEXT=] 1005[2B]"},
        {"obiekt=7F;gml:obiekt2=80", false, 0, false, "1000[obiekt=] 1005[7F] 1000[;gml:obiekt2=] 1005[80]"},
        {"<a href=\"#1F\">x</a>", false, 0, false, "1000[<a href=\"#] 1005[1F] 1000[\">x</a>]"},
        {"<a href=\"#1F", false, 0, false, "1000[<a href=\"#1F]"},
        {"V=$texthandle[2B,5]", false, 0, false, "1000[V=$texthandle[] 1005[2B] 1000[,5]]"},
        {"V=$texthandle[2B", false, 0, false, "1000[V=$texthandle[2B]"},
        // Handle lists.
        {"LINK=A1|B2", false, 0, false, "1000[LINK=] 1005[A1] 1000[|] 1005[B2]"},
        {"LINK=A1|;B=1", false, 0, false, "1000[LINK=] 1005[A1] 1000[|] 1005[] 1000[;B=1]"},
        // Whole keys only: a key inside a longer key or inside a value is no link.
        {"XLINK=12", false, 0, false, "1000[XLINK=12]"},
        {"XLINK=12;LINK=13", false, 0, false, "1000[XLINK=12;LINK=] 1005[13]"},
        {"NAZWA=ULINK=5;aobiekt=6", false, 0, false, "1000[NAZWA=ULINK=5;aobiekt=6]"},
        {"OPIS=a\nLINK=5", false, 0, false, "1000[OPIS=a#$0ALINK=5]"},
        // Links inside nested groups end at the group's ")".
        {"A=(B=1;LINK=12);C=2", false, 0, false, "1000[A=(B=1;LINK=] 1005[12] 1000[);C=2]"},
        {"A=(LINK=12)", false, 0, false, "1000[A=(LINK=] 1005[12] 1000[)]"},
        // Line breaks stay in the text, escaped; they end a handle.
        {"A=1\r\nB=2", false, 0, false, "1000[A=1#$0D#$0AB=2]"},
        {"LINK=12\r\nB=1", false, 0, false, "1000[LINK=] 1005[12] 1000[#$0D#$0AB=1]"},
        {"A=#$0D;B=#$28", false, 0, false, "1000[A=#$23$0D;B=#$28]"},
        // Points.
        {"pos=$xyz[10.5 20 3]", false, 2, false, "1000[pos=$xyz[] 1011[10.5] 1021[20] 1031[3] 1000[]]"},
        {"pos=$xyz[10.5 20 3]", false, 1, false, "1000[pos=$xyz[] 1011[10.5 20 3] 1000[]]"},
        {"pos=$xyz[10.5 20 3]", false, 0, false, "1000[pos=$xyz[10.5 20 3]]"},
        {"p=$xyz[1 2 3 4 5 6];q=$xyz[7 8 9]", false, 1, false,
         "1000[p=$xyz[] 1011[1 2 3] 1011[4 5 6] 1000[];q=$xyz[] 1011[7 8 9] 1000[]]"},
        {"p=$xyz[1 2]", false, 2, false, "1000[p=$xyz[1 2]]"},
        {"p=$xyz[1 2 3", false, 2, false, "1000[p=$xyz[1 2 3]"},
        // Handle checking.
        {"LINK=abc;X=1", true, 0, false, "1000[LINK=] 1005[abc] 1000[;X=1]"},
        {"LINK=xyz;X=1", true, 0, false, "1000[LINK=] 1000[xyz] 1000[;X=1]"},
        {"LINK=1A", true, 0, true, "1000[LINK=] 1000[1A]"},
        {"LINK=123", true, 0, true, "1000[LINK=] 1005[123]"},
        {"LINK=-1", true, 0, true, "1000[LINK=] 1000[-1]"},
        {"LINK=-1", true, 0, false, "1000[LINK=] 1005[-1]"},
        {"LINK=1A", false, 0, true, "1000[LINK=] 1005[1A]"},
        {"LINK=A1|zz", true, 0, false, "1000[LINK=] 1005[A1] 1000[|] 1000[zz]"},
        // Element ids: 32-bit decimal integers, a sign allowed, -1 none.
        {"LINK=2147483647", true, 0, true, "1000[LINK=] 1005[2147483647]"},
        {"LINK=2147483648", true, 0, true, "1000[LINK=] 1000[2147483648]"},
        {"LINK=-2147483648", true, 0, true, "1000[LINK=] 1005[-2147483648]"},
        {"LINK=-2147483649", true, 0, true, "1000[LINK=] 1000[-2147483649]"},
        {"LINK=99999999999999999999", true, 0, true, "1000[LINK=] 1000[99999999999999999999]"},
        {"LINK=+0012|-0|-01", true, 0, true, "1000[LINK=] 1005[+0012] 1000[|] 1005[-0] 1000[|] 1000[-01]"},
        {"LINK=-|+|1 2", true, 0, true, "1000[LINK=] 1000[-] 1000[|] 1000[+] 1000[|] 1000[1 2]"},
        // A handle that is no handle is text: escaped as text is.
        {"LINK=#$0A1", true, 0, true, "1000[LINK=] 1000[#$23$0A1]"},
    };
    for (const auto &c : cases) {
        const QString xdata = QString::fromUtf8(c.xdata);
        EXPECT_EQ(Split(xdata, c.check, c.mode, c.decimal), c.groups) << c.xdata << " mode " << c.mode;
        EXPECT_EQ(RoundTrip(xdata, c.check, c.mode, c.decimal), xdata) << c.xdata << " mode " << c.mode;
    }
}

TEST(XDataGroupCodes, LongTextIsCutIntoGroupsOf240)
{
    QStringList codes, values;
    XDataToGroupCodes(QString(600, u'ą'), codes, values, false, 0, false);
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(codes, QStringList(3, QStringLiteral("1000")));
    EXPECT_EQ(values[0].size(), 240);
    EXPECT_EQ(values[1].size(), 240);
    EXPECT_EQ(values[2].size(), 120);
}

TEST(XDataGroupCodes, PiecesOfALongStringHoldOnlyTheirOwnCharacters)
{
    // Each piece of a cut string must not keep the memory of the whole rest, or a long string
    // takes memory with the square of its length.
    const QString text = QStringLiteral("Opis=") + QString(200000, u'ł');
    QStringList codes, values;
    XDataToGroupCodes(text, codes, values, false, 2, false);
    ASSERT_EQ(values.size(), (text.size() + 239) / 240);
    qsizetype capacity = 0;
    for (const QString &v : values)
        capacity += v.capacity();
    EXPECT_LE(capacity, 2 * text.size());
    EXPECT_EQ(GroupCodesToXData(codes, values), text);
}

TEST(XDataGroupCodes, ManyPointListsAndHandlesTakeLinearTime)
{
    // 20,000 coordinate lists and a list of 20,000 handles in one string: each inserted in
    // place, or each list copying the rest of the string, this takes minutes.
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("p%1=$xyz[%1 2.5 3 4 5 6];").arg(i);
    text += QStringLiteral("LINK=");
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("%1|").arg(i + 1, 0, 16);
    text += QStringLiteral("A;");
    const qint64 started = testsupport::ThreadCpuMicroseconds();
    QStringList codes, values;
    XDataToGroupCodes(text, codes, values, false, 2, false);
    EXPECT_EQ(codes.count(QStringLiteral("1011")), 40000);
    EXPECT_EQ(codes.count(QStringLiteral("1005")), 20001);
    qsizetype capacity = 0;
    for (const QString &v : values)
        capacity += v.capacity();
    EXPECT_LE(capacity, 4 * text.size());
    EXPECT_EQ(GroupCodesToXData(codes, values), text);
    EXPECT_LT(testsupport::ThreadCpuMicroseconds() - started, 5000000);
}

TEST(XDataGroupCodes, CutSplitsNeitherLineBreakEscapeNorSurrogatePair)
{
    // The escape of the line break would straddle the 240th character.
    const QString lineBreak = QString(238, u'a') + u'\n' + QString(10, u'b');
    QStringList values;
    EXPECT_EQ(RoundTrip(lineBreak, false, 0, false, &values), lineBreak);
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0], QString(238, u'a'));
    EXPECT_TRUE(values[1].startsWith(QStringLiteral("#$0Abb")));

    const QString surrogate = QString(239, u'a') + QString::fromUtf8("\xF0\x9F\x8C\x8D") + u'z';
    EXPECT_EQ(RoundTrip(surrogate, false, 0, false, &values), surrogate);
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0].size(), 239);
}

TEST(XDataGroupCodes, LongMultiLinePolishStringsSurviveTheRoundTrip)
{
    const QString xdata = LongAttributeString(12000);
    ASSERT_EQ(xdata.size(), 12000);
    for (int mode = 0; mode <= 2; ++mode)
        for (bool check : {false, true}) {
            QStringList values;
            EXPECT_EQ(RoundTrip(xdata, check, mode, false, &values), xdata) << "mode " << mode << " check " << check;
            EXPECT_GT(values.size(), 50);
        }

    // The handles are cut out, the false link is not, line breaks stay text.
    QStringList codes, values;
    XDataToGroupCodes(xdata, codes, values, false, 2, false);
    EXPECT_EQ(codes.count(QStringLiteral("1011")), codes.count(QStringLiteral("1031")));
    EXPECT_GT(codes.count(QStringLiteral("1011")), 0);
    for (qsizetype i = 0; i < codes.size(); ++i)
        if (codes[i] == QStringLiteral("1005")) {
            EXPECT_FALSE(values[i].contains(u';')) << values[i].toStdString();
            EXPECT_FALSE(values[i].contains(u')')) << values[i].toStdString();
        }
    const QString joined = values.join(QString());
    EXPECT_TRUE(joined.contains(QStringLiteral("źdźbło#$0D#$0Awiersz drugi#$0AŁÓDŹ")));
}

TEST(XDataGroupCodes, RandomStringsRoundTripInEveryMode)
{
    const QStringList pieces{
        QStringLiteral("LINK="), QStringLiteral("XLINK="), QStringLiteral("obiekt="), QStringLiteral("$texthandle["),
        QStringLiteral("href=\"#"), QStringLiteral("$xyz["), QStringLiteral("1A"), QStringLiteral("ż"),
        QStringLiteral(";"), QStringLiteral("("), QStringLiteral(")"), QStringLiteral("|"), QStringLiteral(","),
        QStringLiteral("\""), QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral(" "),
        QStringLiteral("]"), QStringLiteral("#$0D"), QStringLiteral("#$23"), QStringLiteral("#"), QStringLiteral("$"),
        QStringLiteral("1.5 2 3]"), QStringLiteral(":"), QStringLiteral("TEXT="), QStringLiteral("->="),
    };
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> pick(0, int(pieces.size()) - 1);
    std::uniform_int_distribution<int> count(0, 40);
    for (int n = 0; n < 3000; ++n) {
        QString xdata;
        for (int k = count(random); k > 0; --k)
            xdata += pieces[pick(random)];
        // Malformed point lists stay text, so every mode gives the string back.
        for (int mode = 0; mode <= 2; ++mode)
            ASSERT_EQ(RoundTrip(xdata, n % 2 == 0, mode, n % 3 == 0), xdata) << xdata.toStdString() << " mode " << mode;
    }
}

TEST(XDataLinks, TableOfLinkTests)
{
    const struct
    {
        const char *xdata;
        bool links;
    } cases[] = {
        {"xLINK=12", false},       {"a=1;LINK=12", true},      {"LINK=12", true},
        {"XLINK=1;LINK=2", true},  {"A=(LINK=5)", true},       {"t $texthandle[1,", true},
        {"<a href=\"#1\">", true}, {"ns:obiekt=5", true},      {"xobiekt=5", false},
        {"A=x\nLINK=5", false},    {"", false},                {"NAZWA=adresBudynku", false},
        {"adresBudynku=5", true},  {"A=1;->=2", true},         {"A=1;TEXT=", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(XDataHasLinks(QString::fromUtf8(c.xdata)), c.links) << c.xdata;
}

// The search for links against a plain reading of the rule (each key's every occurrence; the
// first two keys anywhere, the others where an item starts), over strings made of link keys,
// separators and near misses.
TEST(XDataLinks, FindsLinksAsEveryOccurrenceOfEveryKeyWould)
{
    const auto reference = [](const QString &aXData) {
        for (int slot = 1; slot <= XDataLinkKeyCount(); ++slot) {
            const QString key = XDataLinkKey(slot);
            for (qsizetype pos = aXData.indexOf(key); pos >= 0; pos = aXData.indexOf(key, pos + 1)) {
                const QChar before = pos > 0 ? aXData[pos - 1] : QChar(u';');
                if (slot <= 2 || before == u';' || before == u'(' || before == u':')
                    return true;
            }
        }
        return false;
    };
    std::vector<QString> pieces{QStringLiteral(";"), QStringLiteral("("), QStringLiteral(")"), QStringLiteral(":"),
                                QStringLiteral("x"), QStringLiteral("="), QStringLiteral("1A"), QStringLiteral("\n"),
                                QStringLiteral("ż"), QStringLiteral("href=\"#"), QStringLiteral("$texthandle[")};
    for (int slot = 3; slot <= XDataLinkKeyCount(); ++slot) {
        pieces.push_back(XDataLinkKey(slot));
        pieces.push_back(XDataLinkKey(slot).left(XDataLinkKey(slot).size() - 1)); // without "="
    }
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> pick(0, int(pieces.size()) - 1);
    std::uniform_int_distribution<int> count(0, 12);
    int withLinks = 0;
    for (int n = 0; n < 20000; ++n) {
        QString xdata;
        for (int k = count(random); k > 0; --k)
            xdata += pieces[size_t(pick(random))];
        const bool expected = reference(xdata);
        withLinks += expected ? 1 : 0;
        ASSERT_EQ(XDataHasLinks(xdata), expected) << xdata.toStdString();
    }
    // Both answers were met often.
    EXPECT_GT(withLinks, 2000);
    EXPECT_LT(withLinks, 18000);
}

TEST(XDataLinks, RemapByListRewritesWholeKeyLinksOnly)
{
    // The DXF writer gave the entities 65, 66, 67; the CAD program reported 2F0, 2F1, 2F2.
    const QStringList reported{QStringLiteral("2F0"), QStringLiteral("2F1"), QStringLiteral("2F2")};
    auto written = std::make_shared<TSimplySequentialHandleStringList>(101, 3);
    auto fromCad = std::make_shared<THandleStringList>(reported);

    QString xdata = QString::fromUtf8(
        "ID=1;LINK=66;A=(obiekt=67;B=$texthandle[65,2]);XLINK=66;OPIS=łąka\r\nLINK=67;C=<a href=\"#67\">");
    EXPECT_TRUE(RemapXDataHandlesByList(xdata, written, fromCad));
    EXPECT_EQ(xdata, QString::fromUtf8("ID=1;LINK=2F1;A=(obiekt=2F2;B=$texthandle[2F0,2]);XLINK=66;"
                                       "OPIS=łąka\r\nLINK=67;C=<a href=\"#2F2\">"));

    // Unknown handles leave the string as it is.
    QString unknown = QStringLiteral("LINK=99;obiekt=1");
    EXPECT_FALSE(RemapXDataHandlesByList(unknown, written, fromCad));
    EXPECT_EQ(unknown, QStringLiteral("LINK=99;obiekt=1"));
    // A string whose only "link" is part of a longer key is not touched.
    QString falseLink = QStringLiteral("XLINK=66");
    EXPECT_FALSE(RemapXDataHandlesByList(falseLink, written, fromCad));
    EXPECT_EQ(falseLink, QStringLiteral("XLINK=66"));
    // Absent lists change nothing.
    QString noLists = QStringLiteral("LINK=66");
    EXPECT_FALSE(RemapXDataHandlesByList(noLists, nullptr, fromCad));
    EXPECT_EQ(noLists, QStringLiteral("LINK=66"));
}

TEST(XDataLinks, RemapByDictionaryRewritesHandleListsAndNestedLinks)
{
    const QStringList oldHandles{QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("C3"), QStringLiteral("D4")};
    const QStringList newHandles{QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("C3"),
                                 QStringLiteral("1004")};
    auto dict = std::make_shared<THandleDictionary>(oldHandles, newHandles);

    const struct
    {
        const char *before;
        const char *after; // nullptr: unchanged, false returned
    } cases[] = {
        {"LINK=A1|B2|C3", "LINK=1001|1002|C3"},
        {"X=(Y=(adresDzialki=D4);Z=1);TEXT=B2", "X=(Y=(adresDzialki=1004);Z=1);TEXT=1002"},
        {"R=(a=1;obiekt3=A1)\nwiersz\r\nLINK=B2", "R=(a=1;obiekt3=1001)\nwiersz\r\nLINK=B2"},
        {"P=$xyz[1 2 3];LINK=D4", "P=$xyz[1 2 3];LINK=1004"},
        {"LINK=C3", nullptr}, // mapped onto itself: nothing changes
        {"XLINK=A1;UTEXT=B2", nullptr},
        {"OPIS=Zażółć", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        QString xdata = QString::fromUtf8(c.before);
        const bool changed = RemapXDataHandles(xdata, dict);
        EXPECT_EQ(changed, c.after != nullptr) << c.before;
        EXPECT_EQ(xdata, QString::fromUtf8(c.after ? c.after : c.before)) << c.before;
    }

    // The generic dictionary and a 12,000-character string: every known link rewritten, the
    // rest, line breaks and Polish letters included, kept.
    const QString longText = LongAttributeString(12000);
    QString remapped = longText;
    auto same = std::make_shared<THandleDictionary>(QStringList{QStringLiteral("101")},
                                                   QStringList{QStringLiteral("F101")});
    EXPECT_TRUE(RemapXDataHandles(remapped, same));
    EXPECT_FALSE(remapped.contains(QStringLiteral("LINK=101;")));
    EXPECT_TRUE(remapped.contains(QStringLiteral("LINK=F101;")));
    ASSERT_FALSE(longText.contains(QStringLiteral("F101")));
    remapped.replace(QStringLiteral("F101"), QStringLiteral("101"));
    EXPECT_EQ(remapped, longText);
}

// The rewrite in place against splitting into groups, replacing the handle groups and joining
// them back, over random strings of keys, separators, lists, escapes and near misses: the same
// string, the same answer, and the same handles found.
TEST(XDataLinks, RewriteInPlaceGivesWhatSplitAndJoinGive)
{
    // 1A becomes a longer handle, 2B a shorter one, anything else stays.
    const auto lookup = [](QStringView aOld, QString &aNew) {
        if (aOld == u"1A")
            aNew = QStringLiteral("10F0A");
        else if (aOld == u"2B")
            aNew = QStringLiteral("7");
        else if (aOld == u"ż")
            aNew = QStringLiteral("ż"); // the same handle: no change
        else
            return false;
        return true;
    };
    std::mt19937 random(62);
    int changed = 0;
    // The rewrite into buffers serves every string with the same two buffers.
    QString intoResult, intoHandle;
    for (int n = 0; n < 20000; ++n) {
        QString xdata = XDataRandomLinkString(random);
        if (n % 500 == 0)
            xdata += QString(300, u'x') + QStringLiteral(";LINK=1A|2B||"); // a text cut into groups of 240

        QString expected = xdata;
        QStringList handles;
        const bool expectChanged = XDataRemapThroughGroups(expected, lookup, &handles);

        std::vector<std::pair<qsizetype, qsizetype>> spans;
        XDataHandleSpans(xdata, spans);
        QStringList found;
        for (const auto &[start, length] : spans)
            found << xdata.mid(start, length);
        ASSERT_EQ(found, handles) << xdata.toStdString();

        QString inPlace = xdata;
        ASSERT_EQ(RemapXDataHandlesInPlace(inPlace, lookup), expectChanged) << xdata.toStdString();
        ASSERT_EQ(inPlace, expected) << xdata.toStdString();
        ASSERT_EQ(RemapXDataHandleSpansInto(xdata, spans.data(), spans.size(), lookup, intoResult, intoHandle),
                  expectChanged)
            << xdata.toStdString();
        if (expectChanged) {
            ASSERT_EQ(intoResult, expected) << xdata.toStdString();
        }
        changed += expectChanged ? 1 : 0;
    }
    // Both answers were met often.
    EXPECT_GT(changed, 2000);
    EXPECT_LT(changed, 18000);
}

TEST(XDataLinks, LineBreakEscapesReverse)
{
    const struct
    {
        const char *text;
        const char *escaped;
    } cases[] = {
        {"a\r\nb", "a#$0D#$0Ab"},
        {"#$0D", "#$23$0D"},
        {"#$23", "#$23$23"},
        {"##$0A", "##$23$0A"},
        {"#$28#$29#$7C#$3B", "#$28#$29#$7C#$3B"},
        {"#$", "#$"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(XDataEscapeText(QString::fromUtf8(c.text)), QString::fromUtf8(c.escaped)) << c.text;
        EXPECT_EQ(XDataUnescapeText(QString::fromUtf8(c.escaped)), QString::fromUtf8(c.text)) << c.escaped;
    }
}

// The rewrite in place against cutting the string into groups, rewriting the handle groups and
// joining them again, over random strings of link keys, handle lists, line breaks, escapes and
// near misses; the dictionary maps handles to longer, shorter, equal and empty ones.
TEST(XDataLinks, RemapInPlaceGivesWhatTheGroupsGive)
{
    const QStringList oldHandles{QStringLiteral("1A"),   QStringLiteral("2B"), QStringLiteral("1A1A"),
                                 QStringLiteral("ż"),    QStringLiteral("1A2B"), QStringLiteral("x"),
                                 QStringLiteral("1A 2B")};
    const QStringList newHandles{QStringLiteral("F0001"), QStringLiteral("2B"), QString(),
                                 QStringLiteral("Ż"),     QStringLiteral("3"), QStringLiteral("1A|2B"),
                                 QStringLiteral("#$0D")};
    const auto dict = std::make_shared<THandleDictionary>(oldHandles, newHandles);
    const auto byDictionary = [&](const QString &aOld, QString &aNew) { return dict->TryGetValue(aOld, aNew); };
    std::mt19937 random(4949);
    int changedCount = 0;
    for (int n = 0; n < 20000; ++n) {
        const QString xdata = XDataRandomLinkString(random);
        QString expected = xdata, inPlace = xdata;
        const bool expectedChanged = XDataRemapThroughGroups(expected, byDictionary);
        changedCount += expectedChanged ? 1 : 0;
        ASSERT_EQ(RemapXDataHandles(inPlace, dict), expectedChanged) << xdata.toStdString();
        ASSERT_EQ(inPlace, expected) << xdata.toStdString();
    }
    // Both answers were met often.
    EXPECT_GT(changedCount, 4000);
    EXPECT_LT(changedCount, 16000);

    // The benchmark's polyline strings and a long multi-line string, against the same rewrite.
    const auto sequential = std::make_shared<TGenericHandleDictionary>(
        std::make_shared<TSimplySequentialHandleStringList>(0x30, 400),
        std::make_shared<TSimplySequentialHandleStringList>(0x186A5, 400));
    for (const QString &xdata : {QStringLiteral("ID=dz.7;Obręb=0012;LINK=3A"), LongAttributeString(12000),
                                 QStringLiteral("LINK=3A|;obiekt=|3B|"), QStringLiteral("LINK=1C0")}) {
        QString expected = xdata;
        XDataRemapThroughGroups(expected, [&](const QString &aOld, QString &aNew) { return sequential->TryGetValue(aOld, aNew); });
        QString inPlace = xdata;
        RemapXDataHandles(inPlace, sequential);
        EXPECT_EQ(inPlace, expected) << xdata.left(80).toStdString();
    }
}
