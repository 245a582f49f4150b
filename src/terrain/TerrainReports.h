// The texts the volume and balance windows show and report: numbers in the user's locale, the
// balance grid's cells and the two reports (lines separated by a carriage return).
#pragma once

#include "TerrainBalance.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <vector>

/// \brief Thousands separators and two decimals in the given locale.
QString TerrainNumberText(double Value, const QLocale &Locale = QLocale());
/// \brief As TerrainNumberText; 0, and a text that reads "0,00" (or "0.00"), give an empty text.
QString BalanceNumberText(double Value, const QLocale &Locale = QLocale());

/// \brief The lines of the volume report.
struct TMeshVolumeReport
{
    QString ModelLayer;
    QString Comparison; ///< the reference layer, or the reference height as a number text
    qint64 Area2D = 0;
    QString Cut;
    QString Fill;
    QString Net;
};
/// \brief The volume report's text.
QString MeshVolumeReportText(const TMeshVolumeReport &Report);

/// \brief The balance window's grid: a header row and one row per layer, with a total row when
/// there are two layers or more; three columns with a buffer area, else two.
struct TBalanceGrid
{
    std::vector<QStringList> Rows;
    int Columns() const { return Rows.empty() ? 0 : static_cast<int>(Rows.front().size()); }
};
TBalanceGrid BuildBalanceGrid(const TTerrainBalance::TResultList &Results, double BufferArea,
                              const QLocale &Locale = QLocale());
/// \brief The balance report's text from the grid and the buffer-area text.
QString TerrainBalanceReportText(const TBalanceGrid &Grid, const QString &AreaText);
