/*
 * Reads a series of grid files in order of arrival with one shared set of options. ProcessFile
 * fills the queue and drives ProcessNext, which takes one file through the grid reader.
 * fApplayStep steers both: -1 before the first read, 0 during a read, 1 between reads, also after
 * a failed one.
 */
#include "CadModelAscReaderListFiles.h"

#include "EsriAscReaderSetupIntf.h"
#include "MessageBus.h"

#include <QFile>

TCadModelAscReaderListFiles::TCadModelAscReaderListFiles(std::shared_ptr<IAscReaderParams> aParams,
                                                         bool aDeleteFileAfterUse)
    : fParams(std::move(aParams)), fDeleteFileAfterUse(aDeleteFileAfterUse)
{
}

void TCadModelAscReaderListFiles::ProcessFile(const QString &aFileName)
{
    fList.append(aFileName);
    if (fApplayStep < 0) {
        // The set-up dialog shows for the first file only: its system box follows this series.
        const quintptr handle = GetMessageBus().Subscribe<IEsriAscReaderSetup *>(
            EsriAscReaderSetupTopic, [this](IEsriAscReaderSetup *const &aForm) {
                if (aForm)
                    aForm->SetMatchCRS(false, fCheckBoxMatchCRSChecked);
            });
        try {
            ProcessNext();
        } catch (...) {
            // The handler holds this object's pointer, so it is removed on the error path too.
            GetMessageBus().Unsubscribe(handle);
            throw;
        }
        GetMessageBus().Unsubscribe(handle);
    }
    // A call made while a file is being read (step 0) only queues; the outer call reads it.
    if (fApplayStep > 0)
        while (!fList.isEmpty())
            ProcessNext();
}

void TCadModelAscReaderListFiles::RemoveFile(const QString &aFileName)
{
    --fFilesCount;
    fList.removeOne(aFileName);
}

void TCadModelAscReaderListFiles::ProcessNext()
{
    if (fList.isEmpty())
        return;
    fApplayStep = 0;
    // A copy, because the queue can change during the read.
    const QString file = fList.first();
    const auto finish = [&] {
        fList.removeOne(file);
        fApplayStep = 1;
        // Sticky: once a read leaves both import kinds switched off, later files cannot clear it.
        fUserBreak = fUserBreak || (!fParams->GetImportAs3DFace() && !fParams->GetImportAsContours());
        --fFilesCount;
    };
    try {
        TCadModelAscReader::Process(file, fParams, nullptr);
        // Reached only after a successful read; a file that failed stays on disk.
        if (fDeleteFileAfterUse)
            QFile::remove(file);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
