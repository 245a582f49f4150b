/*
 * Turns computed volumes and balance results into the texts the user reads. BuildBalanceGrid makes
 * the rows from the layer results, and TerrainBalanceReportText later writes those same rows out
 * as a report, so both show the same rounded cells. The number of columns, fixed by the header
 * row, tells the report whether a buffer area was in play. The functions keep no state; number
 * formats come from the locale passed in.
 */
#include "TerrainReports.h"

#include "common/Lang.h"

#include <cmath>

namespace {
const QChar kCR(u'\r');
}

QString TerrainNumberText(double Value, const QLocale &Locale)
{
    return Locale.toString(Value, 'f', 2).trimmed();
}

QString BalanceNumberText(double Value, const QLocale &Locale)
{
    if (Value == 0.0)
        return QString();
    const QString text = TerrainNumberText(Value, Locale);
    // The comparison is made on the formatted text, so an area that merely rounds to zero is blank
    // too: 0.004 formats as "0.00" and gives an empty cell.
    if (text == QLatin1String("0,00") || text == QLatin1String("0.00") || text == QLatin1String("-0,00") ||
        text == QLatin1String("-0.00"))
        return QString();
    return text;
}

QString MeshVolumeReportText(const TMeshVolumeReport &Report)
{
    QStringList lines;
    lines << TranslateUserMsg(QStringLiteral("mvfEarthworksVolumeCalculation"), QStringLiteral("Obliczenie objętości mas ziemnych"));
    lines << QString();
    lines << TranslateUserMsg(QStringLiteral("mvfBaseSurface"), QStringLiteral("Powierzchnia bazowa:")) + QLatin1Char(' ') +
                 Report.ModelLayer;
    lines << TranslateUserMsg(QStringLiteral("mvfComparisionSurface"), QStringLiteral("Powierzchnia porównawcza:")) +
                 QLatin1Char(' ') + Report.Comparison;
    lines << TranslateUserMsg(QStringLiteral("mvf2DArea"), QStringLiteral("Powierzchnia 2D:")) + QLatin1Char(' ') +
                 QString::number(Report.Area2D);
    lines << TranslateUserMsg(QStringLiteral("mvfCut"), QStringLiteral("Objętość wykopu:")) + QLatin1Char(' ') + Report.Cut;
    lines << TranslateUserMsg(QStringLiteral("mvfFill"), QStringLiteral("Objętość nasypu:")) + QLatin1Char(' ') + Report.Fill;
    lines << TranslateUserMsg(QStringLiteral("mvfNet"), QStringLiteral("Objętość netto:")) + QLatin1Char(' ') + Report.Net;
    return lines.join(kCR);
}

TBalanceGrid BuildBalanceGrid(const TTerrainBalance::TResultList &Results, double BufferArea, const QLocale &Locale)
{
    TBalanceGrid grid;
    // This flag picks the area summed and the percent column alike, and keeps a zero area from
    // ever being the divisor below.
    const bool withBuffer = BufferArea > 0.0;
    QStringList header{TranslateUserMsg(QStringLiteral("msgLayer"), QStringLiteral("Warstwa")),
                       TranslateUserMsg(QStringLiteral("StringGridBufor.ColNameArea"), QStringLiteral("Pow."))};
    if (withBuffer)
        header << QStringLiteral("%");
    grid.Rows.push_back(header);
    double total = 0.0;
    for (const auto &r : Results) {
        const double value = withBuffer ? std::fabs(r->SurfaceBuffer()) : r->SurfaceGlobal();
        // The total adds unrounded values, so it can differ from the sum of the cells: two layers
        // of 0.004 show blank cells but a total of 0.01.
        total += value;
        QStringList row{r->Layer(), BalanceNumberText(value, Locale)};
        if (withBuffer)
            row << BalanceNumberText(value * 100.0 / BufferArea, Locale);
        grid.Rows.push_back(row);
    }
    if (Results.size() >= 2) {
        QStringList row{TranslateUserMsg(QStringLiteral("StringGridBufor.SumeField"), QStringLiteral("Razem")),
                        BalanceNumberText(total, Locale)};
        if (withBuffer)
            row << BalanceNumberText(total * 100.0 / BufferArea, Locale);
        grid.Rows.push_back(row);
    }
    return grid;
}

QString TerrainBalanceReportText(const TBalanceGrid &Grid, const QString &AreaText)
{
    QString text;
    if (Grid.Columns() < 3)
        text = TranslateUserMsg(QStringLiteral("ftbTerainBalanceBufferAll"), QStringLiteral("Całkowity Bilans Terenu"));
    else
        text = TranslateUserMsg(QStringLiteral("ftbTerainBalanceBufferArea"),
                                QStringLiteral("Bilans Terenu dla buforu o powierzchni %s m2"))
                   .replace(QStringLiteral("%s"), AreaText);
    text += kCR;
    text += kCR;
    // Row 0 holds the column titles and is skipped.
    for (size_t i = 1; i < Grid.Rows.size(); ++i) {
        const QStringList &row = Grid.Rows[i];
        text += row.value(0) + QStringLiteral(" = ") + row.value(1);
        if (Grid.Columns() >= 3)
            text += QStringLiteral(" (") + row.value(2) + QStringLiteral("%)");
        text += kCR;
    }
    // Trimming drops the carriage return that the loop leaves after the last row.
    return text.trimmed();
}
