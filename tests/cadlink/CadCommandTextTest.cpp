// Values put into text for the CAD program: LISP and BASIC string literals and key-in values are
// escaped as the CAD program reads them or refused, never altered; the composed command goes out
// in the link's code page, which is a setting of its own.
#include "AnsiCodePage.h"
#include "CadCommandText.h"
#include "CadLinkSettings.h"
#include "CadLinkTestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace cadlinktest;

// Readable values in failure messages (unity builds share one definition per program).
inline void PrintTo(const QString &aText, std::ostream *aOut)
{
    *aOut << '"' << aText.toStdString() << '"';
}

namespace {

constexpr auto W = TCadUnicodeEscapes::Written;
constexpr auto R = TCadUnicodeEscapes::Refused;

// One case: the value, its escapes, and the text expected (nullptr: refused).
struct TEscapeCase {
    const char *Value; // UTF-8
    TCadUnicodeEscapes Escapes;
    const char *Expected; // UTF-8; nullptr when the value is refused
};

// The tables hold UTF-8 in narrow literals, so they are decoded as such; reading them as Latin-1
// would turn each Polish or Cyrillic letter into two characters.
QString Utf8(const char *aText)
{
    return QString::fromUtf8(aText);
}

// Runs one table against one escaping function. aEscape is called with the value, the escape mode
// and the code page, so a form without escapes can take the mode and ignore it. A refusal must
// leave Text empty, so that a caller who overlooks it has no half-escaped value to send, and must
// name the position of the offending character.
template <typename TFunction>
void CheckEscapes(const char *aForm, const std::vector<TEscapeCase> &aCases, int aCodePage, TFunction aEscape)
{
    for (const TEscapeCase &c : aCases) {
        SCOPED_TRACE(std::string(aForm) + " of [" + c.Value + "] in " + std::to_string(aCodePage) +
                     (c.Escapes == W ? " with escapes" : ""));
        const TCadCommandText result = aEscape(Utf8(c.Value), c.Escapes, aCodePage);
        if (c.Expected) {
            EXPECT_TRUE(result.Ok()) << result.Refusal.toStdString();
            EXPECT_EQ(result.Text, Utf8(c.Expected));
        } else {
            EXPECT_FALSE(result.Ok()) << result.Text.toStdString();
            EXPECT_TRUE(result.Text.isEmpty());
            EXPECT_TRUE(result.Refusal.contains(QStringLiteral("position"))) << result.Refusal.toStdString();
        }
    }
}

// Reads a LISP string literal back as AutoLISP does, then the "\U+XXXX" codes as the CAD program
// does in text: the test's own reader, so that an escape that reads back wrong shows.
QString ReadLispLiteral(const QString &aLiteral)
{
    // The length is checked first because a single quote character both starts and ends with a
    // quote and would otherwise pass as an empty literal. Errors come back as texts in angle
    // brackets, so they show up in the failed comparison.
    if (aLiteral.size() < 2 || !aLiteral.startsWith(QLatin1Char('"')) || !aLiteral.endsWith(QLatin1Char('"')))
        return QStringLiteral("<not a literal>");
    const QString body = aLiteral.mid(1, aLiteral.size() - 2);
    QString value;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body.at(i) != QLatin1Char('\\')) {
            // An unescaped quote would end the literal early and leave the rest to run as LISP, so
            // it counts as an error and not as a character.
            if (body.at(i) == QLatin1Char('"'))
                return QStringLiteral("<bare quote>");
            value += body.at(i);
            continue;
        }
        // Steps onto the character after the backslash. A backslash at the very end has none,
        // which in LISP would mean that it had escaped the closing quote.
        if (++i >= body.size())
            return QStringLiteral("<trailing backslash>");
        const QChar e = body.at(i);
        if (e == QLatin1Char('n'))
            value += QLatin1Char('\n');
        else if (e == QLatin1Char('r'))
            value += QLatin1Char('\r');
        else if (e == QLatin1Char('t'))
            value += QLatin1Char('\t');
        else if (e == QLatin1Char('\\') || e == QLatin1Char('"'))
            value += e;
        else if (e.isDigit() && i + 2 < body.size()) {
            // Three octal digits make one character: \033 is 3 * 8 + 3 = 27, the escape character.
            // i stands on the first digit, so adding 2 here and 1 in the loop passes all three.
            value += QChar(body.mid(i, 3).toUShort(nullptr, 8));
            i += 2;
        } else
            return QStringLiteral("<unknown escape>");
    }
    return value;
}

// Second stage of reading back, applied after ReadLispLiteral has halved the backslashes. A
// decoded character is not scanned again: \U+005CU+0416 becomes a backslash followed by the plain
// text U+0416, which is the value \U+0416 and not the letter Ж.
QString ReadUnicodeCodes(const QString &aText)
{
    QString value;
    for (qsizetype i = 0; i < aText.size(); ++i) {
        bool ok = false;
        // A code is seven characters long, the prefix \U+ and four hex digits. The length check
        // keeps a cut-off code such as "a\U+" as ordinary text, and so does a failed hex
        // conversion below.
        if (aText.mid(i, 3) == QLatin1String("\\U+") && i + 7 <= aText.size()) {
            const ushort code = aText.mid(i + 3, 4).toUShort(&ok, 16);
            if (ok) {
                value += QChar(code);
                // 6 here and 1 from the loop pass the seven characters of the code.
                i += 6;
                continue;
            }
        }
        value += aText.at(i);
    }
    return value;
}

} // namespace

TEST(CadCommandText, LispStringLiterals)
{
    // With escapes written, a character outside the code page becomes \U+XXXX, whose backslash is
    // doubled by the LISP literal. A value that already contains \U+ has its own backslash written
    // as \U+005C, while a\Ub, which has no plus sign, just gets the doubling. The emoji is refused
    // even then, as its code needs more than four hex digits.
    const std::vector<TEscapeCase> cases = {
        {"Zażółć € 12,5", R, "\"Zażółć € 12,5\""},
        {"", R, "\"\""},
        {R"(C:\temp\a b.lsp)", R, R"("C:\\temp\\a b.lsp")"},
        {R"(say "hi")", R, R"("say \"hi\"")"},
        {"a\r\nb\tc", R, R"("a\r\nb\tc")"},
        {"a\x01" "b\x1b" "c\x7f", R, R"("a\001b\033c\177")"},
        {"a;b", R, "\"a;b\""},
        {"Ж", W, R"("\\U+0416")"},
        {"Ж", R, nullptr},
        {"ul. 中 5", W, R"("ul. \\U+4E2D 5")"},
        // The value's own "\U+" is kept apart from an escaped character.
        {R"(\U+0416)", W, R"("\\U+005CU+0416")"},
        {R"(\U+0416)", R, R"("\\U+0416")"},
        {R"(a\Ub)", W, R"("a\\Ub")"},
        {"\xC2\x85", W, R"("\\U+0085")"},
        {"\xC2\x85", R, nullptr},
        {"😀", W, nullptr},
    };
    CheckEscapes("LISP", cases, 1250, [](const QString &v, TCadUnicodeEscapes e, int cp) { return CadLispString(v, e, cp); });
    // A NUL would end the string inside the CAD program: refused in either mode.
    for (auto escapes : {R, W})
        EXPECT_FALSE(CadLispString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"), escapes, 1250).Ok());
    // The same characters under another code page: 1251 holds the Cyrillic letters but not ł, so
    // one foreign character refuses the whole value.
    CheckEscapes("LISP", {{"Ж ł", R, nullptr}, {"Жук", R, "\"Жук\""}}, 1251,
                 [](const QString &v, TCadUnicodeEscapes e, int cp) { return CadLispString(v, e, cp); });
    // UTF-8 can hold all three scripts, so nothing is refused although escapes are not allowed.
    CheckEscapes("LISP", {{"Ж 中 ł", R, "\"Ж 中 ł\""}}, 65001,
                 [](const QString &v, TCadUnicodeEscapes e, int cp) { return CadLispString(v, e, cp); });
}

TEST(CadCommandText, LispAndKeyinEscapesReadBackAsTheValueAndNeverMergeTwoValues)
{
    // Chosen as near collisions: the letter Ж, the text \U+0416 and the same text with two
    // backslashes would end up alike if one of the escaping steps were left out.
    const QStringList values = {Utf8("Łódź \"x\" \\ \t\r\n"), Utf8("Ж"), Utf8("\\U+0416"), Utf8("\\\\U+0416"),
                                Utf8("a\\U+"), Utf8("中\\"), Utf8("\x1b[0m"), Utf8("\xC2\x85")};
    QStringList lisp, keyin;
    for (const QString &value : values) {
        SCOPED_TRACE(value.toStdString());
        const TCadCommandText literal = CadLispString(value, W, 1250);
        ASSERT_TRUE(literal.Ok()) << literal.Refusal.toStdString();
        // The escaped text itself has to fit the code page. An escape that left a foreign
        // character in place would fail here even if it read back correctly.
        EXPECT_TRUE(EncodeAnsi(literal.Text, 1250).Ok());
        // Undone in the reverse order of writing: first the LISP literal, then the \U+ codes. The
        // other way round, the doubled backslashes would still be in front of the codes.
        EXPECT_EQ(ReadUnicodeCodes(ReadLispLiteral(literal.Text)), value);
        lisp << literal.Text;
        // Key-ins refuse control characters, so these are removed from the value first; what
        // remains tests the codes and backslashes alone.
        const QString plain = QString(value).remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f\\x80-\\x9f]")));
        const TCadCommandText typed = CadKeyinValue(plain, W, 1250);
        ASSERT_TRUE(typed.Ok()) << typed.Refusal.toStdString();
        EXPECT_EQ(ReadUnicodeCodes(typed.Text), plain);
        keyin << typed.Text;
    }
    // A set drops duplicates, so equal sizes mean that no two values share a literal.
    EXPECT_EQ(QSet<QString>(lisp.begin(), lisp.end()).size(), lisp.size()) << lisp.join(QLatin1Char('|')).toStdString();
}

TEST(CadCommandText, BasicStringLiterals)
{
    // BASIC escapes just the quote, by doubling it: a lone quote becomes four, two for itself and
    // two around it. Backslashes stay single, unlike in LISP, and control characters are refused
    // because the literal has no way to write them.
    const std::vector<TEscapeCase> cases = {
        {"Zażółć € 12,5", R, "\"Zażółć € 12,5\""},
        {"", R, "\"\""},
        {"\"", R, "\"\"\"\""},
        {R"(VBA LOAD "C:\p\x.mvba")", R, R"("VBA LOAD ""C:\p\x.mvba""")"},
        {"a;b", R, "\"a;b\""},
        {"a\nb", R, nullptr},
        {"a\rb", R, nullptr},
        {"a\tb", R, nullptr},
        {"a\x1b", R, nullptr},
        {"\xC2\x85", R, nullptr},
        // BASIC has no escape for a character outside the code page, whatever the caller allows.
        {"Ж", W, nullptr},
        {"中", R, nullptr},
    };
    // The escape mode is dropped here because CadBasicString takes none, so the row that allows
    // escapes for Ж has to be refused like the others.
    CheckEscapes("BASIC", cases, 1250,
                 [](const QString &v, TCadUnicodeEscapes, int cp) { return CadBasicString(v, cp); });
    EXPECT_FALSE(CadBasicString(QStringLiteral("a") + QChar(0), 1250).Ok());
    CheckEscapes("BASIC", {{"Жук", R, "\"Жук\""}}, 1251,
                 [](const QString &v, TCadUnicodeEscapes, int cp) { return CadBasicString(v, cp); });
}

TEST(CadCommandText, KeyinValues)
{
    // A key-in value gets no quotes around it, so nothing can shield a semicolon or a control
    // character: they are refused in both modes. Backslashes stay single, as no LISP reader halves
    // them, and Ж is therefore written with one backslash.
    const std::vector<TEscapeCase> cases = {
        {"Łódź 12,5", R, "Łódź 12,5"},
        {R"(C:\dane\plik.dgn)", W, R"(C:\dane\plik.dgn)"},
        {R"("quoted")", R, R"("quoted")"},
        {"a;b", R, nullptr},
        {"a;b", W, nullptr},
        {";", R, nullptr},
        {"a\tb", W, nullptr},
        {"a\rb", W, nullptr},
        {"a\nb", W, nullptr},
        {"a\x7f", W, nullptr},
        {"\xC2\x85", W, nullptr},
        {"Ж", W, R"(\U+0416)"},
        {"Ж", R, nullptr},
        {R"(\U+0041)", W, R"(\U+005CU+0041)"},
        {"😀", W, nullptr},
    };
    CheckEscapes("key-in", cases, 1250,
                 [](const QString &v, TCadUnicodeEscapes e, int cp) { return CadKeyinValue(v, e, cp); });
    EXPECT_FALSE(CadKeyinValue(QStringLiteral("a") + QChar(0), W, 1250).Ok());
}

TEST(CadCommandText, CodePageWithoutConverterRefusesEveryForm)
{
    // The value is plain ASCII, so the refusals come from the code page and not from the
    // character.
    EXPECT_FALSE(CadLispString(QStringLiteral("a"), W, 4).Ok());
    EXPECT_FALSE(CadBasicString(QStringLiteral("a"), 4).Ok());
    EXPECT_FALSE(CadKeyinValue(QStringLiteral("a"), W, 4).Ok());
    EXPECT_FALSE(CadCommandBytes(QStringLiteral("a"), 4).Ok());
}

TEST(CadCommandText, CommandsGoOutInTheCodePageOrNotAtAll)
{
    struct TCase {
        const char *Command;
        int CodePage;
        QByteArray Bytes; // empty: refused
    };
    // The byte F3 is ó in 1250 and у in 1251, so a command encoded in the wrong code page could
    // still look valid. The expected bytes are therefore written out and not computed by the
    // converter under test.
    const TCase cases[] = {
        {"(load \"a\")\r", 1250, QByteArray("(load \"a\")\r")},
        {"PLACE TEXT Żółw", 1250, QByteArray("PLACE TEXT \xAF\xF3\xB3w")},
        {"PLACE TEXT Жук", 1250, QByteArray()},
        {"PLACE TEXT Жук", 1251, QByteArray("PLACE TEXT \xC6\xF3\xEA")},
        {"PLACE TEXT Жук", 65001, QByteArray("PLACE TEXT Жук")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Command) + " in " + std::to_string(c.CodePage));
        const TCadCommandBytes bytes = CadCommandBytes(Utf8(c.Command), c.CodePage);
        // Ties success to a non-empty expectation. A refused command must have no bytes, so
        // nothing is sent with replacement characters in it.
        EXPECT_EQ(bytes.Ok(), !c.Bytes.isEmpty()) << bytes.Refusal.toStdString();
        EXPECT_EQ(bytes.Bytes, c.Bytes);
        if (!bytes.Ok()) {
            // The refusal names the first character that does not fit, here Ж, so that the user
            // can find it in the text.
            EXPECT_TRUE(bytes.Refusal.contains(QStringLiteral("U+0416"))) << bytes.Refusal.toStdString();
        }
    }
}

TEST_F(CadLinkTest, CodePageIsACommonSettingThatFallsBackTo1250)
{
    struct TCase {
        const char *What;
        const char *Machine; // nullptr: not written
        const char *User;
        int Expected;
    };
    // A value that is no number or has no converter is passed over at its own level. In the last
    // row the user's "0" therefore leaves the machine's 1251 in force, and 1250 is used just when
    // neither level has a usable value.
    const TCase cases[] = {
        {"missing", nullptr, nullptr, 1250},
        {"the machine's", "1252", nullptr, 1252},
        {"the user's wins", "1252", "65001", 65001},
        {"no number", nullptr, "abc", 1250},
        {"no converter", nullptr, "99999", 1250},
        {"a bad user's value keeps the machine's", "1251", "0", 1251},
    };
    const QString key = QStringLiteral("SOFTWARE\\Arvex\\Corvane");
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        // The test registry is kept in these two files, so removing them empties both roots.
        // Without this a user's value from one row would win over the machine's value of the next.
        QFile::remove(Folder.filePath(QStringLiteral("hkcu.ini")));
        QFile::remove(Folder.filePath(QStringLiteral("hklm.ini")));
        // A null pointer leaves the value unwritten, which is the "missing" case and not the same
        // as storing an empty text.
        if (c.Machine)
            RegWriteString(HKEY_LOCAL_MACHINE, key, QStringLiteral("cvnCodePage"), QString::fromLatin1(c.Machine));
        if (c.User)
            RegWriteString(HKEY_CURRENT_USER, key, QStringLiteral("cvnCodePage"), QString::fromLatin1(c.User));
        CadPlatform = 12;
        // Cleared so that the expected number has to come from loading; otherwise the result of
        // the row before could pass for it.
        CadLinkCodePage = 0;
        LoadCadLinkSettings();
        EXPECT_EQ(CadLinkCodePage, c.Expected);
    }

    // Saved under the common key and read back; the link's texts follow it.
    QFile::remove(Folder.filePath(QStringLiteral("hkcu.ini")));
    QFile::remove(Folder.filePath(QStringLiteral("hklm.ini")));
    // Saved under one platform number and loaded under another below. This shows that the code
    // page is stored once for all platforms and not with the settings of one.
    CadPlatform = 2;
    LoadCadLinkSettings();
    // Set after loading, which would replace it, and before saving, so that 1251 is what gets
    // stored.
    CadLinkCodePage = 1251;
    SaveCadLinkSettings();
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, QStringLiteral("cvnCodePage")), QStringLiteral("1251"));
    CadPlatform = 12;
    LoadCadLinkSettings();
    EXPECT_EQ(CadLinkCodePage, 1251);
    // Called without a code page, so these take CadLinkCodePage at the time of the call. That is
    // why the change to 1250 below takes effect at once, without saving or loading.
    EXPECT_EQ(CadKeyinValue(Utf8("Жук"), R).Text, Utf8("Жук"));
    EXPECT_EQ(CadCommandBytes(Utf8("Жук")).Bytes, QByteArray("\xC6\xF3\xEA"));
    CadLinkCodePage = 1250;
    EXPECT_FALSE(CadKeyinValue(Utf8("Жук"), R).Ok());
    EXPECT_EQ(CadLispString(Utf8("Жук"), W).Text, Utf8(R"("\\U+0416\\U+0443\\U+043A")"));
    EXPECT_FALSE(CadBasicString(Utf8("Жук")).Ok());
    EXPECT_FALSE(CadCommandBytes(Utf8("Жук")).Ok());
}

TEST(CadCommandText, TypedValuesThatTheCommandLineWouldNotTakeAsThemselves)
{
    struct TCase {
        const char *Value;
        bool Unsafe;
    };
    // An opening parenthesis or exclamation mark counts just as the first character after leading
    // blanks and tabs, so "a(b)" and "a!" pass. A line break counts anywhere, even at the end,
    // because it would finish the typed input; a tab inside the value does not.
    const TCase cases[] = {
        {"WARSTWA 1", false},
        {"", false},
        {"a(b)", false},
        {"a!", false},
        {"(command \"_ERASE\" \"_ALL\" \"\")", true},
        {"  (setq a 1)", true},
        {"\t!a", true},
        {"!a", true},
        {"line\nbreak", true},
        {"line\rbreak", true},
        {"ends with\n", true},
        {"tab\tinside", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(CadTypedValueIsUnsafe(Utf8(c.Value)), c.Unsafe);
    }
}

TEST_F(CadLinkTest, LispCommandExpressionCarriesEveryTokenAsItself)
{
    // CadLispCommandExpression is given no code page, so the global one decides which tokens fit.
    // Setting it here keeps the test independent of the settings loaded by others.
    CadLinkCodePage = 1250;
    struct TCase {
        std::vector<const char *> Tokens;
        const char *Expected;
    };
    // Each token becomes a literal of its own, the empty one included: it stays as "" because it
    // answers a prompt and would shift the following tokens if it were dropped. The (command ...)
    // text in the first row stays inside quotes and is data, not code.
    const TCase cases[] = {
        {{"_-LAYER", "_N", "(command \"_ERASE\" \"_ALL\" \"\")", ""},
         R"x((command "_-LAYER" "_N" "(command \"_ERASE\" \"_ALL\" \"\")" ""))x"},
        {{"CELTYPE", "a\\b\nc"}, R"x((command "CELTYPE" "a\\b\nc"))x"},
        {{"_TEXT", "Łódź"}, R"((command "_TEXT" "Łódź"))"},
        {{}, "(command)"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Expected);
        QStringList tokens;
        for (const char *token : c.Tokens)
            tokens << Utf8(token);
        const QString expression = CadLispCommandExpression(tokens);
        EXPECT_EQ(expression, Utf8(c.Expected));
        // Each literal reads back as its token, so that nothing of the value runs.
        static const QRegularExpression literal(QStringLiteral(R"re("(?:[^"\\]|\\.)*")re"));
        QStringList readBack;
        for (auto it = literal.globalMatch(expression); it.hasNext();)
            readBack << ReadLispLiteral(it.next().captured());
        // Compares the whole list, so a token that was split, merged or lost fails here even if
        // the expected text in the table had the same mistake.
        EXPECT_EQ(readBack, tokens);
    }

    // A token no LISP string can hold: nothing to send.
    EXPECT_TRUE(CadLispCommandExpression({QStringLiteral("_TEXT"), QStringLiteral("a") + QChar(0)}).isEmpty());
    // Without a second argument escapes are refused, so one foreign token empties the whole
    // expression; a shortened command could answer the wrong prompts. With escapes allowed, the
    // next check gets the codes instead.
    EXPECT_TRUE(CadLispCommandExpression({Utf8("Жук")}).isEmpty());
    EXPECT_EQ(CadLispCommandExpression({Utf8("Жук")}, W), Utf8(R"((command "\\U+0416\\U+0443\\U+043A"))"));
}

TEST(CadCommandText, NamesLoseWhatTheCadProgramCannotKeep)
{
    struct TCase {
        const char *Name;
        const char *Ustn;
        const char *Acad;
    };
    // Each forbidden character becomes one underscore, so a name keeps its length: the eight in
    // the third row give eight underscores. The two programs forbid different characters. The
    // semicolon is replaced for MicroStation, where it would end the key-in, but kept for AutoCAD,
    // while a slash is treated the other way round. Two different names can therefore become the
    // same one.
    const TCase cases[] = {
        {"a/b", "a/b", "a_b"},
        {"a.b", "a_b", "a.b"},
        {"\"<>|?*,=", "________", "________"},
        {"'&", "__", "'&"},
        {":\\", ":\\", "__"},
        {"lv=1;level create x", "lv_1_level create x", "lv_1;level create x"},
        {"tab\there\r\n", "tab_here__", "tab_here__"},
        {"Drogi gminne Łódź", "Drogi gminne Łódź", "Drogi gminne Łódź"},
        {"", "", ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CadUstnCleanName(Utf8(c.Name)), Utf8(c.Ustn));
        EXPECT_EQ(CadAcadCleanName(Utf8(c.Name)), Utf8(c.Acad));
    }
}
