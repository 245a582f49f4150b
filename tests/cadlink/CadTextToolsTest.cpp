// The text tools' EXBLK program against its hand-written golden, its escaping of the title and
// translated texts, and what each tool does on platforms that do not offer it.
#include "CadTextTools.h"

#include "CadLinkTestSupport.h"
#include "Lang.h"
#include "TestSupport.h"

using namespace cadlinktest;

namespace {

QStringList TextToolsGoldenLines(const QString &aName)
{
    QString text = QString::fromUtf8(testsupport::ReadFileBytes(testsupport::DataPath(QStringLiteral("cadlink/") + aName)));
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class CadTextToolsTest : public CadLinkTest
{
};

} // namespace

TEST_F(CadTextToolsTest, ExblkProgramIsTheGolden)
{
    const QString program = ExplodeBlockAttributesLispProgram(QString());
    EXPECT_FALSE(program.contains(QLatin1Char('\n'))) << "lines are separated by CR only";
    EXPECT_EQ(program.split(QLatin1Char('\r')), TextToolsGoldenLines(QStringLiteral("exblk_default.lsp")));
}

// A title (and so any translated text) with a double quote or backslash stays inside its string;
// one that no LISP string can hold stops the program.
TEST_F(CadTextToolsTest, ExblkTitleIsEscaped)
{
    const QString program = ExplodeBlockAttributesLispProgram(QStringLiteral("Bloki \"A\" \\ B"));
    EXPECT_TRUE(program.contains(
        QStringLiteral("(setq ans (getkword \"\\nBloki \\\"A\\\" \\\\ B: Wszystkie/[Zaznaczone]: \"))")))
        << program.toStdString();
    EXPECT_TRUE(ExplodeBlockAttributesLispProgram(QStringLiteral("A") + QChar(0) + QStringLiteral("B")).isEmpty());
}

// The tools on platforms (or channels) that do not offer them: -100 and no call to the CAD
// program; a block reference is never touched where no attribute can take a text.
TEST_F(CadTextToolsTest, PlatformsWithoutTheTools)
{
    struct TCase {
        int Platform;
        bool Ole;
        int Mask, Show, Hide;
    };
    const TCase cases[] = {
        {cadUstn, false, -100, -100, -100},    {cadUstn7, true, -100, -100, -100},
        {cadAcadR14, true, -100, -100, -100},  {cadAcad, false, -100, 0, 0},
        {cadTurboCad, true, -100, -100, -100}, {cadDesignCad, true, -100, -100, -100},
        {cadCorelDraw, true, -100, -100, -100}, {cadUstn, true, 0, -100, -100},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform << " ole " << c.Ole);
        InitCorvaneUnit();
        CadPlatform = c.Platform;
        CadUseOle = c.Ole;
        CadInteractive = false;
        EXPECT_EQ(SetMTextBackgroundMask(true), c.Mask);
        EXPECT_EQ(ShowAllCadEntities(), c.Show);
        EXPECT_EQ(HideSelectedCadEntities(), c.Hide);

        QStringList calls;
        auto block = std::make_shared<TAutomationObject>();
        block->Getter(QStringLiteral("HasAttributes"), [&calls] {
            calls << QStringLiteral("HasAttributes");
            return QVariant(true);
        });
        QVariant text = OleVariant(std::make_shared<TAutomationObject>());
        const QVariant before = text;
        EXPECT_FALSE(AttachTextToBlockAttribute(QStringLiteral("NR"), false, OleVariant(block), text));
        if (c.Platform != cadAcad) {
            EXPECT_TRUE(calls.isEmpty());
        }
        EXPECT_EQ(OleObject(text), OleObject(before));
        EXPECT_FALSE(CadConnected);
    }
}
