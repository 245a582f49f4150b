// Exchange of cross-sections with hydraulic and design programs and with a water authority's
// archive: the RZGW listing, the Biprogeo table and the Mike 11 raw cross-sections written from
// chosen section files of the working folder, and the RZGW archive read into section files.
//
// The exports share one frame (RunSectionExport): choose files, open each into the window, write
// its lines, show the whole text in a report window. The text exports of single values and
// coordinates use the same frame and the same notion of value columns.
//
// Exchange files are read by programs of a Windows ANSI code page: every line goes through
// EncodeAnsi (cp1250) with CR LF; a character cp1250 lacks is refused with the file and the table
// row named, never written as "?".
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

#include "SysErrors.h"

class QMenu;
class TCrossSectionFrm;

/// \name Columns and descriptions shared by the exports
///@{
/// \brief A value column: any column from 1 on other than the number, X, Y, distance, special,
/// segment-description and point-description columns (the main elevation column is one).
bool IsValueColumn(const TCrossSectionFrm &F, int aCol);
/// \brief The column's title (row 0) without a leading "$".
QString ColumnTitle(const TCrossSectionFrm &F, int aCol);
/// \brief The value columns from the last column down to column 1 (right to left).
std::vector<int> ValueColumnsRightToLeft(const TCrossSectionFrm &F);
/// \brief The segment description written for a row: the segment cell unchanged, except "=" (the
/// end of the segment above): the nearest non-empty segment cell above followed by "-koniec", or
/// empty when there is none or it is "=" too. Empty without a segment-description column.
QString SegmentText(const TCrossSectionFrm &F, int aRow);
///@}

/// \brief A line could not be written: a character the code page lacks (file and row named).
class ESectionExportError : public Exception
{
public:
    using Exception::Exception;
};

/// \brief Thrown by a writer to abandon the whole export (a cancelled question): nothing is shown.
class ESectionExportAbandoned : public std::exception
{
public:
    const char *what() const noexcept override { return "section export abandoned"; }
};

/// \brief The lines one section file gives, checked against cp1250 as they are added.
class TSectionExportText
{
public:
    /// \brief aFileName names the section file in messages.
    explicit TSectionExportText(QString aFileName = QString());
    /// \brief Appends a line; aRow is the table row it comes from (0 for header lines). Throws
    /// ESectionExportError when cp1250 lacks one of its characters.
    void AddLine(const QString &aLine, int aRow = 0);
    const QStringList &Lines() const { return FLines; }
    /// \brief The lines in cp1250, each ended with CR LF.
    const QByteArray &Bytes() const { return FBytes; }

private:
    QString FFileName;
    QStringList FLines;
    QByteArray FBytes;
};

/// \brief Writes the section open in the window (aFileName is its file name in the working folder).
using TSectionExportWriter = std::function<void(TSectionExportText &aOut, const QString &aFileName)>;

/// \brief The outcome of an export.
struct TSectionExportRun
{
    bool Ran = false;       ///< false: no working folder or the file choice was cancelled
    bool Abandoned = false; ///< a writer abandoned the export: nothing was shown
    QStringList Processed;  ///< names written, in the order of the run (last chosen first)
    QStringList Failed;     ///< "name - reason" of the files that could not be written
    QByteArray Bytes;       ///< the whole exchange text as written (cp1250, CR LF)
};

/// \brief The export frame: with aCheckWorkingDirectory the working folder is checked first; the
/// section files of the working folder are offered for choice; the window is shrunk; each chosen
/// file, from the last chosen to the first, is opened and written by aWriter into a temporary text
/// file; the text is shown in a report window and the file deleted; the window gets its size back.
/// Files that fail are listed in the run and to the user; the others are written.
TSectionExportRun RunSectionExport(TCrossSectionFrm &F, bool aCheckWorkingDirectory,
                                   const TSectionExportWriter &aWriter);

/// \brief Replaces the report window of the exports (tests record the text); an empty one
/// restores it.
void SetSectionExportReportHandler(std::function<void(const QString &aText)> aHandler);

/// \name Formats
///@{
/// \brief The RZGW listing of the open section. Asks for the date when the section has none
/// (throws ESectionExportAbandoned when that is cancelled).
void WriteRzgwSection(TCrossSectionFrm &F, TSectionExportText &aOut, const QString &aFileName);
/// \brief The Biprogeo table of the open section.
void WriteBiprogeoSection(TCrossSectionFrm &F, TSectionExportText &aOut);
/// \brief The Mike 11 cross-section of the open section; nothing for a section without vertex rows.
void WriteMike11Section(TCrossSectionFrm &F, TSectionExportText &aOut, const QString &aDataSource,
                        const QString &aRiver);
/// \brief The Mike 11 chainage of a kilometre text ("0+150" gives 150; "0" when empty).
QString Mike11Chainage(const QString &aKm);
///@}

/// \name Commands of the section window
///@{
void EksportdoformatuRZGW1Click(TCrossSectionFrm &F);
void EksportdoformatuBiprogeo1Click(TCrossSectionFrm &F);
void EksportujdoformatuMike111Click(TCrossSectionFrm &F);
void MenuItemImportRZGWClick(TCrossSectionFrm &F);
///@}

/// \brief The outcome of an archive import.
struct TRzgwImportResult
{
    QStringList Written; ///< section files written (names)
    QStringList Refused; ///< "name - reason" of sections not written (unsafe names, No answers, errors)
};

/// \brief Reads an RZGW archive file into section files of the working folder (the window's
/// table is used for each section in turn and holds the last one at the end).
TRzgwImportResult ImportRzgwArchive(TCrossSectionFrm &F, const QString &aFileName);

/// \brief Replaces the open dialog of the archive import (tests answer it); false cancels.
void SetRzgwArchiveFileChooser(std::function<bool(QString &aFileName)> aChooser);

/// \brief The "Eksport" menu of the window's "Plik" menu (made on first use, after "Import").
QMenu *SectionExportMenu(TCrossSectionFrm &F);
/// \brief The "Import" menu of the window's "Plik" menu.
QMenu *SectionImportMenu(TCrossSectionFrm &F);
/// \brief Adds the "Eksport" menu with "RZGW", "Biprogeo" and "Mike 11", and the archive import
/// to "Import" (visible only with the Polish language).
void AddSectionExchangeMenuItems(TCrossSectionFrm &F);
