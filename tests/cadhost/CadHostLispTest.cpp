// The LISP reader of the CAD host and the trace's text forms.
#include "CadHostLisp.h"
#include "CadHostTrace.h"
#include "TestSupport.h"

#include <QVariant>

#include <gtest/gtest.h>

// Feeds program text to the LISP reader and compares the forms it returns, the values of strings
// and the positions at which it gives up. The trace checks then pin the exact text written for a
// value and for a call. Apart from a corpus of sample programs read from disk, inputs stand in
// small tables beside their expected results. No CAD host is created.
TEST(CadHostLisp, ReadsFormsIgnoringBlanksCaseAndComments)
{
    // The comment holds an opening parenthesis that has no partner. Were it counted, the DEFUN
    // would not close and the read would fail instead of giving three forms.
    const TLispReadResult read = ReadLispForms(QStringLiteral(
        "  ( DeFun c:Mark ( / f ) ; a comment (with a parenthesis\r\n"
        "     (SetQ f (open \"C:\\\\tmp\\\\a \\\"b\\\".txt\" \"a\")) ) \n"
        "'(1 -2.5 x)(princ)"));
    ASSERT_TRUE(read.Ok()) << read.Error.toStdString();
    ASSERT_EQ(read.Forms.size(), 3u);
    const TLispValue &defun = read.Forms.at(0);
    EXPECT_EQ(defun.Head(), QStringLiteral("DEFUN"));
    ASSERT_EQ(defun.Items.size(), 4u);
    EXPECT_TRUE(defun.Items.at(1).IsSymbol("C:MARK"));
    EXPECT_TRUE(defun.Items.at(2).IsList());
    const TLispValue &open = defun.Items.at(3).Items.at(2);
    EXPECT_EQ(open.Head(), QStringLiteral("OPEN"));
    EXPECT_TRUE(open.Items.at(1).IsString());
    EXPECT_EQ(open.Items.at(1).Text, QStringLiteral("C:\\tmp\\a \"b\".txt"));
    // A quoted form is (QUOTE form); numbers keep their text.
    const TLispValue &quoted = read.Forms.at(1);
    EXPECT_EQ(quoted.Head(), QStringLiteral("QUOTE"));
    ASSERT_EQ(quoted.Items.at(1).Items.size(), 3u);
    EXPECT_EQ(quoted.Items.at(1).Items.at(1).Kind, TLispValue::TKind::Number);
    EXPECT_EQ(quoted.Items.at(1).Items.at(1).Text, QStringLiteral("-2.5"));
    EXPECT_EQ(read.Forms.at(2).ToText(), QStringLiteral("(PRINC)"));
}

TEST(CadHostLisp, StringEscapesAreTheLinksOnes)
{
    struct Case {
        const char *Literal;
        QString Text;
    };
    // \033 takes three octal digits and \1 just one, since z is no digit; both leave the next
    // letter alone. The semicolon in the last case stands inside quotes and starts no comment.
    const Case cases[] = {
        {"\"a\\\\b\"", QStringLiteral("a\\b")},
        {"\"q\\\"q\"", QStringLiteral("q\"q")},
        {"\"\\r\\n\\t\"", QStringLiteral("\r\n\t")},
        {"\"\\e[\"", QString(QChar(0x1B)) + QLatin1Char('[')},
        {"\"\\033x\"", QString(QChar(0x1B)) + QLatin1Char('x')},
        {"\"\\1z\"", QString(QChar(1)) + QLatin1Char('z')},
        {"\"ą;ł\"", QStringLiteral("ą;ł")},
    };
    for (const Case &c : cases) {
        const TLispReadResult read = ReadLispForms(QString::fromUtf8(c.Literal));
        ASSERT_TRUE(read.Ok()) << c.Literal;
        ASSERT_EQ(read.Forms.size(), 1u) << c.Literal;
        EXPECT_EQ(read.Forms.front().Text, c.Text) << c.Literal;
    }
}

TEST(CadHostLisp, BrokenProgramsAreErrorsWithAPosition)
{
    struct Case {
        QString Program;
        qsizetype At;
    };
    // An unclosed form is reported at its opening character: the outer parenthesis at 0, the quote
    // at 7. A surplus parenthesis is reported at itself, here also 7. The last program is
    // balanced, so its depth alone is refused, at the 202nd opening parenthesis, index 201.
    const Case cases[] = {
        {QStringLiteral("(setq a (open \"x\" \"a\")"), 0},
        {QStringLiteral("(princ \"unclosed)"), 7},
        {QStringLiteral("(princ))"), 7},
        {QString(300, QLatin1Char('(')) + QString(300, QLatin1Char(')')), 201},
    };
    for (const Case &c : cases) {
        const TLispReadResult read = ReadLispForms(c.Program);
        EXPECT_FALSE(read.Ok()) << c.Program.left(40).toStdString();
        EXPECT_EQ(read.ErrorAt, c.At) << c.Program.left(40).toStdString();
        // No partial result: (princ)) holds a whole form before the surplus parenthesis, and even
        // that is dropped.
        EXPECT_TRUE(read.Forms.empty());
    }
}

TEST(CadHostLisp, ExpressionEndRespectsStringsAndComments)
{
    const QString text = QStringLiteral("(a \")\" ; )\n (b)) (c");
    // The result is one past the closing parenthesis, which stands at 15, so 16. The ones in the
    // string at 4 and in the comment at 9 do not count.
    EXPECT_EQ(LispExpressionEnd(text, 0), text.indexOf(QStringLiteral(") (c")) + 1);
    // The last opening parenthesis, at 17, has no partner, which gives -1.
    EXPECT_EQ(LispExpressionEnd(text, text.lastIndexOf(QLatin1Char('('))), -1);
}

TEST(CadHostTrace, ValuesAndCallsAreWrittenInTheSharedForm)
{
    struct Case {
        QVariant Value;
        QString Text;
    };
    // Control characters with a short escape get it; 0x03 and 0x7F have none and become \x with
    // two hex digits. Letters outside ASCII stay as they are.
    const Case cases[] = {
        {QStringLiteral("^C^C_LINE\r"), QStringLiteral("\"^C^C_LINE\\r\"")},
        {QStringLiteral("a\\b\"c\"\n\t"), QStringLiteral("\"a\\\\b\\\"c\\\"\\n\\t\"")},
        {QString(QChar(0x1B)) + QString(QChar(0x03)) + QString(QChar(0x7F)), QStringLiteral("\"\\e\\x03\\x7F\"")},
        {QStringLiteral("Łódź"), QStringLiteral("\"Łódź\"")},
        {42, QStringLiteral("42")},
        {qulonglong(7), QStringLiteral("7")},
        {true, QStringLiteral("True")},
        {false, QStringLiteral("False")},
        {2.5, QStringLiteral("2.5")},
        {QVariant(), QStringLiteral("Empty")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CadHostTraceValue(c.Value), c.Text) << c.Text.toStdString();
    EXPECT_EQ(CadHostTraceCall(QStringLiteral("InputQueue"), QStringLiteral("SendCommand"),
                               {QStringLiteral("place line"), false}, false),
              QStringLiteral("InputQueue.SendCommand(\"place line\", False)"));
    EXPECT_EQ(CadHostTraceCall(QStringLiteral("Document"), QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")}, true),
              QStringLiteral("Document.GetVariable(\"CMDACTIVE\") !failed"));
    EXPECT_EQ(CadHostTraceCall(QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM]"), QStringLiteral("Execute"),
                               {QStringLiteral("_CMDACTIVE\r")}, false),
              QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"_CMDACTIVE\\r\")"));
}

TEST(CadHostLisp, FuzzCorpusReadsOrReportsWhereItStopped)
{
    const auto seeds = testsupport::ReadCorpus(QStringLiteral("cadhost/lisp-corpus"));
    // Without this floor an empty corpus would pass with the loop body not run once.
    ASSERT_GE(seeds.size(), 6u);
    for (const auto &seed : seeds) {
        SCOPED_TRACE(seed.Name.toStdString());
        const QString text = QString::fromUtf8(seed.Data);
        const TLispReadResult read = ReadLispForms(text);
        EXPECT_EQ(read.Ok(), seed.Name.startsWith(QLatin1String("good_")));
        if (read.Ok()) {
            EXPECT_FALSE(read.Forms.empty());
        } else {
            EXPECT_GE(read.ErrorAt, 0);
            // Strictly inside the decoded text, whose length is not that of the file's bytes. An
            // empty seed could therefore not satisfy this branch.
            EXPECT_LT(read.ErrorAt, text.size());
        }
    }
}
