// The side-car attribute store: a file named after a MicroStation design file with ".rvxb"
// appended, kept beside it, that holds attribute texts by element ID. Records: "_VERSION_" = "1"
// (the string-keyed form), "-1" the drawing's own text, the decimal element ID each element's.
// An older form keys its records by integer ID and has no "_VERSION_" record; opening it converts
// it to the string-keyed form.
//
// File layout (little-endian): an 8-byte signature ("RVXBSTR1" string keys, "RVXBINT1" integer
// keys), then records until the end: string form: key length (uint32), key (UTF-8), data length
// (uint32), data; integer form: ID (int64), data length (uint32), data. Data are bytes, text in
// the ANSI code page of the tools that write them. A length that reaches past the end is an error.
//
// Every write goes to a new file beside the store and is renamed over it only when complete: a
// conversion or save cut short leaves the file as it was.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

/// \brief A store that cannot be read or written; the message names the file.
class EAttributeStoreError : public std::runtime_error
{
public:
    explicit EAttributeStoreError(const QString &aMessage) : std::runtime_error(aMessage.toUtf8().toStdString()) {}
};

/// \brief The key that marks the string-keyed form, and its value.
extern const QString AttributeStoreVersionKey; // "_VERSION_"
/// \brief The key of the drawing's own attribute text.
extern const QString AttributeStoreDrawingKey; // "-1"

/// \brief An open string-keyed store. Changes reach the file through Save, and when the store
/// is freed with unsaved changes (a failure then is only logged).
class TAttributeStore
{
public:
    explicit TAttributeStore(const QString &aFileName) : FFileName(aFileName) {}
    ~TAttributeStore();
    TAttributeStore(const TAttributeStore &) = delete;
    TAttributeStore &operator=(const TAttributeStore &) = delete;

    const QString &FileName() const { return FFileName; }
    /// \brief The record's data; aFound (when given) tells whether the key is there.
    QByteArray Get(const QString &aKey, bool *aFound = nullptr) const;
    bool Contains(const QString &aKey) const { return FRecords.contains(aKey); }
    /// \brief Adds or replaces a record.
    void Set(const QString &aKey, const QByteArray &aData);
    QStringList Keys() const;
    qsizetype Count() const { return FRecords.size(); }
    bool Modified() const { return FModified; }

    /// \brief Writes the store (beside, then renamed over the file); raises EAttributeStoreError.
    void Save();
    /// \brief Reads a string-keyed store; raises EAttributeStoreError when the file cannot be
    /// read or is not that form.
    void Load();

private:
    QString FFileName;
    QHash<QString, QByteArray> FRecords;
    bool FModified = false;
};

/// \brief What a file holds: no store, the string-keyed form, the integer-keyed form.
enum class TAttributeStoreForm { Unknown, StringKeys, IntegerKeys };
/// \brief The form of the file (Unknown also when it cannot be read).
TAttributeStoreForm AttributeStoreFileForm(const QString &aFileName);

/// \brief Reads the records of an older integer-keyed store; raises EAttributeStoreError.
std::map<qint64, QByteArray> ReadIntegerAttributeStore(const QString &aFileName);
/// \brief Writes an integer-keyed store (as the older tools left them; tests and conversions
/// use it); raises EAttributeStoreError.
void WriteIntegerAttributeStore(const QString &aFileName, const std::map<qint64, QByteArray> &aRecords);

/// \brief Opens the store: a missing file becomes a new string-keyed store with "_VERSION_" =
/// "1" (saved at once); a string-keyed store whose "_VERSION_" is set is read; otherwise the file
/// is the older integer-keyed form, and its records are written under their decimal IDs into a
/// new string-keyed store beside it, which replaces the file only when complete. Raises
/// EAttributeStoreError.
std::unique_ptr<TAttributeStore> OpenAttributeStore(const QString &aFileName);

/// \brief Called while a store file is written, after each record, with the records written so
/// far (tests stop a conversion midway through it); empty: none. Returns the one it replaces.
using TAttributeStoreWriteHook = std::function<void(qsizetype aRecordsWritten)>;
TAttributeStoreWriteHook SetAttributeStoreWriteHook(TAttributeStoreWriteHook aHook);
