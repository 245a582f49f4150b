/*
 * Polls for a file until it exists or holds data, and moves registry values to and from raw bytes.
 * WaitForFile asks WaitFileReady in a loop and, if the polling brings nothing, may pass a request
 * to the window hook kept in WaitWindowSlot. RegReadValue and RegWriteValue do the typed registry
 * access and turn exceptions into false; RegReadString and RegWriteString are text wrappers over
 * them.
 */
#include "CadLinkWait.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <utility>

namespace {

// A static inside the function is built on first use, so a hook can be installed even while other
// statics are being initialised.
TWaitWindowHook &WaitWindowSlot()
{
    static TWaitWindowHook hook;
    return hook;
}

} // namespace

TWaitWindowHook SetWaitWindowHook(TWaitWindowHook aHook)
{
    return std::exchange(WaitWindowSlot(), std::move(aHook));
}

int WaitFileReady(const QString &aFileName, int aState)
{
    if (aFileName.isEmpty() || !QFileInfo(aFileName).isFile())
        return 0;
    if (aState == wfsExists)
        return 1;
    // Not empty: the file opens and is not at its end at once. A file the CAD program still
    // holds open for writing may refuse to open; it is not ready yet.
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    char first = 0;
    // One byte is enough to tell: a file of no length yields none and stays not ready.
    return file.peek(&first, 1) == 1 ? 2 : 0;
}

int WaitForFile(const QString &aFileName, int aState, const QString &aInfo, int aOptions, int aLimit,
                const QString &aInfo2)
{
    IWaitClock &clock = WaitClock();
    // The deadline lies one second short of the limit. With a limit of 5 and 700 ms sleeps the
    // checks fall near 0, 700, up to 3500 ms; at 4200 the 4000 ms deadline has passed. The loop
    // checks once even when the limit is 0.
    const qint64 deadline = clock.NowMs() + (qint64(aLimit) - 1) * 1000;
    do {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        if (const int ready = WaitFileReady(aFileName, aState))
            return ready;
        clock.Sleep(aState == wfsExists ? 10 : 700);
    } while (clock.NowMs() <= deadline && aOptions != wfoShowAtOnce);

    if (aOptions == wfoPollOnly)
        return 0;
    // A copy, so that the running window function stays alive if the hook is replaced meanwhile.
    const TWaitWindowHook hook = WaitWindowSlot();
    if (!hook)
        return 0; // nobody can be asked: the wait ends as an aborted one
    TWaitWindowRequest request;
    request.FileName = aFileName;
    request.State = aState;
    request.Info = aInfo;
    request.Options = aOptions;
    request.Limit = aLimit;
    request.Info2 = aInfo2;
    try {
        return hook(request);
    } catch (...) {
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Registry helpers

bool RegReadValue(TRegRootKey aRoot, const QString &aKeyPath, const QString &aValueName, quint32 &aType,
                  QByteArray &aBuffer, quint32 &aSize)
{
    aType = REG_NONE;
    aBuffer.clear();
    aSize = 0;
    try {
        TRegistry registry(aRoot);
        if (!registry.OpenKeyReadOnly(aKeyPath) || !registry.ValueExists(aValueName))
            return false;
        // The type is found by trying: a value that cannot be read as an integer is read as text.
        // Other exceptions go to the outer handler.
        try {
            const qint32 number = registry.ReadInteger(aValueName);
            aBuffer.resize(4);
            qToLittleEndian(number, aBuffer.data());
            aType = REG_DWORD;
        } catch (const ERegistryException &) {
            const QString text = registry.ReadString(aValueName);
            if (text.isEmpty())
                return false;
            // The extra character is the terminator that utf16() guarantees: "AB" becomes 6 bytes.
            aBuffer = QByteArray(reinterpret_cast<const char *>(text.utf16()), int((text.size() + 1) * 2));
            aType = REG_SZ;
        }
        aSize = quint32(aBuffer.size());
        return true;
    } catch (...) {
        aType = REG_NONE;
        aBuffer.clear();
        aSize = 0;
        return false;
    }
}

QString RegReadString(TRegRootKey aRoot, const QString &aKeyPath, const QString &aValueName)
{
    quint32 type = REG_NONE;
    QByteArray buffer;
    quint32 size = 0;
    if (!RegReadValue(aRoot, aKeyPath, aValueName, type, buffer, size))
        return QString();
    // Read back unsigned, so a stored -1 comes out as "4294967295".
    if (type == REG_DWORD && size >= 4)
        return QString::number(qFromLittleEndian<quint32>(buffer.constData()));
    QString text(reinterpret_cast<const QChar *>(buffer.constData()), int(size / 2));
    const int end = text.indexOf(QChar(0));
    return end < 0 ? text : text.left(end);
}

bool RegWriteValue(TRegRootKey aRoot, const QString &aKeyPath, const QString &aValueName, quint32 aType,
                   const QByteArray &aData, int aSize)
{
    // Checked first, because the raw reads below trust aSize.
    if (aSize < 0 || aSize > aData.size())
        return false;
    try {
        TRegistry registry(aRoot);
        if (!registry.OpenKey(aKeyPath, true))
            return false;
        if (aType == REG_SZ || aType == REG_EXPAND_SZ) {
            // The size is in bytes; an odd last byte is dropped, and the text ends at its first
            // null character.
            QString text(reinterpret_cast<const QChar *>(aData.constData()), aSize / 2);
            const int end = text.indexOf(QChar(0));
            registry.WriteString(aValueName, end < 0 ? text : text.left(end));
            return true;
        }
        if (aType == REG_DWORD && aSize >= 4) {
            registry.WriteInteger(aValueName, qFromLittleEndian<qint32>(aData.constData()));
            return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

void RegWriteString(TRegRootKey aRoot, const QString &aKeyPath, const QString &aValueName, const QString &aText)
{
    // The terminator is included here and cut off again in RegWriteValue. The result is dropped,
    // so a caller does not learn of a failed write.
    const QByteArray data(reinterpret_cast<const char *>(aText.utf16()), int((aText.size() + 1) * 2));
    RegWriteValue(aRoot, aKeyPath, aValueName, REG_SZ, data, int(data.size()));
}
