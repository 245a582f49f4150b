// The process-wide use of GDAL/OGR by the GIS formats: the counted switch of the driver
// registry, the conversion of GDAL's texts, and a collector of the messages GDAL reports while
// one reader or writer works.
#pragma once

#include <cpl_error.h>

#include <QString>
#include <QStringList>

#include <vector>

/// \brief The counted switch of the OGR driver registry. Drivers are registered at the first
/// Open; they stay registered until the program ends, so that one user's Close never pulls the
/// drivers from under another reader or writer still at work.
class TGDAL
{
public:
    TGDAL() = delete;
    static void Open();
    static void Close();
    /// \brief How many users hold the registry open.
    static int UseCount();
};

/// \brief Holds the registry open for the life of the object.
class TGDALUse
{
public:
    TGDALUse() { TGDAL::Open(); }
    ~TGDALUse() { TGDAL::Close(); }
    TGDALUse(const TGDALUse &) = delete;
    TGDALUse &operator=(const TGDALUse &) = delete;
};

/// \brief A text from GDAL: at most the first 999999 bytes (up to the first NUL), read as UTF-8.
/// Bytes that are not UTF-8 (a source that declares no encoding) are read in code page 1250, the
/// region's Windows code page, so that no letter turns into a replacement character.
QString OgrTextToUtf8(const char *aText);

/// \brief Collects GDAL's errors and warnings on this thread while it lives, instead of letting
/// GDAL print them; restores the previous handler at the end.
class TGdalMessageCollector
{
public:
    TGdalMessageCollector();
    ~TGdalMessageCollector();
    TGdalMessageCollector(const TGdalMessageCollector &) = delete;
    TGdalMessageCollector &operator=(const TGdalMessageCollector &) = delete;

    /// \brief The messages since the last Take (failures and warnings, in order), then forgets them.
    QStringList Take();
    /// \brief The last failure message since the last Take, or empty.
    QString LastFailure() const { return fLastFailure; }

private:
    QStringList fMessages;
    QString fLastFailure;
};
