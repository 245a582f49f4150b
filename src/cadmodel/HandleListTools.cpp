#include "HandleListTools.h"

#include "IniFiles.h"
#include "SysErrors.h"

#include <charconv>

THandleStringList::THandleStringList(const QStringList &aHandleStringList)
    : fHandleStringList(&aHandleStringList)
{
}

QString THandleStringList::Get_Item(int Index) const
{
    if (Index < 0 || Index >= fHandleStringList->size())
        throw EListError(Index);
    return fHandleStringList->at(Index);
}

int THandleStringList::IndexOf(const QString &aHandle) const
{
    return int(fHandleStringList->indexOf(aHandle));
}

TSimplySequentialHandleStringList::TSimplySequentialHandleStringList(qint64 aStartHandle, int aCount)
    : fStartHandle(aStartHandle), fCount(aCount)
{
}

QString TSimplySequentialHandleStringList::Get_Item(int Index) const
{
    // Two's complement for a negative sum, as the handle texts of a 64-bit integer are written.
    const quint64 value = quint64(fStartHandle) + quint64(qint64(Index));
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    return QString::fromLatin1(buffer, result.ptr - buffer).toUpper();
}

int TSimplySequentialHandleStringList::IndexOf(const QString &aHandle) const
{
    // The handle is read as the settings file reads a "$" number: hexadecimal, 32 bits. Up to
    // seven bare digits, the handles of a drawing, are read here: no sign, blank or overflow.
    int number = 0;
    bool read = aHandle.size() >= 1 && aHandle.size() <= 7;
    for (qsizetype i = 0; read && i < aHandle.size(); ++i) {
        const char16_t c = aHandle[i].unicode();
        const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                          : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                                   : -1;
        read = digit >= 0;
        number = number * 16 + digit;
    }
    if (!read && !IniTextToInt(QLatin1Char('$') + aHandle, number))
        return -1;
    const qint64 d = qint64(number) - fStartHandle;
    return d >= 0 && d < fCount ? int(d) : -1;
}

THandleDictionary::THandleDictionary(const QStringList &aOldHandleStringList,
                                     const QStringList &aNewHandleStringList)
    : fHandleDict(nullptr), fReleaseDict(true)
{
    // A shorter new list is a caller error: refused as the list access would fail, before
    // anything is built.
    if (aNewHandleStringList.size() < aOldHandleStringList.size())
        throw EListError(int(aNewHandleStringList.size()));
    auto dict = std::make_unique<TDict>();
    dict->reserve(aOldHandleStringList.size());
    for (qsizetype i = 0; i < aOldHandleStringList.size(); ++i)
        if (!dict->contains(aOldHandleStringList[i])) // a repeated old handle keeps its first pair
            dict->insert(aOldHandleStringList[i], aNewHandleStringList[i]);
    fHandleDict = dict.release();
}

THandleDictionary::THandleDictionary(TDict *aHandleDict, bool aOwnsDict)
    : fHandleDict(aHandleDict), fReleaseDict(aOwnsDict)
{
    if (fHandleDict == nullptr) {
        // No dictionary given: keep an empty one of our own rather than fail on every lookup.
        fHandleDict = new TDict;
        fReleaseDict = true;
    }
}

THandleDictionary::~THandleDictionary()
{
    if (fReleaseDict)
        delete fHandleDict;
}

bool THandleDictionary::TryAdd(const QString &oldHandle, const QString &NewHandle)
{
    if (fHandleDict->contains(oldHandle))
        return false;
    fHandleDict->insert(oldHandle, NewHandle);
    return true;
}

bool THandleDictionary::TryGetValue(const QString &oldHandle, QString &NewHandle) const
{
    NewHandle.clear();
    const auto it = fHandleDict->constFind(oldHandle);
    if (it == fHandleDict->constEnd())
        return false;
    NewHandle = it.value();
    return true;
}

TGenericHandleDictionary::TGenericHandleDictionary(std::shared_ptr<IHandleStringList> aOldHandleStringList,
                                                   std::shared_ptr<IHandleStringList> aNewHandleStringList)
    : fOldHandleStringList(std::move(aOldHandleStringList)), fNewHandleStringList(std::move(aNewHandleStringList))
{
}

bool TGenericHandleDictionary::TryGetValue(const QString &oldHandle, QString &NewHandle) const
{
    if (!fOldHandleStringList || !fNewHandleStringList)
        return false;
    const int i = fOldHandleStringList->IndexOf(oldHandle);
    if (i == -1)
        return false;
    NewHandle = fNewHandleStringList->Get_Item(i);
    return true;
}

bool TGenericHandleDictionary::TryAdd(const QString &, const QString &)
{
    return false;
}
