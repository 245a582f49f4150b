// The filter expressions of the attribute tables: a table of expressions against one row, and a
// table of the errors with their positions.
#include "FilterExpression.h"

#include <gtest/gtest.h>

namespace {

// The order matters: a field's position here is the position of its value in kExprRow. "A:B" and
// "a:b" differ only in case, to test that an exact name is preferred over a case-insensitive
// match.
const QStringList kExprFields = {QStringLiteral("Nazwa"), QStringLiteral("Nr"), QStringLiteral("Data"),
                                 QStringLiteral("A:B"), QStringLiteral("a:b"), QStringLiteral("Uwagi"),
                                 QStringLiteral("Pole powierzchni")};
// Values are plain text, also for the number and the date. Uwagi is a null string, which the cases
// expect to equal ''.
const QStringList kExprRow = {QStringLiteral("Łąka Zielona"), QStringLiteral("10"),
                              QStringLiteral("2024-03-07 14:25:36"), QStringLiteral("upper"),
                              QStringLiteral("lower"), QString(), QStringLiteral("12,5")};

} // namespace

TEST(FilterExpression, EvaluatesOperatorsWildcardsFunctionsAndCase)
{
    struct Case {
        const char *Text;
        bool Expected;
    };
    // Cases are chosen so that a wrong rule flips the result. As text "10" sorts before "9", so Nr
    // > 9 holds only for numbers. SUBSTRING counts from 1: "Łąka " takes five characters, so 6
    // starts at "Zielona". In Nr = 10 OR Nr = 11 AND Nazwa = 'x', grouping the OR first would give
    // false.
    const Case cases[] = {
        {"Nazwa = 'łąka zielona'", true},          // case-insensitive, Polish letters
        {"Nazwa <> 'Łąka'", true},
        {"Nr > 9", true},                            // numbers compare as numbers
        {"Nr > '9'", true},
        {"Nr < 9", false},
        {"Nr >= 10 AND Nr <= 10", true},
        {"Nazwa LIKE 'ŁĄKA%'", true},
        {"Nazwa LIKE '%zielon_'", true},
        {"Nazwa LIKE '_ąka'", false},                // the pattern covers the whole value
        {"Nazwa LIKE '%ka z%'", true},
        {"Nazwa NOT LIKE 'x%'", true},
        {"nazwa like 'ł%' and NR = 10", true},      // keywords and field names in any case
        {"Nr = 11 OR Nr = 10", true},
        {"NOT Nr = 10", false},
        {"NOT (Nr = 11 OR Nazwa = 'x')", true},
        {"(Nr = 10 OR Nr = 11) AND Nazwa = 'x'", false},
        {"Nr = 10 OR Nr = 11 AND Nazwa = 'x'", true}, // AND binds closer than OR
        {"UPPER(Nazwa) = 'ŁĄKA ZIELONA'", true},
        {"LOWER(Nazwa) LIKE 'łąka%'", true},
        {"TRIM('  x ') = 'x'", true},
        {"TRIMLEFT('  x ') = 'x '", true},
        {"TRIMRIGHT('  x ') = '  x'", true},
        {"SUBSTRING(Nazwa, 6) = 'Zielona'", true},
        {"SUBSTRING(Nazwa, 1, 4) = 'Łąka'", true},
        {"YEAR(Data) = 2024 AND MONTH(Data) = 3 AND DAY(Data) = 7", true},
        {"HOUR(Data) = 14 AND MINUTE(Data) = 25 AND SECOND(Data) = 36", true},
        {"DATE(Data) = '2024-03-07'", true},
        {"TIME(Data) = '14:25:36'", true},
        {"[A:B] = 'upper'", true},                   // the exact name wins over a case twin
        {"[a:b] = 'lower'", true},
        {"A:B = 'upper'", true},
        {"Uwagi = ''", true},
        {"Uwagi <> ''", false},
        {"[Pole powierzchni] > 12.4", true},        // a decimal comma in the data
        {"Nazwa = 'O''Brien'", false},
        {"'O''Brien' = 'o''brien'", true},
        {"Nr = -10", false},
        {"Nr > -1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        // The field names are needed when compiling and the row only when evaluating, so one
        // compiled expression can serve many rows.
        const auto e = TFilterExpression::Compile(QString::fromUtf8(c.Text), kExprFields);
        EXPECT_EQ(e->Evaluate(kExprRow), c.Expected);
    }
}

TEST(FilterExpression, ReportsErrorsWithPositions)
{
    struct Case {
        const char *Text;
        const char *Message;
        int Position;
    };
    // Positions count characters from 1. Text that ends too soon is reported one past its end: "Nr
    // = 10 AND" has 11 characters, hence 12. An unterminated string or "[" is reported where it
    // opens, but a missing ")" where it was expected, 9 for "(Nr = 10".
    const Case cases[] = {
        {"Nr == 10", "Unknown filter operator", 5},
        {"Nr ! 10", "Unknown filter operator", 4},
        {"Nr = 10 AND", "Unknown filter operator", 12},
        {"Nr", "Unknown filter operator", 3},
        {"Nr = 10 XOR Nr = 1", "Unknown filter operator", 9},
        {"FOO(Nazwa) = 1", "Unknown filter function \"FOO\"", 1},
        {"UPPER = 1", "Missing filter function parameters for \"UPPER\"", 1},
        {"SUBSTRING(Nazwa) = 'x'", "Missing filter function parameters for \"SUBSTRING\"", 1},
        {"UPPER(Nazwa, Nr) = 'x'", "Missing filter function parameters for \"UPPER\"", 1},
        {"Brak = 1", "Unknown field \"Brak\"", 1},
        {"Nazwa = 'abc", "Unterminated string", 9},
        {"(Nr = 10", "Missing \")\"", 9},
        {"[Nr = 1", "Missing \"]\"", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        try {
            TFilterExpression::Compile(QString::fromUtf8(c.Text), kExprFields);
            // Without this a text that compiles would pass unnoticed. It doesn't end the test, so
            // the remaining cases still run.
            ADD_FAILURE() << "compiled";
        } catch (const EFilterExpressionError &e) {
            EXPECT_EQ(e.Text(), QString::fromUtf8(c.Message));
            EXPECT_EQ(e.Position(), c.Position);
        }
    }
}

// A text from a shared filters file or a paste may be far larger than anything typed: a list
// of many alternatives still works, nesting beyond any real filter is refused with its
// position, never a crash.
TEST(FilterExpression, LongListsWorkAndDeepNestingIsRefused)
{
    QStringList alternatives;
    // Gives Nr = '100' up to Nr = '300099', so the row's value 10 matches none of them.
    for (int i = 0; i < 300000; ++i)
        alternatives << QStringLiteral("Nr = '%1'").arg(i + 100);
    // A chain of ORs must not count as nesting: it has 300000 parts, while only 256 levels are
    // allowed.
    const auto list = TFilterExpression::Compile(alternatives.join(QStringLiteral(" OR ")), kExprFields);
    EXPECT_FALSE(list->Evaluate(kExprRow));
    QStringList row = kExprRow;
    // Equals the last alternative, 299999 + 100, so the far end of the list has to take part in
    // the result.
    row[1] = QStringLiteral("300099");
    EXPECT_TRUE(list->Evaluate(row));
    // The opposite list: each part demands a different number. Value 10 meets them all, while
    // 300099 fails at the last one.
    const auto all = TFilterExpression::Compile(alternatives.join(QStringLiteral(" AND ")).replace(QStringLiteral("="), QStringLiteral("<>")),
                                                kExprFields);
    EXPECT_TRUE(all->Evaluate(kExprRow));
    EXPECT_FALSE(all->Evaluate(row));

    // Mixed chains keep AND before OR, also around parentheses.
    EXPECT_TRUE(TFilterExpression::Compile(QStringLiteral("(Nr = 1 OR Nr = 10) OR Nr = 2 AND Nr = 3"), kExprFields)
                    ->Evaluate(kExprRow));
    // The parentheses give true, AND Nr = 2 makes that false, and OR Nr = 3 adds nothing.
    EXPECT_FALSE(TFilterExpression::Compile(QStringLiteral("(Nr = 1 OR Nr = 10) AND Nr = 2 OR Nr = 3"), kExprFields)
                     ->Evaluate(kExprRow));

    // 256 levels are taken; one more is refused where it opens.
    const auto nested = [](int aDepth, const QString &aOpen, const QString &aClose) {
        // An empty aClose suits prefix operators such as NOT, which have nothing to close.
        return aOpen.repeated(aDepth) + QStringLiteral("Nr = 10") + aClose.repeated(aDepth);
    };
    EXPECT_TRUE(TFilterExpression::Compile(nested(256, QStringLiteral("("), QStringLiteral(")")), kExprFields)
                    ->Evaluate(kExprRow));
    struct Case {
        QString Text;
        int Position;
    };
    // The expected position is the start of the 257th opener, so it depends on the opener's
    // length: 256 * 4 + 1 = 1025 for "NOT " and 256 * 6 + 1 = 1537 for "UPPER(".
    const Case cases[] = {
        {nested(100000, QStringLiteral("("), QStringLiteral(")")), 257},
        {nested(100000, QStringLiteral("NOT "), QString()), 257 * 4 - 3},
        {QStringLiteral("UPPER(").repeated(100000) + QStringLiteral("Nazwa") + QStringLiteral(")").repeated(100000)
             + QStringLiteral(" = 'x'"),
         257 * 6 - 5},
    };
    for (const Case &c : cases) {
        // Only the start of the text goes into the trace, since the whole would run to hundreds of
        // thousands of characters.
        SCOPED_TRACE(c.Text.left(12).toStdString());
        try {
            TFilterExpression::Compile(c.Text, kExprFields);
            ADD_FAILURE() << "compiled";
        } catch (const EFilterExpressionError &e) {
            EXPECT_EQ(e.Text(), QStringLiteral("Filter expression nested too deeply"));
            EXPECT_EQ(e.Position(), c.Position);
        }
    }
}

// Calls the matcher directly, without compiling an expression. '%' stands for a run of characters
// that may be empty, '_' for exactly one.
TEST(FilterExpression, LikeMatchesWholeValueWithRunsAndSingles)
{
    struct Case {
        const char *Text;
        const char *Pattern;
        bool Expected;
    };
    // "abcabc" against "%bc" needs a second try: the first "bc" leaves "abc" over, so the run must
    // grow until the pattern ends with the value. "żółw" against "ŻÓŁ_" shows that case is ignored
    // beyond ASCII.
    const Case cases[] = {
        {"", "%", true},        {"", "_", false},        {"abc", "a%c", true},   {"abc", "a_c", true},
        {"abbc", "a_c", false}, {"abcabc", "%bc", true}, {"ABC", "a%", true},    {"a%b", "a%b", true},
        {"xyz", "%%%", true},   {"aXbXc", "a%b%c", true}, {"ab", "a%b%c", false}, {"żółw", "ŻÓŁ_", true},
    };
    for (const Case &c : cases) {
        // The std::string comes first because two plain character pointers can't be joined with +.
        SCOPED_TRACE(std::string(c.Text) + " LIKE " + c.Pattern);
        EXPECT_EQ(FilterLikeMatch(QString::fromUtf8(c.Text), QString::fromUtf8(c.Pattern)), c.Expected);
    }
}
