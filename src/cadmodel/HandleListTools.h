// Lists and maps of drawing-object handles. When entities travel into the CAD program every one of
// them gets a new handle there; these small abstractions pair the handles we wrote with the ones
// the CAD program reports, so that references (in xdata strings and in the model) can be rewritten.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

/// \brief A searchable list of handles.
class IHandleStringList
{
public:
    virtual ~IHandleStringList() = default;
    /// \brief The handle at the index.
    virtual QString Get_Item(int Index) const = 0;
    /// \brief The index of the handle, -1 when absent.
    virtual int IndexOf(const QString &aHandle) const = 0;
};

/// \brief A map from old to new handles.
class IHandleDictionary
{
public:
    virtual ~IHandleDictionary() = default;
    /// \brief True and the new handle when the old one is known.
    virtual bool TryGetValue(const QString &oldHandle, QString &NewHandle) const = 0;
    /// \brief True when the pair was added.
    virtual bool TryAdd(const QString &oldHandle, const QString &NewHandle) = 0;
};

/// \brief Wraps a string list of handles; the caller keeps the list alive while this object is used.
class THandleStringList : public virtual IHandleStringList
{
public:
    explicit THandleStringList(const QStringList &aHandleStringList);
    THandleStringList(QStringList &&) = delete; // a temporary list would not outlive the wrapper
    /// \brief The list's item; EListError when the index lies outside the list.
    QString Get_Item(int Index) const override;
    /// \brief The first equal item (exact, case-sensitive), -1 when absent.
    int IndexOf(const QString &aHandle) const override;

private:
    const QStringList *fHandleStringList; // not owned
};

/// \brief Stands for aCount consecutive handles from aStartHandle on, without storing them.
class TSimplySequentialHandleStringList : public virtual IHandleStringList
{
public:
    TSimplySequentialHandleStringList(qint64 aStartHandle, int aCount);
    /// \brief Upper-case hexadecimal text without leading zeros of the start handle + Index
    /// (no range check).
    QString Get_Item(int Index) const override;
    /// \brief The handle read as a hexadecimal 32-bit integer minus the start handle, when that
    /// lies in 0 .. count - 1; else -1 (also for a text that is no hexadecimal number).
    int IndexOf(const QString &aHandle) const override;

private:
    qint64 fStartHandle;
    int fCount;
};

/// \brief A dictionary of handles, owned or borrowed.
class THandleDictionary : public virtual IHandleDictionary
{
public:
    using TDict = QHash<QString, QString>;

    /// \brief Pairs old item i with new item i; a repeated old handle keeps its first pair.
    /// The new list must have at least as many items as the old one (EListError otherwise).
    THandleDictionary(const QStringList &aOldHandleStringList, const QStringList &aNewHandleStringList);
    /// \brief Uses an existing dictionary; it is freed with this object when aOwnsDict is true,
    /// otherwise the caller keeps it alive while this object is used.
    THandleDictionary(TDict *aHandleDict, bool aOwnsDict);
    ~THandleDictionary() override;
    THandleDictionary(const THandleDictionary &) = delete;
    THandleDictionary &operator=(const THandleDictionary &) = delete;

    /// \brief Adds the pair unless the old handle is present.
    bool TryAdd(const QString &oldHandle, const QString &NewHandle) override;
    /// \brief Empties NewHandle, then looks the old handle up (exact, case-sensitive).
    bool TryGetValue(const QString &oldHandle, QString &NewHandle) const override;

private:
    TDict *fHandleDict;
    bool fReleaseDict;
};

/// \brief Maps the handle at position i of the old list to the handle at position i of the new one.
class TGenericHandleDictionary : public virtual IHandleDictionary
{
public:
    TGenericHandleDictionary(std::shared_ptr<IHandleStringList> aOldHandleStringList,
                             std::shared_ptr<IHandleStringList> aNewHandleStringList);
    /// \brief False (NewHandle unchanged) when the old list does not hold the handle.
    bool TryGetValue(const QString &oldHandle, QString &NewHandle) const override;
    /// \brief Stores nothing; always false.
    bool TryAdd(const QString &oldHandle, const QString &NewHandle) override;

private:
    std::shared_ptr<IHandleStringList> fOldHandleStringList;
    std::shared_ptr<IHandleStringList> fNewHandleStringList;
};
