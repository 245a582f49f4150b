/*
 * Keeps byte data under text keys in memory and stores it in a binary file: an eight-byte
 * signature, then records of a key, a 32-bit length and the data. The signature tells text keys
 * from the older integer keys, and OpenAttributeStore converts the older form on opening. Both
 * forms are read through TStoreReader and written through StoreWriteFile, which replaces the old
 * file by a rename, so a failed write leaves the old one in place. Set changes memory alone; the
 * disk follows at Save or, for changes still unsaved, in the destructor.
 */
#include "AttributeStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtEndian>

#include <algorithm>
#include <vector>
#include <cstdio>
#include <sys/stat.h>

// The version record shares the key space with the ordinary records, so this name must not be used
// for data.
const QString AttributeStoreVersionKey = QStringLiteral("_VERSION_");
// The same text that the conversion in OpenAttributeStore gives the integer ID -1.
const QString AttributeStoreDrawingKey = QStringLiteral("-1");

namespace {

// Both signatures must be exactly StoreSignatureSize bytes long, since the loaders skip that many
// and AttributeStoreFileForm compares that many.
const QByteArray StoreStringSignature = QByteArrayLiteral("RVXBSTR1");
const QByteArray StoreIntegerSignature = QByteArrayLiteral("RVXBINT1");
constexpr qsizetype StoreSignatureSize = 8;
// A store holds texts of a drawing's elements; a file above this is not one.
constexpr qint64 StoreFileLimit = qint64(1) << 31;

// One cell for the whole process: a hook set here sees the writes of every store.
TAttributeStoreWriteHook &StoreWriteHookCell()
{
    static TAttributeStoreWriteHook hook;
    return hook;
}

QByteArray StoreReadFile(const QString &aFileName)
{
    QFile file(aFileName);
    if (!QFileInfo(aFileName).isFile() || !file.open(QIODevice::ReadOnly))
        throw EAttributeStoreError(QStringLiteral("Nie można odczytać pliku atrybutów %1").arg(aFileName));
    // Checked before reading, so that an oversized file is refused without taking memory for it.
    if (file.size() > StoreFileLimit)
        throw EAttributeStoreError(QStringLiteral("Plik atrybutów %1 jest za duży").arg(aFileName));
    return file.readAll();
}

// A bounded reader over the file's bytes: every length is checked against what is left.
class TStoreReader
{
public:
    TStoreReader(const QByteArray &aBytes, const QString &aFileName) : FBytes(aBytes), FFileName(aFileName) {}
    bool AtEnd() const { return FPos >= FBytes.size(); }
    // The temporary array from Take lives until the end of the full expression, so the pointer is
    // still valid during the conversion.
    quint32 UInt32() { return qFromLittleEndian<quint32>(Take(4).constData()); }
    qint64 Int64() { return qFromLittleEndian<qint64>(Take(8).constData()); }
    QByteArray Bytes(quint32 aSize) { return Take(qsizetype(aSize)); }
    void Skip(qsizetype aSize) { Take(aSize); }

private:
    QByteArray Take(qsizetype aSize)
    {
        // Compares with what is left instead of adding to FPos, so a huge length cannot overflow
        // the sum. With 20 bytes, FPos 12 and a size of 9, only 8 are left: it throws, naming byte
        // 12.
        if (aSize > FBytes.size() - FPos)
            throw EAttributeStoreError(
                QStringLiteral("Plik atrybutów %1 jest uszkodzony (bajt %2)").arg(FFileName).arg(FPos));
        const QByteArray part = FBytes.mid(FPos, aSize);
        FPos += aSize;
        return part;
    }

    // A reference, not a copy: the array must outlive the reader.
    const QByteArray &FBytes;
    QString FFileName;
    qsizetype FPos = 0;
};

void StoreAppendUInt32(QByteArray &aOut, quint32 aValue)
{
    char buffer[4];
    // The byte order is fixed, so files can move between machines: 258 becomes 02 01 00 00.
    qToLittleEndian(aValue, buffer);
    aOut.append(buffer, 4);
}

void StoreAppendInt64(QByteArray &aOut, qint64 aValue)
{
    char buffer[8];
    qToLittleEndian(aValue, buffer);
    aOut.append(buffer, 8);
}

// Writes the records one by one into a new file beside aFileName and renames it over the file.
template <typename TRecords, typename TAppend>
void StoreWriteFile(const QString &aFileName, const QByteArray &aSignature, const TRecords &aRecords, TAppend aAppend)
{
    // Made in the target's own folder, because a rename replaces a file in one step only within
    // one file system. Until auto-removal is turned off at the end, each early exit deletes it.
    QTemporaryFile file(aFileName + QStringLiteral(".XXXXXX"));
    if (!file.open())
        throw EAttributeStoreError(QStringLiteral("Nie można zapisać pliku atrybutów %1").arg(aFileName));
    // The store keeps the permissions it had.
    struct stat old {};
    // QTemporaryFile creates its file for the owner alone; a store that did not exist before keeps
    // that mode.
    if (::stat(QFile::encodeName(aFileName).constData(), &old) == 0)
        ::fchmod(file.handle(), old.st_mode & 07777);
    const auto fail = [&] {
        file.close();
        return EAttributeStoreError(QStringLiteral("Nie można zapisać pliku atrybutów %1").arg(aFileName));
    };
    if (file.write(aSignature) != aSignature.size())
        throw fail();
    qsizetype written = 0;
    QByteArray buffer;
    // One record at a time is encoded, so a large store is not held in memory a second time as
    // file bytes.
    for (const auto &record : aRecords) {
        buffer.clear();
        aAppend(buffer, record);
        if (file.write(buffer) != buffer.size())
            throw fail();
        ++written;
        // Flushed first, so that the count the hook gets covers records already handed to the
        // system. A hook that throws ends the write with the old file untouched.
        if (StoreWriteHookCell()) {
            if (!file.flush())
                throw fail();
            StoreWriteHookCell()(written);
        }
    }
    // Writes may be buffered, so an error can first show here; it has to be caught before the
    // rename replaces the old file.
    if (!file.flush())
        throw fail();
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(aFileName).constData()) != 0)
        throw EAttributeStoreError(QStringLiteral("Nie można zapisać pliku atrybutów %1").arg(aFileName));
    file.setAutoRemove(false);
}

void StoreAppendStringRecord(QByteArray &aOut, const QString &aKey, const QByteArray &aData)
{
    const QByteArray key = aKey.toUtf8();
    // The length counts UTF-8 bytes, not characters. Key "-1" with 3 bytes of data takes 4 + 2 + 4
    // + 3 = 13 bytes.
    StoreAppendUInt32(aOut, quint32(key.size()));
    aOut.append(key);
    StoreAppendUInt32(aOut, quint32(aData.size()));
    aOut.append(aData);
}

void StoreWriteStrings(const QString &aFileName, const std::vector<std::pair<QString, QByteArray>> &aRecords)
{
    StoreWriteFile(aFileName, StoreStringSignature, aRecords,
                   [](QByteArray &aOut, const std::pair<QString, QByteArray> &aRecord) {
                       StoreAppendStringRecord(aOut, aRecord.first, aRecord.second);
                   });
}

} // namespace

TAttributeStore::~TAttributeStore()
{
    if (!FModified)
        return;
    // An exception must not leave a destructor, so a failure here becomes a warning; a caller who
    // has to know of it calls Save itself.
    try {
        Save();
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    }
}

QByteArray TAttributeStore::Get(const QString &aKey, bool *aFound) const
{
    // A missing key and a key with empty data both return an empty array; aFound tells them apart.
    const auto it = FRecords.constFind(aKey);
    if (aFound)
        *aFound = it != FRecords.constEnd();
    return it != FRecords.constEnd() ? *it : QByteArray();
}

void TAttributeStore::Set(const QString &aKey, const QByteArray &aData)
{
    FRecords.insert(aKey, aData);
    FModified = true;
}

QStringList TAttributeStore::Keys() const
{
    QStringList keys = FRecords.keys();
    // QHash has no fixed order. The sort is by text, so "10" comes before "9".
    std::sort(keys.begin(), keys.end());
    return keys;
}

void TAttributeStore::Save()
{
    // The version record first, the others in key order, so that a file is the same each time.
    std::vector<std::pair<QString, QByteArray>> records;
    records.reserve(size_t(FRecords.size()));
    if (FRecords.contains(AttributeStoreVersionKey))
        records.emplace_back(AttributeStoreVersionKey, FRecords.value(AttributeStoreVersionKey));
    for (const QString &key : Keys())
        if (key != AttributeStoreVersionKey)
            records.emplace_back(key, FRecords.value(key));
    StoreWriteStrings(FFileName, records);
    // Reached only when the write succeeded; after a failed Save the flag stays set and the
    // destructor tries again.
    FModified = false;
}

void TAttributeStore::Load()
{
    const QByteArray bytes = StoreReadFile(FFileName);
    if (!bytes.startsWith(StoreStringSignature))
        throw EAttributeStoreError(QStringLiteral("%1 nie jest plikiem atrybutów").arg(FFileName));
    TStoreReader reader(bytes, FFileName);
    reader.Skip(StoreSignatureSize);
    // Filled apart from FRecords, so a damaged file throws with the records in memory unchanged. A
    // successful load replaces them, unsaved changes included.
    QHash<QString, QByteArray> records;
    while (!reader.AtEnd()) {
        // The key is read in a statement of its own, because the order in which function arguments
        // are evaluated is not fixed and the key must be taken before the data. If a key repeats,
        // the last record wins.
        const QString key = QString::fromUtf8(reader.Bytes(reader.UInt32()));
        records.insert(key, reader.Bytes(reader.UInt32()));
    }
    FRecords = std::move(records);
    FModified = false;
}

TAttributeStoreForm AttributeStoreFileForm(const QString &aFileName)
{
    QFile file(aFileName);
    if (!QFileInfo(aFileName).isFile() || !file.open(QIODevice::ReadOnly))
        return TAttributeStoreForm::Unknown;
    // A file shorter than the signature gives fewer bytes, matches neither form and counts as
    // Unknown.
    const QByteArray signature = file.read(StoreSignatureSize);
    if (signature == StoreStringSignature)
        return TAttributeStoreForm::StringKeys;
    if (signature == StoreIntegerSignature)
        return TAttributeStoreForm::IntegerKeys;
    return TAttributeStoreForm::Unknown;
}

std::map<qint64, QByteArray> ReadIntegerAttributeStore(const QString &aFileName)
{
    const QByteArray bytes = StoreReadFile(aFileName);
    if (!bytes.startsWith(StoreIntegerSignature))
        throw EAttributeStoreError(QStringLiteral("%1 nie jest plikiem atrybutów").arg(aFileName));
    TStoreReader reader(bytes, aFileName);
    reader.Skip(StoreSignatureSize);
    std::map<qint64, QByteArray> records;
    while (!reader.AtEnd()) {
        const qint64 id = reader.Int64();
        records[id] = reader.Bytes(reader.UInt32());
    }
    return records;
}

void WriteIntegerAttributeStore(const QString &aFileName, const std::map<qint64, QByteArray> &aRecords)
{
    StoreWriteFile(aFileName, StoreIntegerSignature, aRecords,
                   [](QByteArray &aOut, const std::pair<const qint64, QByteArray> &aRecord) {
                       // A record is 8 bytes of ID, 4 of length and the data, so 5 bytes of data
                       // make a record of 17. The map hands them over in ascending ID order.
                       StoreAppendInt64(aOut, aRecord.first);
                       StoreAppendUInt32(aOut, quint32(aRecord.second.size()));
                       aOut.append(aRecord.second);
                   });
}

std::unique_ptr<TAttributeStore> OpenAttributeStore(const QString &aFileName)
{
    auto store = std::make_unique<TAttributeStore>(aFileName);
    // A new store is saved at once, so the file exists with its version record when the caller
    // gets the store.
    if (!QFileInfo::exists(aFileName)) {
        store->Set(AttributeStoreVersionKey, QByteArrayLiteral("1"));
        store->Save();
        return store;
    }
    if (AttributeStoreFileForm(aFileName) == TAttributeStoreForm::StringKeys) {
        store->Load();
        // A text-key file with no version data goes on to ReadIntegerAttributeStore, which throws
        // because the signature differs; a file of unknown form ends the same way.
        if (!store->Get(AttributeStoreVersionKey).isEmpty())
            return store;
    }
    // The older form: its records under their decimal IDs, written beside and renamed over the
    // file only when all are written.
    const std::map<qint64, QByteArray> old = ReadIntegerAttributeStore(aFileName);
    std::vector<std::pair<QString, QByteArray>> records;
    records.reserve(old.size() + 1);
    records.emplace_back(AttributeStoreVersionKey, QByteArrayLiteral("1"));
    for (const auto &[id, data] : old)
        records.emplace_back(QString::number(id), data);
    StoreWriteStrings(aFileName, records);
    // Read back from the file, so memory holds what was written and FModified stays clear.
    store->Load();
    return store;
}

// Returns the previous hook so that the caller can put it back; an empty one ends the flush after
// each record.
TAttributeStoreWriteHook SetAttributeStoreWriteHook(TAttributeStoreWriteHook aHook)
{
    TAttributeStoreWriteHook old = std::move(StoreWriteHookCell());
    StoreWriteHookCell() = std::move(aHook);
    return old;
}
