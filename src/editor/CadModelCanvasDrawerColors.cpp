// The canvas drawer's colours: the AutoCAD colour index as other DXF programs show it.
#include "CadModelCanvasDrawer.h"

#include <array>
#include <cmath>

namespace {

constexpr int Rgb(int r, int g, int b)
{
    return r | (g << 8) | (b << 16);
}

// Indexes 10 to 249 run round the colour wheel in steps of 15 degrees, ten shades a hue: five
// brightnesses, each fully saturated (even) and half saturated (odd).
int WheelColor(int aIndex)
{
    static constexpr int Brightness[5] = {255, 204, 153, 127, 76};
    const int hue = (aIndex / 10 - 1) * 15;
    const int shade = aIndex % 10;
    const double v = Brightness[shade / 2];
    const double s = shade % 2 == 0 ? 1.0 : 0.5;
    const int sector = hue / 60;
    const double f = (hue % 60) / 60.0;
    const int p = int(std::floor(v * (1.0 - s)));
    const int q = int(std::floor(v * (1.0 - s * f)));
    const int t = int(std::floor(v * (1.0 - s * (1.0 - f))));
    const int V = int(v);
    switch (sector) {
    case 0: return Rgb(V, t, p);
    case 1: return Rgb(q, V, p);
    case 2: return Rgb(p, V, t);
    case 3: return Rgb(p, q, V);
    case 4: return Rgb(t, p, V);
    default: return Rgb(V, p, q);
    }
}

std::array<int, 256> BuildStandardAci()
{
    std::array<int, 256> table{};
    // 7 is the colour of the ink: black here, shown white on a black surface.
    const int first[10] = {0,
                           Rgb(255, 0, 0),
                           Rgb(255, 255, 0),
                           Rgb(0, 255, 0),
                           Rgb(0, 255, 255),
                           Rgb(0, 0, 255),
                           Rgb(255, 0, 255),
                           0,
                           Rgb(128, 128, 128),
                           Rgb(192, 192, 192)};
    for (int i = 0; i < 10; ++i)
        table[size_t(i)] = first[i];
    for (int i = 10; i < 250; ++i)
        table[size_t(i)] = WheelColor(i);
    const int greys[6] = {0x33, 0x50, 0x69, 0x82, 0xBE, 0xFF};
    for (int i = 0; i < 6; ++i)
        table[size_t(250 + i)] = Rgb(greys[i], greys[i], greys[i]);
    return table;
}

} // namespace

int TCadModelCanvasDrawer::StandardAciColor(int Index)
{
    static const std::array<int, 256> table = BuildStandardAci();
    return Index >= 1 && Index <= 255 ? table[size_t(Index)] : -1;
}

int TCadModelCanvasDrawer::ShownLayerColor(ICadModelLayer &Layer)
{
    const int standard = StandardAciColor(Layer.Get_Color());
    return standard >= 0 ? standard : Layer.Get_DisplayColor();
}
