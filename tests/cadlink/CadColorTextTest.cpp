#include "CadColorText.h"
#include "CadLinkTestSupport.h"
#include "CadPropertyCodes.h"
#include "Corvane.h"

using namespace cadlinktest;

TEST_F(CadLinkTest, ColourTextGivesTheColourNumberOfThePlatform)
{
    struct TCase {
        const char *Spec;
        int Ustn;   // on MicroStation
        int Acad;   // on the AutoCAD family and the built-in editor
    };
    const TCase cases[] = {
        {"ustn3;acad1", 3, 1},
        {"ACAD2 USTN4", 4, 2},
        {"acad2", AciToUstnColor(2), 2},
        {"5", 5, UstnColorToAci(5)},
        {"7 9", 7, UstnColorToAci(7)},
        {"ustnx", 0, UstnColorToAci(0)},
        // The number as a field of its own after its word, as the object catalogues write it.
        {"acad 6 ustn 5", 5, 6},
        {"USTN 3; ACAD 1", 3, 1},
        {"acad ustn 4", 4, UstnColorToAci(4)},
        {"", AciToUstnColor(0), UstnColorToAci(0)},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Spec);
        CadPlatform = cadUstn;
        EXPECT_EQ(CadColorFromSpec(QString::fromLatin1(c.Spec)), c.Ustn);
        for (int platform : {cadAcad, cadIcad, cadRvxCad}) {
            CadPlatform = platform;
            EXPECT_EQ(CadColorFromSpec(QString::fromLatin1(c.Spec)), c.Acad) << platform;
        }
    }

    // An RGB part takes the nearest colour of each family's palette.
    int color = -1, r = 0, g = 0, b = 0;
    CadPlatform = cadAcad;
    ParseCadColorSpec(QStringLiteral("rgb:255,0,0"), color, r, g, b);
    EXPECT_EQ(color, 1);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    CadPlatform = cadUstn;
    ParseCadColorSpec(QStringLiteral("rgb:255,0,0"), color, r, g, b);
    EXPECT_EQ(UstnPalette[size_t(color)], 0x0000FFu);

    // A platform without colour numbers leaves the colour as it was.
    CadPlatform = cadTurboCad;
    color = 42;
    ParseCadColorSpec(QStringLiteral("ustn3"), color, r, g, b);
    EXPECT_EQ(color, 42);
}
