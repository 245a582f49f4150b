#include "CacheInfo.h"

#include "SysErrors.h"
#include "WaitClock.h"
#include "XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QUuid>

#include <map>
#include <mutex>

namespace {

const QString kIndexName = QStringLiteral("cache.dat");
const QString kKey = QStringLiteral("key");
const QString kFileName = QStringLiteral("fn");
const QString kValidUntil = QStringLiteral("vu");

struct TCacheState
{
    std::mutex Lock; // background downloads use the index as well as the main thread
    QString Path;
    QJsonArray Index;
    bool Modified = false;
    std::unique_ptr<std::map<QString, TCacheInfo::TOnDeleteProc>> OnDelete;
    std::unique_ptr<TDeleteFileThread> Cleaner;
};

TCacheState &State()
{
    static TCacheState state;
    return state;
}

QString DefaultCachePath()
{
    return GetSpecialFolder(CSIDL_LOCAL_APPDATA) + QStringLiteral("/Velmora/cache");
}

// Index of the first entry of the key (exact comparison), or -1.
qsizetype FindEntry(const QJsonArray &aIndex, const QString &aName)
{
    for (qsizetype i = 0; i < aIndex.size(); ++i)
        if (aIndex.at(i).toObject().value(kKey).toString() == aName)
            return i;
    return -1;
}

bool IsExpired(qint64 aValidUntilMs)
{
    return aValidUntilMs == 0 || aValidUntilMs < TCacheInfo::Now().toMSecsSinceEpoch();
}

// The cache's time: the wall time when a clock came into force, moved on by that clock since
// (the clock last seen is only compared, never called). With the real clock this is the wall
// time; a test clock ages the cache as it advances.
struct TCacheTime
{
    std::mutex Lock;
    IWaitClock *Clock = nullptr;
    qint64 ClockStart = 0;
    qint64 WallStart = 0;
};

// Removes the entry under the lock; gives the procedure to call once the lock is released.
TCacheInfo::TOnDeleteProc ResetLocked(TCacheState &aState, const QString &aName)
{
    const qsizetype i = FindEntry(aState.Index, aName);
    if (i >= 0) {
        aState.Index.removeAt(i);
        aState.Modified = true;
    }
    if (aState.OnDelete) {
        const auto found = aState.OnDelete->find(aName);
        if (found != aState.OnDelete->end())
            return found->second;
    }
    return {};
}

// Compact JSON as single-byte text: every character outside ASCII as a \u escape (they can
// stand only inside strings, where the escape means the same).
QByteArray ToAsciiJson(const QJsonArray &aIndex)
{
    const QString text = QString::fromUtf8(QJsonDocument(aIndex).toJson(QJsonDocument::Compact));
    QByteArray out;
    out.reserve(text.size());
    static const char hex[] = "0123456789abcdef";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u";
            out += hex[(u >> 12) & 0xF];
            out += hex[(u >> 8) & 0xF];
            out += hex[(u >> 4) & 0xF];
            out += hex[u & 0xF];
        }
    }
    return out;
}

// The parsed index, or an empty one when there is nothing to read or it is not a JSON array.
QJsonArray ParseIndex(const QByteArray &aData)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(aData, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return QJsonArray();
    return doc.array();
}

void StopCleaner()
{
    std::unique_ptr<TDeleteFileThread> cleaner;
    {
        std::lock_guard lock(State().Lock);
        cleaner = std::move(State().Cleaner);
    }
    // Joined outside the lock: the cleaner asks the index before each deletion.
}

} // namespace

bool TCacheInfo::IsPlainCacheFileName(const QString &aName)
{
    if (aName.isEmpty() || aName == QLatin1String(".") || aName == QLatin1String(".."))
        return false;
    if (aName.contains(QLatin1Char('/')) || aName.contains(QLatin1Char('\\'))
        || aName.contains(QLatin1Char(':')) || aName.contains(QChar(0)))
        return false;
    return !QDir::isAbsolutePath(aName) && aName.compare(kIndexName, Qt::CaseInsensitive) != 0;
}

void TCacheInfo::Init(QIODevice *aStream, const QString &aPath)
{
    StopCleaner();
    TCacheState &s = State();
    std::lock_guard lock(s.Lock);

    s.Path = aPath.isEmpty() ? DefaultCachePath() : aPath;
    if (!s.Path.endsWith(QLatin1Char('/')))
        s.Path += QLatin1Char('/');
    QDir().mkpath(s.Path);

    s.Modified = false;
    QByteArray data;
    if (aStream) {
        data = aStream->readAll();
    } else {
        QFile index(s.Path + kIndexName);
        if (index.exists() && index.open(QIODevice::ReadOnly))
            data = index.readAll();
    }
    s.Index = ParseIndex(data);

    QStringList keep{kIndexName};
    for (qsizetype i = s.Index.size() - 1; i >= 0; --i) {
        const QJsonValue entry = s.Index.at(i);
        const QJsonObject object = entry.toObject();
        const QString fileName = object.value(kFileName).toString();
        // An entry that is not an object, or that names anything but a plain file of the
        // cache folder, is dropped like an expired one: it must never lead outside the folder.
        if (!entry.isObject() || !IsPlainCacheFileName(fileName)
            || IsExpired(object.value(kValidUntil).toInteger(0))) {
            s.Index.removeAt(i);
            s.Modified = true;
            continue;
        }
        keep << fileName;
    }

    TCacheState *state = &s;
    s.Cleaner = std::make_unique<TDeleteFileThread>(s.Path, keep, [state](const QString &aFileName) {
        std::lock_guard guard(state->Lock);
        for (const QJsonValue &v : std::as_const(state->Index))
            if (v.toObject().value(kFileName).toString().compare(aFileName, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    });
}

void TCacheInfo::Done(QIODevice *aStream)
{
    TCacheState &s = State();
    std::lock_guard lock(s.Lock);
    if (!s.Modified)
        return;
    const QByteArray data = ToAsciiJson(s.Index);
    if (aStream) {
        if (aStream->write(data) != data.size())
            return;
    } else {
        if (s.Path.isEmpty())
            return;
        QSaveFile index(s.Path + kIndexName);
        if (!index.open(QIODevice::WriteOnly) || index.write(data) != data.size() || !index.commit())
            return;
    }
    s.Modified = false;
}

QString TCacheInfo::GetFileName(const QString &aName)
{
    TCacheState &s = State();
    TOnDeleteProc onDelete;
    {
        std::lock_guard lock(s.Lock);
        const qsizetype i = FindEntry(s.Index, aName);
        if (i < 0)
            return QString();
        const QJsonObject entry = s.Index.at(i).toObject();
        const QString fileName = entry.value(kFileName).toString();
        if (!IsPlainCacheFileName(fileName))
            return QString();
        const QString path = s.Path + fileName;
        if (QFileInfo::exists(path)) {
            if (!IsExpired(entry.value(kValidUntil).toInteger(0)))
                return path;
            // The entry itself goes at the next Init.
            if (!QFile::remove(path))
                throw Exception(QStringLiteral("Cannot delete file \"%1\"").arg(path));
            s.Modified = true;
            return QString();
        }
        onDelete = ResetLocked(s, aName);
    }
    if (onDelete)
        onDelete(aName);
    return QString();
}

QString TCacheInfo::SaveFile(const QString &aName, const QDateTime &aValidUntil)
{
    TCacheState &s = State();
    std::lock_guard lock(s.Lock);
    qsizetype i = FindEntry(s.Index, aName);
    if (i < 0) {
        s.Index.append(QJsonObject());
        i = s.Index.size() - 1;
    }
    const QString fileName = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    QJsonObject entry = s.Index.at(i).toObject();
    entry.insert(kKey, aName);
    entry.insert(kFileName, fileName);
    entry.insert(kValidUntil, aValidUntil.isValid() ? aValidUntil.toMSecsSinceEpoch() : qint64(0));
    s.Index.replace(i, entry);
    s.Modified = true;
    return s.Path + fileName;
}

void TCacheInfo::Reset(const QString &aName)
{
    TOnDeleteProc onDelete;
    {
        TCacheState &s = State();
        std::lock_guard lock(s.Lock);
        onDelete = ResetLocked(s, aName);
    }
    if (onDelete)
        onDelete(aName);
}

void TCacheInfo::Delete(const QString &aName)
{
    Reset(aName);
}

void TCacheInfo::AddOnDeleteProc(const QString &aName, TOnDeleteProc aProc)
{
    TCacheState &s = State();
    std::lock_guard lock(s.Lock);
    if (!s.OnDelete)
        s.OnDelete = std::make_unique<std::map<QString, TOnDeleteProc>>();
    (*s.OnDelete)[aName] = std::move(aProc);
}

QDateTime TCacheInfo::Now()
{
    static TCacheTime time;
    std::lock_guard guard(time.Lock);
    IWaitClock &clock = WaitClock();
    if (time.Clock != &clock) {
        time.Clock = &clock;
        time.ClockStart = clock.NowMs();
        time.WallStart = QDateTime::currentMSecsSinceEpoch();
    }
    return QDateTime::fromMSecsSinceEpoch(time.WallStart + (clock.NowMs() - time.ClockStart));
}

QString TCacheInfo::CachePath()
{
    TCacheState &s = State();
    std::lock_guard lock(s.Lock);
    return s.Path;
}

void TCacheInfo::WaitForCleaning()
{
    StopCleaner();
}

TDeleteFileThread::TDeleteFileThread(const QString &aCachePath, const QStringList &aFiles,
                                     std::function<bool(const QString &)> aStillNamed)
    : fCachePath(aCachePath), fFiles(aFiles), fStillNamed(std::move(aStillNamed))
{
    fThread = std::thread([this] { Execute(); });
}

TDeleteFileThread::~TDeleteFileThread()
{
    if (fThread.joinable())
        fThread.join();
}

void TDeleteFileThread::Execute()
{
    QSet<QString> keep;
    for (const QString &name : std::as_const(fFiles))
        keep.insert(name.toLower());
    // Plain files only: no folders, hidden or system entries; a link is removed, not followed.
    const QStringList names = QDir(fCachePath).entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (keep.contains(name.toLower()) || !TCacheInfo::IsPlainCacheFileName(name))
            continue;
        // A download may have named a new file since the list was made.
        if (fStillNamed && fStillNamed(name))
            continue;
        QFile::remove(fCachePath + name);
    }
}
