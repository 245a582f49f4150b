#include "CadPropertyCodes.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

constexpr TColorValue Rgb(int r, int g, int b) { return TColorValue(r | g << 8 | b << 16); }

TEST(CadPropertyCodes, PalettesHoldRedInLowestByte)
{
    EXPECT_EQ(AciPalette[1], Rgb(0xFF, 0, 0));
    EXPECT_EQ(AciPalette[5], Rgb(0, 0, 0xFF));
    EXPECT_EQ(AciPalette[7], Rgb(0, 0, 0)); // the system's own palette: 7 is black
    EXPECT_EQ(AciPalette[250], Rgb(0x5D, 0x5D, 0x5D));
    EXPECT_EQ(AciPalette[255], Rgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(UstnPalette[0], Rgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(UstnPalette[3], Rgb(0xFF, 0, 0));
    EXPECT_EQ(UstnPalette[15], Rgb(0, 0xF0, 0xF0));
    EXPECT_EQ(UstnPalette[255], Rgb(0x1C, 0x00, 0x64));
    EXPECT_EQ(SwapRedBlue(Rgb(0x12, 0x34, 0x56)), Rgb(0x56, 0x34, 0x12));
}

TEST(CadPropertyCodes, NearestPaletteColourPrefersLowestIndexAmongEquals)
{
    int index = -1;
    EXPECT_EQ(NearestPaletteColor(Rgb(255, 255, 255), AciPalette, index), Rgb(255, 255, 255));
    EXPECT_EQ(index, 255);
    NearestPaletteColor(Rgb(0, 0, 0), AciPalette, index);
    EXPECT_EQ(index, 0); // 0 and 7 are both black
    NearestPaletteColor(Rgb(0xA2, 0xA2, 0xA2), AciPalette, index);
    EXPECT_EQ(index, 8); // 8 and 251 are equal
    NearestPaletteColor(Rgb(0xEE, 0, 0), AciPalette, index);
    EXPECT_EQ(index, 12); // ED0000, distance 1
}

TEST(CadPropertyCodes, MicroStationColoursConvertBothWays)
{
    struct Case { int ustn, aci; };
    // The fixed rows of the table, both ways.
    const Case fixed[] = {{-2, 0}, {-1, 256}, {0, 7}, {1, 5}, {2, 3}, {3, 1}, {4, 2}, {5, 6},
                          {6, 30}, {7, 36}, {8, 31}, {9, 142}, {10, 240}, {11, 70}, {12, 130},
                          {13, 190}, {14, 9}};
    for (const Case &c : fixed) {
        EXPECT_EQ(UstnColorToAci(c.ustn), c.aci) << c.ustn;
        EXPECT_EQ(AciToUstnColor(c.aci), c.ustn) << c.aci;
    }
    EXPECT_EQ(UstnColorToAci(15), 132); // 00F0F0 is nearest to 00EDED
    EXPECT_EQ(UstnColorToAci(300), 7);
    EXPECT_EQ(AciToUstnColor(4), 7);    // 00FFFF is MicroStation's 7
    EXPECT_EQ(AciToUstnColor(-1), -1);
    EXPECT_EQ(AciToUstnColor(300), 0);
    // Outside the tables' domain nothing indexes a palette out of range.
    EXPECT_EQ(UstnColorToAci(-50), 7);
    EXPECT_EQ(AciToUstnColor(-50), 0);
}

TEST(CadPropertyCodes, WeightsConvertBothWays)
{
    const int toLw[][2] = {{-1, -1}, {0, 15}, {1, 18}, {2, 25}, {3, 35}, {4, 50}, {5, 70}, {6, 100},
                           {7, 120}, {8, 140}, {9, 158}, {11, 158}, {13, 158}, {14, 200}, {15, 211},
                           {-5, 211}, {99, 211}};
    for (const auto &c : toLw)
        EXPECT_EQ(UstnWeightToLineWeight(c[0]), c[1]) << c[0];
    const int toUstn[][2] = {{18, 1}, {20, 1}, {25, 2}, {30, 2}, {35, 3}, {40, 3}, {50, 4}, {53, 4},
                             {60, 4}, {70, 5}, {80, 5}, {90, 6}, {100, 6}, {106, 6}, {120, 7},
                             {140, 8}, {158, 9}, {200, 14}, {211, 15}, {-1, -1}, {15, 0}, {13, 0}};
    for (const auto &c : toUstn)
        EXPECT_EQ(LineWeightToUstnWeight(c[0]), c[1]) << c[0];
    EXPECT_EQ(LineWeightToUstnWeight(UstnWeightToLineWeight(0)), 0);
}

TEST(CadPropertyCodes, JustificationsConvert)
{
    const int fromUstn[][2] = {{0, 6}, {3, 6}, {1, 9}, {4, 9}, {6, 7}, {7, 10}, {8, 1}, {9, 8},
                               {12, 8}, {10, 11}, {13, 11}, {11, 2}, {14, 2}, {16, 12}, {20, 13},
                               {24, 14}, {2, 0}, {5, 0}, {99, 0}};
    for (const auto &c : fromUstn)
        EXPECT_EQ(UstnToTextJustification(c[0]), c[1]) << c[0];
    const int toUstn[][2] = {{0, 2}, {1, 8}, {2, 14}, {7, 6}, {8, 12}, {9, 1}, {10, 7}, {11, 13},
                             {12, 16}, {13, 20}, {14, 24}, {6, 0}, {3, 0}, {4, 0}, {5, 0}};
    for (const auto &c : toUstn)
        EXPECT_EQ(TextJustificationToUstn(c[0]), c[1]) << c[0];

    struct Code { const char *text; int alignment; };
    const Code codes[] = {{"LD", 12}, {"LB", 12}, {"16", 12}, {"LS", 9}, {"LC", 9}, {"1", 9},
                          {"LG", 6}, {"LT", 6}, {"0", 6}, {"SD", 13}, {"CB", 13}, {"20", 13},
                          {"SS", 10}, {"CC", 10}, {"7", 10}, {"SG", 7}, {"CT", 7}, {"6", 7},
                          {"PD", 14}, {"RB", 14}, {"24", 14}, {"PS", 11}, {"RC", 11}, {"13", 11},
                          {"PG", 8}, {"RT", 8}, {"12", 8}, {"L", 0}, {"2", 0}, {"C", 1}, {"S", 1},
                          {"8", 1}, {"R", 2}, {"P", 2}, {"14", 2}, {"lb", 255}, {"", 255}, {"LX", 255}};
    for (const Code &c : codes)
        EXPECT_EQ(JustificationCodeToTextJustification(QString::fromLatin1(c.text)), c.alignment) << c.text;

    // Every code text written reads back as the same alignment, except 12 and the
    // alignments without a code of their own, which are written as "LB".
    for (int a : {0, 1, 2, 6, 7, 8, 9, 10, 11, 13, 14})
        EXPECT_EQ(JustificationCodeToTextJustification(TextJustificationToCode(a)), a) << a;
    EXPECT_EQ(TextJustificationToCode(12), QStringLiteral("LB"));
    EXPECT_EQ(TextJustificationToCode(3), QStringLiteral("LB"));
}

TEST(CadPropertyCodes, BitmapColourTableTakesTheColour)
{
    QImage mono(4, 4, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    ASSERT_TRUE(SetBitmapColorTable(mono, Rgb(10, 20, 30)));
    for (QRgb c : mono.colorTable())
        EXPECT_EQ(c, qRgb(10, 20, 30));
    QImage rgb(4, 4, QImage::Format_RGB32);
    EXPECT_FALSE(SetBitmapColorTable(rgb, Rgb(1, 2, 3)));
}

} // namespace
