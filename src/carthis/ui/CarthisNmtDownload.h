// The command "Pobieranie NMT z Geoportalu": the terrain-model sheets of a picked area are
// downloaded, each is cut to the area in a background task and read into the drawing as a grid,
// one after the other, without a zoom after each.
#pragma once

#include <QString>

/// \brief Starts the download titled aTitle ("&" removed); the reading follows on its own.
void StartNmtSheetDownload(const QString &aTitle);
