// libFuzzer target of the DXF reader and writer: any bytes are read into a fresh document. The
// reader may refuse them with its own error; it must never crash, hang, leak or grow without
// bound. Whatever the document then holds (all of it, or what was read before the error) is
// written as a DXF file and read back: the writer must succeed and the reader must take what the
// writer wrote, or the target aborts.
#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelImplDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Abort(const char *aWhat, const QString &aWhy)
{
    std::fprintf(stderr, "%s: %s\n", aWhat, aWhy.toLocal8Bit().constData());
    std::abort();
}

/// A folder in memory where there is one: the writer syncs the file to disk before renaming it,
/// which on a disk costs more than the rest of a run.
QTemporaryDir &WorkFolder()
{
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/dxf_fuzzer-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/dxf_fuzzer-XXXXXX"));
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QTemporaryDir &dir = WorkFolder();
    auto doc = CmDocument::Create();
    {
        TCadModelDxfReader reader(doc);
        try {
            reader.ReadDXFData(std::string_view(reinterpret_cast<const char *>(data), size),
                               QStringLiteral("fuzz.dxf"));
        } catch (const Exception &) {
            // A refused file is a correct outcome.
        }
    }

    if (!dir.isValid())
        Abort("no temporary folder", dir.errorString());
    const QString path = dir.filePath(QStringLiteral("written.dxf"));
    {
        TCadModelDxfWriter writer(std::static_pointer_cast<ICadModelDocument>(doc));
        if (!writer.WriteFile(path))
            Abort("the writer failed", writer.LastError());
    }
    // Read back from memory: the same tokenizer as for a file, without its file buffer.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Abort("the written file cannot be opened", file.errorString());
    const QByteArray written = file.readAll();
    auto back = CmDocument::Create();
    TCadModelDxfReader reader(back);
    try {
        reader.ReadDXFData(std::string_view(written.constData(), size_t(written.size())), path);
    } catch (const Exception &e) {
        Abort("the reader refuses what the writer wrote", e.Message());
    }
    return 0;
}
