// The national territorial division (TERYT) as a tree of names with their codes: voivodeships,
// the counties below them and, where a list supplies them, communes. The lists come from the
// parcel-location service as pipe-separated text and stay 31 days in the download cache.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

/// \brief The territorial-code tree.
class TTerytCode
{
public:
    /// \brief One node: a unit's name as the list writes it and its code.
    class TItem
    {
    public:
        TItem(const QString &aName, TItem *aOwner);
        const QString &Name() const { return fName; }
        const QString &TerytCode() const { return fTerytCode; }
        void SetTerytCode(const QString &aCode) { fTerytCode = aCode; }
        TItem *Owner() const { return fOwner; }
        /// \brief The first child of exactly that name (case-sensitive), else null.
        TItem *Item(const QString &aName) const;
        /// \brief The child that appeared at position aIndex.
        TItem *ItemAt(int aIndex) const { return fItems[size_t(aIndex)].get(); }
        int Count() const { return int(fItems.size()); }
        /// \brief A new child appended in order of first appearance.
        TItem *Add(const QString &aName);

    private:
        QString fName;
        TItem *fOwner = nullptr;
        std::vector<std::unique_ptr<TItem>> fItems;
        QString fTerytCode;
    };

    /// \brief The days a downloaded list stays valid in the download cache.
    static constexpr int CacheDays = 31;

    /// \brief Creates the root and loads the county list.
    TTerytCode();
    ~TTerytCode();
    TTerytCode(const TTerytCode &) = delete;
    TTerytCode &operator=(const TTerytCode &) = delete;

    /// \brief The code of the node named by "voivodeship|county|commune" ("voivodeship|" for a
    /// voivodeship); empty when unknown. A node without a code has its list loaded once more.
    QString GetTeryt(const QString &aPath);
    /// \brief Appends the names of the children of the node named by the path (the root for an
    /// empty path); the number appended, 0 for an unknown node.
    int GetNames(const QString &aPath, QStringList &aNames) const;

    /// \brief The list addresses on the parcel-location service.
    static QString CountyListUrl();
    static QString VoivodeshipListUrl();

    /// \brief Reads one list file into the tree (first line must be "0"); false when it was not
    /// read.
    bool ReadListFile(const QString &aFileName);

private:
    void LoadTerytList(const QString &aUrl);

    std::unique_ptr<TItem> fStart;
    bool fInProcess = false;
};
