/*
 * Emulates a registry on text files: a root key is one file, a key path one [section], a value one
 * name=value line. File contents are not cached between calls: an operation resolves its path,
 * asks RootFile for the file name, takes gRegistryLock, loads the whole file and, if it changed
 * something, saves the whole file again. RootFile takes the same non-recursive lock, so it must be
 * called before the lock is taken, or the thread would block on itself. Opening a key just stores
 * its path and mode in the TRegistry object.
 */
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

#include <optional>
#include <vector>

namespace {

// One value of a key. An empty Name is the key's default value, written as "@" in the file.
// IsInteger tells which of Text and Number counts; WriteValue resets the other one.
struct TRegValue {
    QString Name;
    bool IsInteger = false;
    QString Text;
    int Number = 0;
};

// One section of the file. Path is in the form NormalizeKey gives, which the comparisons in
// SameName and IsBelow rely on.
struct TRegKeyData {
    QString Path;
    std::vector<TRegValue> Values;
};

using TRegFile = std::vector<TRegKeyData>;

QMutex gRegistryLock; // one process may use the registry from several threads
// Overrides indexed by TRegRootKey; an empty entry means the default location. Guarded by
// gRegistryLock.
QString gRootFiles[2];

// Brings a path to the form used for comparing: backslashes between the parts, none at the ends
// and none doubled. "/SOFTWARE//Arvex/" becomes "SOFTWARE\Arvex", and "\" becomes the empty path,
// which stands for the root.
QString NormalizeKey(QString aKey)
{
    aKey.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QStringList parts = aKey.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// True for sub-keys at any depth, not for the key itself. The separator test keeps siblings apart:
// "SOFTWARE\Arvex2" starts with "SOFTWARE\Arvex" but has "2" where a backslash is required. An
// empty aKey matches no normalized path, so callers handle the root themselves.
bool IsBelow(const QString &aPath, const QString &aKey)
{
    return aPath.size() > aKey.size() && aPath.at(aKey.size()) == QLatin1Char('\\')
           && SameName(aPath.left(aKey.size()), aKey);
}

// Names and texts may hold anything; line breaks, backslashes and the characters that the
// line syntax gives a meaning ("=", a leading "@", "[" or ";") are escaped.
QString Escape(const QString &aText, bool aName)
{
    // With aName set, "a=b" becomes "a\x3db", and a value really named "@" becomes "\x40", which
    // keeps it distinct from the default value. In texts "=" stays as it is, because the line is
    // split at the first unescaped one.
    QString out;
    for (int i = 0; i < aText.size(); ++i) {
        const QChar c = aText.at(i);
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (aName && (c == QLatin1Char('=') || (i == 0 && QStringLiteral("@[;\"").contains(c))))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Reverses Escape. A backslash before a character without a special meaning yields that character,
// which is how "\\" turns back into one backslash; a lone backslash at the end of the text is
// kept.
QString Unescape(const QString &aText)
{
    QString out;
    for (int i = 0; i < aText.size(); ++i) {
        const QChar c = aText.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= aText.size()) {
            out += c;
            continue;
        }
        const QChar n = aText.at(++i);
        if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (n == QLatin1Char('x') && i + 2 < aText.size()) {
            bool ok = false;
            const ushort code = aText.mid(i + 1, 2).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 2;
            }
        } else
            out += n;
    }
    return out;
}

// Splits "name=value" at the first "=" that is not escaped.
int FindAssignment(const QString &aLine)
{
    // The character after a backslash is skipped unread, so an escaped "=" does not end the name.
    // An "=" at index 0 gives an empty name, while -1 means the line is no assignment.
    for (int i = 0; i < aLine.size(); ++i) {
        if (aLine.at(i) == QLatin1Char('\\'))
            ++i;
        else if (aLine.at(i) == QLatin1Char('='))
            return i;
    }
    return -1;
}

// Parses the file into sections in file order; a file that cannot be opened reads as empty.
// Comments and lines that do not parse are not part of the result, so a later SaveFile does not
// write them back.
TRegFile LoadFile(const QString &aFileName)
{
    TRegFile result;
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    TRegKeyData *current = nullptr;
    for (QString line : lines) {
        // Escape writes a carriage return inside a text as "\r", so a raw one here belongs to a
        // CRLF line end.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            result.push_back({NormalizeKey(line.mid(1, line.size() - 2)), {}});
            // Growing the vector may move its elements, so the pointer is taken anew after each
            // push_back.
            current = &result.back();
            continue;
        }
        const int eq = FindAssignment(line);
        // Assignments before the first section header have no key to go to and are skipped.
        if (!current || eq < 0)
            continue;
        TRegValue value;
        const QString rawName = line.left(eq);
        // The comparison uses the raw name: a bare "@" is the default value, whereas the escaped
        // "\x40" is a value named "@".
        value.Name = rawName == QLatin1String("@") ? QString() : Unescape(rawName);
        const QString raw = line.mid(eq + 1);
        if (raw.startsWith(QLatin1String("dword:"))) {
            bool ok = false;
            value.IsInteger = true;
            // Read as unsigned so that negative numbers survive: -1 is stored as dword:ffffffff,
            // which would not fit a signed parse, and the cast turns it back into -1.
            value.Number = static_cast<int>(raw.mid(6).toUInt(&ok, 16));
            if (!ok)
                continue;
        } else if (raw.size() >= 2 && raw.startsWith(QLatin1Char('"')) && raw.endsWith(QLatin1Char('"'))) {
            // Just the outer quotes are removed, by position, so quotes inside the text need no
            // escaping.
            value.Text = Unescape(raw.mid(1, raw.size() - 2));
        } else {
            continue;
        }
        current->Values.push_back(value);
    }
    return result;
}

// Rewrites the whole file from aData. aWhat is the key or value name that goes into the error
// message.
void SaveFile(const QString &aFileName, const TRegFile &aData, const QString &aWhat)
{
    QString text;
    for (const TRegKeyData &key : aData) {
        text += QLatin1Char('[') + key.Path + QLatin1String("]\n");
        for (const TRegValue &value : key.Values) {
            text += value.Name.isEmpty() ? QStringLiteral("@") : Escape(value.Name, true);
            text += QLatin1Char('=');
            if (value.IsInteger)
                text += QStringLiteral("dword:%1").arg(static_cast<uint>(value.Number), 8, 16, QLatin1Char('0'));
            else
                text += QLatin1Char('"') + Escape(value.Text, false) + QLatin1Char('"');
            text += QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
    }
    QDir().mkpath(QFileInfo(aFileName).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed save
    // leaves the old contents in place and a reader does not meet a half-written file.
    QSaveFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(aWhat));
}

// Finds the section written for exactly this path, or null. The pointer goes into aFile and is
// valid until that vector grows or shrinks.
TRegKeyData *FindKey(TRegFile &aFile, const QString &aPath)
{
    for (TRegKeyData &key : aFile)
        if (SameName(key.Path, aPath))
            return &key;
    return nullptr;
}

// A key also exists when just a sub-key has a section: "[SOFTWARE\Arvex\Corvane]" makes
// "SOFTWARE\Arvex" exist. FindKey can therefore return null for a key that this reports as
// existing. The empty path is the root, which needs no section.
bool KeyExistsIn(const TRegFile &aFile, const QString &aPath)
{
    if (aPath.isEmpty())
        return true;
    for (const TRegKeyData &key : aFile)
        if (SameName(key.Path, aPath) || IsBelow(key.Path, aPath))
            return true;
    return false;
}

std::optional<TRegValue> FindValue(const TRegFile &aFile, const QString &aPath, const QString &aName)
{
    for (const TRegKeyData &key : aFile)
        if (SameName(key.Path, aPath))
            for (const TRegValue &value : key.Values)
                if (SameName(value.Name, aName))
                    return value;
    return std::nullopt;
}

} // namespace

TRegistry::TRegistry(TRegRootKey aRootKey) : FRootKey(aRootKey) {}

void TRegistry::SetRootKey(TRegRootKey aRootKey)
{
    // The open path belongs to the old root key, so it is dropped before the root changes.
    CloseKey();
    FRootKey = aRootKey;
}

// Looks in order at the override from SetRootFile, the environment variable and the built-in
// default. The environment is read again at each call, so a change shows at the next operation.
QString TRegistry::RootFile(TRegRootKey aRootKey)
{
    QMutexLocker lock(&gRegistryLock);
    if (!gRootFiles[aRootKey].isEmpty())
        return gRootFiles[aRootKey];
    if (aRootKey == HKEY_CURRENT_USER) {
        const QString env = qEnvironmentVariable("CARTHIS_REGISTRY_HKCU");
        if (!env.isEmpty())
            return env;
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
               + QStringLiteral("/Arvex/registry.ini");
    }
    const QString env = qEnvironmentVariable("CARTHIS_REGISTRY_HKLM");
    return env.isEmpty() ? QStringLiteral("/etc/xdg/Arvex/registry.ini") : env;
}

void TRegistry::SetRootFile(TRegRootKey aRootKey, const QString &aFileName)
{
    QMutexLocker lock(&gRegistryLock);
    gRootFiles[aRootKey] = aFileName;
}

// With "SOFTWARE\Arvex" open, "Corvane" gives "SOFTWARE\Arvex\Corvane" and "\Corvane" gives
// "Corvane". While no key is open, paths count from the root.
QString TRegistry::Resolve(const QString &aKey) const
{
    const bool absolute = aKey.startsWith(QLatin1Char('\\')) || !FOpen;
    const QString key = NormalizeKey(aKey);
    if (absolute || FCurrentPath.isEmpty())
        return key;
    return key.isEmpty() ? FCurrentPath : FCurrentPath + QLatin1Char('\\') + key;
}

void TRegistry::CheckWritable() const
{
    if (!FOpen || FReadOnly)
        throw ERegistryException(QStringLiteral("Registry key not open for writing"));
}

// The object's state changes after everything else has succeeded, so a failed call leaves the key
// that was open before still open.
bool TRegistry::OpenKey(const QString &aKey, bool aCanCreate)
{
    const QString path = Resolve(aKey);
    const QString file = RootFile(FRootKey);
    QMutexLocker lock(&gRegistryLock);
    TRegFile data = LoadFile(file);
    if (!KeyExistsIn(data, path)) {
        if (!aCanCreate)
            return false;
        // One section for the full path is enough; KeyExistsIn derives the parents from it.
        data.push_back({path, {}});
        try {
            SaveFile(file, data, path);
        } catch (const ERegistryException &) {
            return false;
        }
    }
    FCurrentPath = path;
    FOpen = true;
    FReadOnly = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &aKey)
{
    const QString path = Resolve(aKey);
    const QString file = RootFile(FRootKey);
    QMutexLocker lock(&gRegistryLock);
    if (!KeyExistsIn(LoadFile(file), path))
        return false;
    FCurrentPath = path;
    FOpen = true;
    FReadOnly = true;
    return true;
}

void TRegistry::CloseKey()
{
    FCurrentPath.clear();
    FOpen = false;
    FReadOnly = false;
}

bool TRegistry::KeyExists(const QString &aKey) const
{
    const QString path = Resolve(aKey);
    const QString file = RootFile(FRootKey);
    QMutexLocker lock(&gRegistryLock);
    return KeyExistsIn(LoadFile(file), path);
}

bool TRegistry::DeleteKey(const QString &aKey)
{
    const QString path = Resolve(aKey);
    if (path.isEmpty())
        return false;
    const QString file = RootFile(FRootKey);
    QMutexLocker lock(&gRegistryLock);
    TRegFile data = LoadFile(file);
    const auto before = data.size();
    // Sub-keys are sections of their own and have to be removed together with the key.
    std::erase_if(data, [&](const TRegKeyData &k) { return SameName(k.Path, path) || IsBelow(k.Path, path); });
    if (data.size() == before)
        return false;
    SaveFile(file, data, path);
    return true;
}

bool TRegistry::ValueExists(const QString &aName) const
{
    if (!FOpen)
        return false;
    const QString file = RootFile(FRootKey);
    QMutexLocker lock(&gRegistryLock);
    return FindValue(LoadFile(file), FCurrentPath, aName).has_value();
}

// A closed key reads like a missing value here, whereas ReadInteger raises in that case.
QString TRegistry::ReadString(const QString &aName) const
{
    if (!FOpen)
        return QString();
    const QString file = RootFile(FRootKey);
    QMutexLocker lock(&gRegistryLock);
    const auto value = FindValue(LoadFile(file), FCurrentPath, aName);
    if (!value)
        return QString();
    if (value->IsInteger)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(aName));
    return value->Text;
}

int TRegistry::ReadInteger(const QString &aName) const
{
    const QString file = RootFile(FRootKey);
    QMutexLocker lock(&gRegistryLock);
    const auto value = FOpen ? FindValue(LoadFile(file), FCurrentPath, aName) : std::nullopt;
    if (!value || !value->IsInteger)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(aName));
    return value->Number;
}

// Creates or overwrites one value. Loading, changing and saving happen under one lock, so that two
// threads writing different values do not undo each other's change.
void TRegistry::WriteValue(const QString &aName, bool aIsInteger, const QString &aText, int aNumber)
{
    CheckWritable();
    const QString file = RootFile(FRootKey);
    QMutexLocker lock(&gRegistryLock);
    TRegFile data = LoadFile(file);
    TRegKeyData *key = FindKey(data, FCurrentPath);
    // An open key may lack a section of its own: it may exist through a sub-key alone, or have
    // been deleted since it was opened. Writing then creates the section.
    if (!key) {
        data.push_back({FCurrentPath, {}});
        key = &data.back();
    }
    TRegValue *target = nullptr;
    for (TRegValue &v : key->Values)
        if (SameName(v.Name, aName))
            target = &v;
    if (!target) {
        key->Values.push_back({aName, aIsInteger, QString(), 0});
        target = &key->Values.back();
    }
    // Name is left alone, so an existing value keeps its first spelling, while its kind may change
    // from text to integer or back.
    target->IsInteger = aIsInteger;
    target->Text = aIsInteger ? QString() : aText;
    target->Number = aIsInteger ? aNumber : 0;
    SaveFile(file, data, aName);
}

void TRegistry::WriteString(const QString &aName, const QString &aValue)
{
    WriteValue(aName, false, aValue, 0);
}

void TRegistry::WriteInteger(const QString &aName, int aValue)
{
    WriteValue(aName, true, QString(), aValue);
}

bool TRegistry::DeleteValue(const QString &aName)
{
    CheckWritable();
    const QString file = RootFile(FRootKey);
    QMutexLocker lock(&gRegistryLock);
    TRegFile data = LoadFile(file);
    TRegKeyData *key = FindKey(data, FCurrentPath);
    if (!key)
        return false;
    const auto before = key->Values.size();
    std::erase_if(key->Values, [&](const TRegValue &v) { return SameName(v.Name, aName); });
    // Nothing matched, so the file is left untouched.
    if (key->Values.size() == before)
        return false;
    SaveFile(file, data, aName);
    return true;
}

QStringList TRegistry::GetValueNames() const
{
    QStringList names;
    if (!FOpen)
        return names;
    const QString file = RootFile(FRootKey);
    QMutexLocker lock(&gRegistryLock);
    TRegFile data = LoadFile(file);
    // The default value appears in the list as an empty string.
    if (const TRegKeyData *key = FindKey(data, FCurrentPath))
        for (const TRegValue &v : key->Values)
            names << v.Name;
    return names;
}

QStringList TRegistry::GetKeyNames() const
{
    QStringList names;
    if (!FOpen)
        return names;
    const QString file = RootFile(FRootKey);
    QMutexLocker lock(&gRegistryLock);
    const TRegFile data = LoadFile(file);
    for (const TRegKeyData &key : data) {
        QString rest;
        if (FCurrentPath.isEmpty())
            rest = key.Path;
        else if (IsBelow(key.Path, FCurrentPath))
            rest = key.Path.mid(FCurrentPath.size() + 1);
        else
            continue;
        // Deeper sections count through their first part: with "SOFTWARE" open,
        // "SOFTWARE\Arvex\Corvane" leaves "Arvex\Corvane" and yields "Arvex". Several sections
        // below one child give the same name, so repeats are dropped ignoring case.
        const QString child = rest.section(QLatin1Char('\\'), 0, 0);
        if (!child.isEmpty() && !names.contains(child, Qt::CaseInsensitive))
            names << child;
    }
    return names;
}
