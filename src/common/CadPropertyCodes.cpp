/*
 * Translates colour indexes, line weights and text alignments between the AutoCAD/DXF and
 * MicroStation numberings, and recolours indexed images. The functions keep no state between
 * calls; the two constant palettes are the data they share. Colour conversion first handles
 * special codes and fixed pairs, then looks the index up in its own palette and searches the other
 * palette for the nearest entry. Weights and alignments go through plain lookup tables with a
 * fallback value. Several source values share one target, so converting there and back need not
 * return the starting value.
 */
#include "CadPropertyCodes.h"

#include <QImage>

// Written as 0xBBGGRR: red is the lowest byte.
const TColorPalette AciPalette = {
    0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0x000000,
    0xA2A2A2, 0xEFEFEF, 0x0000FF, 0xBFBFFF, 0x0000ED, 0xA1A1ED, 0x0000D8, 0x8282D8,
    0x0000C1, 0x6262C1, 0x0000A4, 0x5252A4, 0x003FFF, 0xBFCFFF, 0x003BED, 0xA1B4ED,
    0x0036D8, 0x8297D8, 0x0030C1, 0x6279C1, 0x0029A4, 0x5266A4, 0x007FFF, 0xBFDFFF,
    0x0076ED, 0xA1C7ED, 0x006CD8, 0x82ADD8, 0x0060C1, 0x6291C1, 0x0052A4, 0x527BA4,
    0x00BFFF, 0xBFEFFF, 0x00B1ED, 0xA1DAED, 0x00A2D8, 0x82C3D8, 0x0090C1, 0x62A9C1,
    0x007BA4, 0x528FA4, 0x00FFFF, 0xBFFFFF, 0x00EDED, 0xA1EDED, 0x00D8D8, 0x82D8D8,
    0x00C1C1, 0x62C1C1, 0x00A4A4, 0x52A4A4, 0x00FFBF, 0xBFFFEF, 0x00EDB1, 0xA1EDDA,
    0x00D8A2, 0x82D8C3, 0x00C190, 0x62C1A9, 0x00A47B, 0x52A48F, 0x00FF7F, 0xBFFFDF,
    0x00ED76, 0xA1EDC7, 0x00D86C, 0x82D8AD, 0x00C160, 0x62C191, 0x00A452, 0x52A47B,
    0x00FF3F, 0xBFFFCF, 0x00ED3B, 0xA1EDB4, 0x00D836, 0x82D897, 0x00C130, 0x62C179,
    0x00A429, 0x52A466, 0x00FF00, 0xBFFFBF, 0x00ED00, 0xA1EDA1, 0x00D800, 0x82D882,
    0x00C100, 0x62C162, 0x00A400, 0x52A452, 0x3FFF00, 0xCFFFBF, 0x3BED00, 0xB4EDA1,
    0x36D800, 0x97D882, 0x30C100, 0x79C162, 0x29A400, 0x66A452, 0x7FFF00, 0xDFFFBF,
    0x76ED00, 0xC7EDA1, 0x6CD800, 0xADD882, 0x60C100, 0x91C162, 0x52A400, 0x7BA452,
    0xBFFF00, 0xEFFFBF, 0xB1ED00, 0xDAEDA1, 0xA2D800, 0xC3D882, 0x90C100, 0xA9C162,
    0x7BA400, 0x8FA452, 0xFFFF00, 0xFFFFBF, 0xEDED00, 0xEDEDA1, 0xD8D800, 0xD8D882,
    0xC1C100, 0xC1C162, 0xA4A400, 0xA4A452, 0xFFBF00, 0xFFEFBF, 0xEDB100, 0xEDDAA1,
    0xD8A200, 0xD8C382, 0xC19000, 0xC1A962, 0xA47B00, 0xA48F52, 0xFF7F00, 0xFFDFBF,
    0xED7600, 0xEDC7A1, 0xD86C00, 0xD8AD82, 0xC16000, 0xC19162, 0xA45200, 0xA47B52,
    0xFF3F00, 0xFFCFBF, 0xED3B00, 0xEDB4A1, 0xD83600, 0xD89782, 0xC13000, 0xC17962,
    0xA42900, 0xA46652, 0xFF0000, 0xFFBFBF, 0xED0000, 0xEDA1A1, 0xD80000, 0xD88282,
    0xC10000, 0xC16262, 0xA40000, 0xA45252, 0xFF003F, 0xFFBFCF, 0xED003B, 0xEDA1B4,
    0xD80036, 0xD88297, 0xC10030, 0xC16279, 0xA40029, 0xA45266, 0xFF007F, 0xFFBFDF,
    0xED0076, 0xEDA1C7, 0xD8006C, 0xD882AD, 0xC10060, 0xC16291, 0xA40052, 0xA4527B,
    0xFF00BF, 0xFFBFEF, 0xED00B1, 0xEDA1DA, 0xD800A2, 0xD882C3, 0xC10090, 0xC162A9,
    0xA4007B, 0xA4528F, 0xFF00FF, 0xFFBFFF, 0xED00ED, 0xEDA1ED, 0xD800D8, 0xD882D8,
    0xC100C1, 0xC162C1, 0xA400A4, 0xA452A4, 0xBF00FF, 0xEFBFFF, 0xB100ED, 0xDAA1ED,
    0xA200D8, 0xC382D8, 0x9000C1, 0xA962C1, 0x7B00A4, 0x8F52A4, 0x7F00FF, 0xDFBFFF,
    0x7600ED, 0xC7A1ED, 0x6C00D8, 0xAD82D8, 0x6000C1, 0x9162C1, 0x5200A4, 0x7B52A4,
    0x3F00FF, 0xCFBFFF, 0x3B00ED, 0xB4A1ED, 0x3600D8, 0x9782D8, 0x3000C1, 0x7962C1,
    0x2900A4, 0x6652A4, 0x5D5D5D, 0xA2A2A2, 0xD2D2D2, 0xEFEFEF, 0xFCFCFC, 0xFFFFFF,
};

// Uses the same byte order as AciPalette, so entries of the two can be compared directly. Many
// colours repeat: 0xF0F000 stands at 15 and again at 23, and a nearest-colour search reports 15.
// The position of an entry is its colour index, so entries must not be sorted or merged.
const TColorPalette UstnPalette = {
    0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0x007FFF, 0xFFFF00,
    0x404040, 0xC0C0C0, 0x6000FE, 0x00E0A0, 0xA0FE00, 0xA00080, 0xB0B0B0, 0xF0F000,
    0xF0F0F0, 0xF00000, 0x00F000, 0x0000F0, 0x00F0F0, 0xF000F0, 0x007AF0, 0xF0F000,
    0xF0F0F0, 0xF00000, 0x00F000, 0x0000F0, 0x00F0F0, 0xF000F0, 0x007AF0, 0xE1E100,
    0xE1E1E1, 0xE10000, 0x00E100, 0x0000E1, 0x00E1E1, 0xE100E1, 0x0075E1, 0xE1E100,
    0xE1E1E1, 0xE10000, 0x00E100, 0x0000E1, 0x00E1E1, 0xE100E1, 0x0075E1, 0xD2D200,
    0xD2D2D2, 0xD20000, 0x00D200, 0x0000D2, 0x00D2D2, 0xD200D2, 0x0070D2, 0xD2D200,
    0xD2D2D2, 0xD20000, 0x00D200, 0x0000D2, 0x00D2D2, 0xD200D2, 0x0070D2, 0xC3C300,
    0xC3C3C3, 0xC30000, 0x00C300, 0x0000C3, 0x00C3C3, 0xC300C3, 0x006BC3, 0xC3C300,
    0xC3C3C3, 0xC30000, 0x00C300, 0x0000C3, 0x00C3C3, 0xC300C3, 0x006BC3, 0xB4B400,
    0xB4B4B4, 0xB40000, 0x00B400, 0x0000B4, 0x00B4B4, 0xB400B4, 0x0066B4, 0xB4B400,
    0xB4B4B4, 0xB40000, 0x00B400, 0x0000B4, 0x00B4B4, 0xB400B4, 0x0066B4, 0xA5A500,
    0xA5A5A5, 0xA50000, 0x00A500, 0x0000A5, 0x00A5A5, 0xA500A5, 0x0061A5, 0xA5A500,
    0xA5A5A5, 0xA50000, 0x00A500, 0x0000A5, 0x00A5A5, 0xA500A5, 0x0061A5, 0x969600,
    0x969696, 0x960000, 0x009600, 0x000096, 0x009696, 0x960096, 0x005C96, 0x969600,
    0x969696, 0x960000, 0x009600, 0x000096, 0x009696, 0x960096, 0x005C96, 0x878700,
    0x878787, 0x870000, 0x008700, 0x000087, 0x008787, 0x870087, 0x005787, 0x878700,
    0x878787, 0x870000, 0x008700, 0x000087, 0x008787, 0x870087, 0x005787, 0x787800,
    0x787878, 0x780000, 0x007800, 0x000078, 0x007878, 0x780078, 0x005278, 0x787800,
    0x787878, 0x780000, 0x007800, 0x000078, 0x007878, 0x780078, 0x005278, 0x696900,
    0x696969, 0x690000, 0x006900, 0x000069, 0x006969, 0x690069, 0x004D69, 0x696900,
    0x696969, 0x690000, 0x006900, 0x000069, 0x006969, 0x690069, 0x004D69, 0x5A5A00,
    0x5A5A5A, 0x5A0000, 0x005A00, 0x00005A, 0x005A5A, 0x5A005A, 0x00485A, 0x5A5A00,
    0x5A5A5A, 0x5A0000, 0x005A00, 0x00005A, 0x005A5A, 0x5A005A, 0x00485A, 0x4B4B00,
    0x4B4B4B, 0x4B0000, 0x004B00, 0x00004B, 0x004B4B, 0x4B004B, 0x00434B, 0x4B4B00,
    0x4B4B4B, 0x4B0000, 0x004B00, 0x00004B, 0x004B4B, 0x4B004B, 0x00434B, 0x3C3C00,
    0x3C3C3C, 0x3C0000, 0x003C00, 0x00003C, 0x003C3C, 0x3C003C, 0x003E3C, 0x3C3C00,
    0x3C3C3C, 0x3C0000, 0x003C00, 0x00003C, 0x003C3C, 0x3C003C, 0x003E3C, 0x2D2D00,
    0x2D2D2D, 0x2D0000, 0x002D00, 0x00002D, 0x002D2D, 0x2D002D, 0x00392D, 0x2D2D00,
    0x2D2D2D, 0x2D0000, 0x002D00, 0x00002D, 0x002D2D, 0x2D002D, 0x00392D, 0x1E1E00,
    0x1E1E1E, 0x1E0000, 0x001E00, 0x00001E, 0x001E1E, 0x1E001E, 0x00341E, 0x1E1E00,
    0x1E1E1E, 0x1E0000, 0x001E00, 0x00001E, 0x001E1E, 0x1E001E, 0xC0C0C0, 0x64001C,
};

TColorValue SwapRedBlue(TColorValue aColor)
{
    // The first mask keeps green and the top byte in place; the two shifts exchange the outer
    // colour bytes. For example 0xAA112233 becomes 0xAA332211, and a second call restores it.
    return (aColor & 0xFF00FF00u) | ((aColor & 0xFFu) << 16) | ((aColor >> 16) & 0xFFu);
}

// Compares against the whole palette, channel by channel; bits above the lower 24 are ignored.
TColorValue NearestPaletteColor(TColorValue aColor, const TColorPalette &aPalette, int &aIndex)
{
    const int r = int(aColor & 0xFF), g = int((aColor >> 8) & 0xFF), b = int((aColor >> 16) & 0xFF);
    // The largest real distance is 3 * 255 * 255 = 195075, so entry 0 always replaces this start
    // value and aIndex ends on an entry that was really compared.
    int best = 16777216; // above any possible distance
    aIndex = 0;
    for (int i = 0; i < int(aPalette.size()); ++i) {
        const TColorValue c = aPalette[i];
        const int dr = r - int(c & 0xFF), dg = g - int((c >> 8) & 0xFF), db = b - int((c >> 16) & 0xFF);
        const int d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the first of equal entries. Black stands at both 0 and 7 in
        // AciPalette, so searching for 0x000000 there gives 0.
        if (d < best) {
            best = d;
            aIndex = i;
        }
    }
    return aPalette[aIndex];
}

bool SetBitmapColorTable(QImage &aBitmap, TColorValue aColor)
{
    // Formats of 8 bits or fewer can also lack a colour table, as 8-bit greyscale does, hence the
    // separate count test. The image is left unchanged on this path.
    if (aBitmap.isNull() || aBitmap.depth() > 8 || aBitmap.colorCount() == 0)
        return false;
    // QRgb holds red in the third byte, unlike TColorValue, so the channels are unpacked and
    // repacked: 0x0000FF becomes 0xFFFF0000. qRgb sets alpha to 255, so entries that were
    // transparent become opaque.
    const QRgb rgb = qRgb(int(aColor & 0xFF), int((aColor >> 8) & 0xFF), int((aColor >> 16) & 0xFF));
    // Every entry takes the colour, so that the whole raster shows in the user's colour.
    QList<QRgb> table(aBitmap.colorCount(), rgb);
    // The new table has as many entries as the old one, so the pixel indexes stay valid and the
    // pixel data need not change.
    aBitmap.setColorTable(table);
    // setColorTable returns nothing, so reading the table back is how success is determined.
    return aBitmap.colorTable() == table;
}

int UstnColorToAci(int aUstnColor)
{
    // Indexed by MicroStation colour 0..14. These pairs take precedence over the search: colour 0
    // is white in UstnPalette and the search would give ACI 255, but the table gives 7.
    // AciToUstnColor holds the same pairs in reverse, so change both together.
    static constexpr int kFixed[15] = {7, 5, 3, 1, 2, 6, 30, 36, 31, 142, 240, 70, 130, 190, 9};
    // The negative codes have to be handled before the table lookup below, whose test has no lower
    // bound. In DXF, 0 means ByBlock and 256 ByLayer.
    if (aUstnColor == -2)
        return 0;
    if (aUstnColor == -1)
        return 256;
    if (aUstnColor < -2 || aUstnColor > 255)
        return 7;
    if (aUstnColor < 15)
        return kFixed[aUstnColor];
    // Reached for 15..255. Colour 15, 0xF0F000, is nearest to 0xEDED00 and so gives ACI 132.
    int index = 0;
    NearestPaletteColor(UstnPalette[aUstnColor], AciPalette, index);
    return index;
}

int AciToUstnColor(int aAci)
{
    // Reverses the fixed pairs of UstnColorToAci, and also accepts -2 and -1, which pass through
    // unchanged.
    switch (aAci) {
    case 0: case -2: return -2;
    case 256: case -1: return -1;
    case 1: return 3;
    case 2: return 4;
    case 3: return 2;
    case 5: return 1;
    case 6: return 5;
    case 7: return 0;
    case 9: return 14;
    case 30: return 6;
    case 31: return 8;
    case 36: return 7;
    case 70: return 11;
    case 130: return 12;
    case 142: return 9;
    case 190: return 13;
    case 240: return 10;
    default: break;
    }
    // The switch has already returned for -2, -1, 0 and 256, so whatever passes this test is a
    // valid index into AciPalette.
    if (aAci < -2 || aAci > 256)
        return 0;
    // ACI 4, 0xFFFF00, matches MicroStation colour 7 exactly; converting that back gives 36, not
    // 4.
    int index = 0;
    NearestPaletteColor(AciPalette[aAci], UstnPalette, index);
    return index;
}

int UstnWeightToLineWeight(int aUstnWeight)
{
    // DXF line weights are hundredths of a millimetre, so 25 is 0.25 mm. Weights 9 to 13 all give
    // 158, which LineWeightToUstnWeight turns back into 9.
    static constexpr int kWeights[15] = {15, 18, 25, 35, 50, 70, 100, 120, 140, 158, 158, 158, 158, 158, 200};
    if (aUstnWeight == -1)
        return -1;
    if (aUstnWeight >= 0 && aUstnWeight <= 14)
        return kWeights[aUstnWeight];
    // Takes weight 15 and everything else outside -1..14, including values below -1.
    return 211;
}

int LineWeightToUstnWeight(int aLineWeight)
{
    // Weights between the main steps join a neighbour: 30 goes down to the step of 25, while 90
    // goes up to that of 100. The match is exact, so a number not listed gives 0, as 15 does.
    switch (aLineWeight) {
    case 18: case 20: return 1;
    case 25: case 30: return 2;
    case 35: case 40: return 3;
    case 50: case 53: case 60: return 4;
    case 70: case 80: return 5;
    case 90: case 100: case 106: return 6;
    case 120: return 7;
    case 140: return 8;
    case 158: return 9;
    case 200: return 14;
    case 211: return 15;
    case -1: return -1;
    default: return 0;
    }
}

int UstnToTextJustification(int aUstnJustification)
{
    // The results use the alignment numbers of the table in JustificationCodeToTextJustification.
    // Pairs such as 0 and 3 merge into one alignment, and unlisted codes, 2 among them, give 0.
    switch (aUstnJustification) {
    case 0: case 3: return 6;
    case 1: case 4: return 9;
    case 6: return 7;
    case 7: return 10;
    case 8: return 1;
    case 9: case 12: return 8;
    case 10: case 13: return 11;
    case 11: case 14: return 2;
    case 16: return 12;
    case 20: return 13;
    case 24: return 14;
    default: return 0;
    }
}

int TextJustificationToUstn(int aJustification)
{
    // Alignment 6 has no case because its code, 0, is also the fallback. Where several codes share
    // an alignment one is chosen: 3 becomes 6 and comes back as 0.
    switch (aJustification) {
    case 0: return 2;
    case 1: return 8;
    case 2: return 14;
    case 7: return 6;
    case 8: return 12;
    case 9: return 1;
    case 10: return 7;
    case 11: return 13;
    case 12: return 16;
    case 13: return 20;
    case 14: return 24;
    default: return 0;
    }
}

int JustificationCodeToTextJustification(const QString &aCode)
{
    // A row lists the spellings that share one alignment; an unused slot is null.
    struct Row {
        const char *codes[3];
        int alignment;
    };
    // Horizontal letter first (L left, C or S centre, R or P right), then the vertical one in
    // Polish (D bottom, S middle, G top) or English (B, C, T); numbers are MicroStation codes.
    static constexpr Row kRows[] = {
        {{"LD", "LB", "16"}, 12}, {{"LS", "LC", "1"}, 9},  {{"LG", "LT", "0"}, 6},
        {{"SD", "CB", "20"}, 13}, {{"SS", "CC", "7"}, 10}, {{"SG", "CT", "6"}, 7},
        {{"PD", "RB", "24"}, 14}, {{"PS", "RC", "13"}, 11}, {{"PG", "RT", "12"}, 8},
        {{"L", "2", nullptr}, 0}, {{"C", "S", "8"}, 1},     {{"R", "P", "14"}, 2},
    };
    // Null slots are skipped before comparing. The whole text must match, including case, so the
    // order of rows does not matter and "lb" or an empty text ends at 255, a value no row uses.
    for (const Row &row : kRows)
        for (const char *code : row.codes)
            if (code && aCode == QLatin1String(code))
                return row.alignment;
    return 255;
}

QString TextJustificationToCode(int aJustification)
{
    // Returns the English spellings, which JustificationCodeToTextJustification reads back to the
    // same alignment. Alignment 12 relies on the default, and so does the 255 of an unrecognised
    // code, which therefore becomes "LB".
    switch (aJustification) {
    case 0: return QStringLiteral("L");
    case 1: return QStringLiteral("C");
    case 2: return QStringLiteral("R");
    case 6: return QStringLiteral("LT");
    case 7: return QStringLiteral("CT");
    case 8: return QStringLiteral("RT");
    case 9: return QStringLiteral("LC");
    case 10: return QStringLiteral("CC");
    case 11: return QStringLiteral("RC");
    case 13: return QStringLiteral("CB");
    case 14: return QStringLiteral("RB");
    default: return QStringLiteral("LB");
    }
}
