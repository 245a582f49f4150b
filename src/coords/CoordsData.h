// Where the coordinate library finds its data files (correction tables and the like).
#pragma once

#include <QString>
#include <QStringList>

/// \brief The folders searched for the shipped data of one library, in order: the folder named
/// by the environment variable aEnvVariable; "data/<aSubFolder>" beside the program;
/// "../share/carthis/<aSubFolder>" above the program's folder; the source tree's
/// "data/<aSubFolder>" of a development build.
QStringList ShippedDataFolders(const QString &aSubFolder, const char *aEnvVariable);

/// \brief The folders searched for coordinate data, in order: the folder named by the environment
/// variable CARTHIS_COORDS_DATA; "data/coords" beside the program; "../share/carthis/coords"
/// above the program's folder; the source tree's "data/coords" of a development build.
QStringList CoordsDataFolders();

/// \brief The path of aFileName in the first of CoordsDataFolders() that holds it; empty when none does.
QString CoordsDataFile(const QString &aFileName);
