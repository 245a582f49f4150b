// Quick scans of a GML file's raw text that tell, before it is read, which national schema it
// follows and which program or service produced it. The codes steer the import: schema 3 or -3
// goes to the base-map import, producer 100 (a WFS answer) to the geoportal reader, and the
// base-map reader picks its coordinate order and special treatments by the producer.
//
// Both scans match markers case-sensitively anywhere in a line and never parse XML. They read
// the file in bounded blocks: a line of any length (a whole file on one line) is scanned
// without being held in memory.
#pragma once

#include "SysErrors.h"

#include <QString>

/// \brief A GML file whose producer cannot be detected because it cannot be opened or read.
class EGmlDetectError : public Exception
{
public:
    EGmlDetectError(const QString &aMessage, const QString &aFileName) : Exception(aMessage), FFileName(aFileName) {}
    const QString &FileName() const noexcept { return FFileName; }

private:
    QString FFileName;
};

/// \brief Producer codes of DetectGmlProducer.
enum TGmlProducer : int {
    gpUnknown = 0,
    gpDescribedSystem = 1, ///< the collection's description names the system ("Ukl. ...")
    gpProducerSite = 2,    ///< the web-site host of one base-map producer
    gpEwmapa = 3,          ///< the EWMAPA or EWOPIS exporter, or the third geodesy program
    gpGeoInfo = 4,         ///< GEO-INFO
    gpWega = 5,            ///< WEGA
    gpAdv = 11,            ///< schemas of the German surveying authorities
    gpWfs = 100            ///< WFS answers of the national and county services
};

/// \brief The producer markers that are settings rather than fixed texts.
struct TGmlProducerSettings {
    /// Web-site host of the base-map producer of code 2, matched anywhere in a line.
    QString ProducerSiteHost = QStringLiteral("www.geo-system.com.pl");
    /// Name of the third program of code 3, matched after "Utworzono w: " (one blank).
    QString ThirdProgramName = QStringLiteral("C-GEO");
    /// Host of the national geoportal's map service, matched after "://".
    QString GeoportalMapServiceHost = QStringLiteral("mapy.geoportal.gov.pl");
    /// Host part of the county registry services' namespace, matched before "/ewns".
    QString CountyServicesHost = QStringLiteral("geoportal2.pl");
};

/// \brief The process-wide producer settings (defaults until a caller changes them).
TGmlProducerSettings &GmlProducerSettings();

/// \brief The schema code of the file from its first 40 lines: 3 for the quoted namespace tag of
/// the 1:500 topographic, utility-network or land-register schema, 2 for the base-model
/// identifier, -3 for both, 0 for neither and for a file that cannot be read (never raises).
int DetectGmlSchema(const QString &aFileName);

/// \brief The producer code of the file (DetectGmlProducer).
int DetectGmlType(const QString &aFileName);

/// \brief The producer code (TGmlProducer) of the first line, from the top, that holds one of
/// the producer markers; within one line the first marker of the table wins. A line holding
/// "obiektPrzedstawiany" before any mark ends the scan with 0, as does the end of the file.
/// EGmlDetectError when the file cannot be opened or read.
int DetectGmlProducer(const QString &aFileName);
int DetectGmlProducer(const QString &aFileName, const TGmlProducerSettings &aSettings);
