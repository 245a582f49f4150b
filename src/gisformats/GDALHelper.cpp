/*
 * Counts the users of GDAL's driver registry, turns GDAL's C texts into QString and gathers the
 * messages GDAL reports. TGdalMessageCollector puts a handler on CPL's handler stack, and that
 * handler sends each text it keeps through OgrTextToUtf8, so Take and LastFailure hand out
 * converted text. The use count is one atomic shared by the whole process.
 */
#include "GDALHelper.h"

#include <gdal.h>

#include <QStringDecoder>

#include <atomic>
#include <cstring>

namespace {

std::atomic<int> GdalHelperUseCount{0};

} // namespace

void TGDAL::Open()
{
    if (GdalHelperUseCount.fetch_add(1) == 0)
        GDALAllRegister(); // idempotent: drivers already there stay
}

void TGDAL::Close()
{
    // fetch_sub returns the count before the change: a Close without an Open sees 0, leaves -1 and
    // puts it back to 0.
    if (GdalHelperUseCount.fetch_sub(1) <= 0)
        GdalHelperUseCount.store(0);
}

int TGDAL::UseCount()
{
    return GdalHelperUseCount.load();
}

QString OgrTextToUtf8(const char *aText)
{
    if (!aText || !*aText)
        return QString();
    constexpr std::size_t MaxBytes = 999999;
    const std::size_t length = strnlen(aText, MaxBytes);
    const QByteArrayView bytes(aText, qsizetype(length));
    if (QUtf8StringView(bytes.data(), bytes.size()).isValidUtf8())
        return QString::fromUtf8(bytes);
    QStringDecoder cp1250("windows-1250");
    if (cp1250.isValid())
        return cp1250.decode(bytes);
    return QString::fromLatin1(bytes);
}

TGdalMessageCollector::TGdalMessageCollector()
{
    CPLPushErrorHandlerEx(
        [](CPLErr aClass, CPLErrorNum aNumber, const char *aMessage) {
            auto *self = static_cast<TGdalMessageCollector *>(CPLGetErrorHandlerUserData());
            if (aClass == CE_Debug || !self)
                return;
            (void)aNumber;
            const QString text = OgrTextToUtf8(aMessage);
            // A bound on what a broken source can make us keep.
            if (self->fMessages.size() < 1000)
                self->fMessages << text;
            if (aClass >= CE_Failure)
                self->fLastFailure = text;
        },
        this);
}

TGdalMessageCollector::~TGdalMessageCollector()
{
    // Pops the top handler, so nested collectors must end in reverse order of their creation, on
    // the thread that made them.
    CPLPopErrorHandler();
}

QStringList TGdalMessageCollector::Take()
{
    QStringList messages;
    messages.swap(fMessages);
    fLastFailure.clear();
    return messages;
}
