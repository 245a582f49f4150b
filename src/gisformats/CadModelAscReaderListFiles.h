// A series of grid files (downloaded terrain-model sheets, usually cut to an area) read one
// after the other with one set of import options.
#pragma once

#include "CadModelAscReader.h"

#include <QString>
#include <QStringList>

#include <memory>

/// \brief Reads queued grid files in order; a file handed in while another is being read waits
/// for it.
class TCadModelAscReaderListFiles
{
public:
    TCadModelAscReaderListFiles(std::shared_ptr<IAscReaderParams> aParams, bool aDeleteFileAfterUse);

    /// \brief Queues a file and reads what can be read now. An error while reading a file removes
    /// it from the queue and counts it as done before it reaches the caller.
    void ProcessFile(const QString &aFileName);
    /// \brief A file that will not come (its download or cut failed).
    void RemoveFile(const QString &aFileName);
    /// \brief One more file expected.
    void IncFiles() { ++fFilesCount; }
    int PendingFilesCount() const { return fFilesCount; }
    /// \brief Set once the user declined the import (neither faces nor contours).
    bool UserBreak() const { return fUserBreak; }
    /// \brief The tick forced on the set-up dialog's coordinate-system box, which is disabled.
    bool CheckBoxMatchCRSChecked() const { return fCheckBoxMatchCRSChecked; }
    void SetCheckBoxMatchCRSChecked(bool aValue) { fCheckBoxMatchCRSChecked = aValue; }

private:
    void ProcessNext();

    std::shared_ptr<IAscReaderParams> fParams;
    QStringList fList;
    int fApplayStep = -1;
    bool fDeleteFileAfterUse = false;
    bool fCheckBoxMatchCRSChecked = false;
    bool fUserBreak = false;
    int fFilesCount = 0;
};
