/*
 * Keeps one process-wide list of picture loaders, each under a normalised extension, with a single
 * mutex around each access. Registration appends to the list, so a search from the front finds the
 * oldest entry first. Loading looks up the file name's suffix and hands the file to the loader
 * found there.
 */
#include "PictureFileFormats.h"

#include <QFileInfo>

#include <algorithm>
#include <mutex>

namespace {

std::mutex &PictureFormatsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<TPictureFileFormat> &PictureFormats()
{
    static std::vector<TPictureFileFormat> formats;
    return formats;
}

// Registration and lookup both pass through here, so " *.PCX", ".pcx" and "pcx" all become "pcx"
// and compare equal.
QString NormalExtension(const QString &aExtension)
{
    QString ext = aExtension.trimmed().toLower();
    while (ext.startsWith(QLatin1Char('.')) || ext.startsWith(QLatin1Char('*')))
        ext.remove(0, 1);
    return ext;
}

} // namespace

void RegisterFileFormat(const QString &Extension, const QString &Description, const QString &GraphicClass,
                        TPictureLoader Load)
{
    const QString ext = NormalExtension(Extension);
    if (ext.isEmpty() || !Load)
        return;
    std::lock_guard lock(PictureFormatsMutex());
    PictureFormats().push_back({ext, Description, GraphicClass, std::move(Load)});
}

void UnregisterGraphicClass(const QString &GraphicClass)
{
    std::lock_guard lock(PictureFormatsMutex());
    auto &formats = PictureFormats();
    formats.erase(std::remove_if(formats.begin(), formats.end(),
                                 [&](const TPictureFileFormat &f) { return f.GraphicClass == GraphicClass; }),
                  formats.end());
}

std::vector<TPictureFileFormat> RegisteredFileFormats()
{
    std::lock_guard lock(PictureFormatsMutex());
    return PictureFormats();
}

bool LoadRegisteredPicture(const QString &FileName, QImage &Image)
{
    const QString ext = NormalExtension(QFileInfo(FileName).suffix());
    // The loader is copied under the lock and called after it is released: the mutex is not
    // recursive, so a loader that used this registry would otherwise deadlock.
    TPictureLoader load;
    {
        std::lock_guard lock(PictureFormatsMutex());
        for (const auto &f : PictureFormats())
            if (f.Extension == ext) {
                load = f.Load;
                break;
            }
    }
    return load && load(FileName, Image);
}
