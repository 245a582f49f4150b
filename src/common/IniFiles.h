// A Windows-style ini file ([Section] lines and key=value lines) read and written in place.
// Settings files and language files are edited by users and by other programs, so the file
// keeps its own lines, order, comments and line ends; only the line of a written key changes.
// Every write reaches the disk at once, so another program reading the file sees it.
#pragma once

#include "SysErrors.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>

#include <sys/types.h>

/// \brief Failure to write an ini file ("Unable to write to %s") or a name the format cannot hold.
class EIniFileException : public Exception
{
public:
    using Exception::Exception;
};

/// \brief Text encodings of ini and language files.
enum class TIniEncoding { Utf8, Utf8Bom, Windows1250 };

/// \brief Decodes the text of a file: UTF-8 when it starts with a BOM or is valid UTF-8,
/// otherwise Windows-1250 (files written by the Windows programs); aEncoding tells which.
QString DecodeIniText(const QByteArray &aBytes, TIniEncoding &aEncoding);

/// \brief An ini file. Sections and keys are matched ignoring case; the first of duplicate
/// sections or keys wins. Values are trimmed, and one pair of enclosing quotes is dropped.
/// The file is read again when it changed on disk since the last access.
class TIniFile
{
public:
    explicit TIniFile(const QString &aFileName);

    const QString &FileName() const { return FFileName; }
    /// \brief Whether reads drop one pair of enclosing quotes (on by default, as the profile
    /// functions do; language files keep their values as written).
    void SetStripQuotes(bool aStrip) { FStripQuotes = aStrip; }
    /// \brief Looks for changes made by others at most every aMilliseconds (0, the default:
    /// at every access). Our own writes are seen at once either way.
    void SetRecheckInterval(int aMilliseconds) { FRecheckMs = aMilliseconds; }
    /// \brief Reads the file again at the next access, whatever the recheck interval (after the
    /// file was changed beside this object, as the forms' grid blocks are appended to it).
    void Reread() const { FLoaded = false; }

    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) const;
    /// \brief The value when the key exists (an empty value included); false when it is missing.
    bool TryReadString(const QString &Section, const QString &Ident, QString &aValue) const;
    /// \brief Decimal, "$" or "0x" hexadecimal; Default when absent or not a 32-bit integer.
    int ReadInteger(const QString &Section, const QString &Ident, int Default) const;
    /// \brief ReadInteger(..., Default ? 1 : 0) != 0.
    bool ReadBool(const QString &Section, const QString &Ident, bool Default) const;
    /// \brief The number written with "," or "." as decimal separator; Default otherwise.
    double ReadFloat(const QString &Section, const QString &Ident, double Default) const;

    /// \brief Sets the key's value (adding the section and key when missing) and saves the file.
    /// Line breaks in the value become blanks (a line break would start a new key).
    /// Raises EIniFileException when the file cannot be written.
    void WriteString(const QString &Section, const QString &Ident, const QString &Value);
    void WriteInteger(const QString &Section, const QString &Ident, int Value);
    /// \brief Writes "1" or "0".
    void WriteBool(const QString &Section, const QString &Ident, bool Value);
    /// \brief Writes the number in the user's format (decimal separator of the system locale).
    void WriteFloat(const QString &Section, const QString &Ident, double Value);

    bool SectionExists(const QString &Section) const;
    bool ValueExists(const QString &Section, const QString &Ident) const;
    /// \brief The keys of a section in file order (each key once).
    QStringList ReadSection(const QString &Section) const;
    /// \brief The section names in file order (each once).
    QStringList ReadSections() const;
    /// \brief The "key=value" lines of a section in file order.
    QStringList ReadSectionValues(const QString &Section) const;

    /// \brief Removes the key's line; saves only when there was one.
    void DeleteKey(const QString &Section, const QString &Ident);
    /// \brief Removes every section of that name with its lines; saves only when there was one.
    void EraseSection(const QString &Section);

private:
    struct TStamp {
        bool Exists = false;
        dev_t Device = 0;
        ino_t Inode = 0;
        off_t Size = 0;
        long long MTimeNs = 0;
        bool operator==(const TStamp &) const = default;
    };
    static TStamp StampOf(const QString &aFileName);
    void Refresh() const;
    void Save();
    // Line index of the first section header of that name, -1 when absent.
    int FindSection(const QString &Section) const;
    // End (exclusive) of the section body starting after header line aHeader.
    int SectionEnd(int aHeader) const;
    int FindKey(int aHeader, const QString &Ident) const;
    static bool ParseKeyLine(const QString &aLine, QString &aKey, QString &aValue);
    // Lookups by name are hashed: language files hold thousands of keys and every message
    // shown to the user is one lookup. Rebuilt after each change of the lines.
    void BuildIndex() const;
    void Changed() const { FIndexValid = false; }

    QString FFileName;
    mutable QStringList FLines;
    mutable TStamp FStamp;
    mutable bool FLoaded = false;
    mutable TIniEncoding FEncoding = TIniEncoding::Utf8;
    mutable bool FCrLf = false;
    bool FStripQuotes = true;
    int FRecheckMs = 0;
    mutable QElapsedTimer FChecked;
    mutable bool FIndexValid = false;
    mutable QHash<QString, int> FSectionIndex; // folded section name -> first header line
    mutable QHash<QString, int> FKeyIndex;     // header line + "\n" + folded key -> first key line
};

/// \brief Reads an integer as the ini functions do: blanks around, a sign, decimal or "$"/"0x" hex.
bool IniTextToInt(const QString &aText, int &aValue);

/// \brief Reads a number from a settings value: the first "," becomes "." and the rest must be
/// an invariant number (blanks around and a leading sign allowed; no grouping, no inf/nan).
bool IniTextToFloat(const QString &aText, double &aValue);
