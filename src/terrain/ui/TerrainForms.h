// Shared pieces of the terrain windows: the plain report dialog that shows a report text until
// the program's report window can take it.
#pragma once

#include <QString>

#include <functional>

class QWidget;

/// \brief Shows a report (lines separated by carriage returns) in a modal dialog, centred.
void ShowTerrainReport(QWidget *aParent, const QString &aTitle, const QString &aText);

/// \brief Replaces the report dialog (tests record the texts); an empty hook restores it.
void SetTerrainReportHook(std::function<void(const QString &aTitle, const QString &aText)> aHook);
