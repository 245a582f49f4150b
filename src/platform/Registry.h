// A small stand-in for the Windows registry: two root keys, each an ini-style text file.
// HKEY_CURRENT_USER lives in the user's XDG configuration folder, HKEY_LOCAL_MACHINE in a
// system-wide file; a key path such as "SOFTWARE\Arvex\Corvane" is one section of its file.
// As in the registry, key and value names are matched ignoring case and keep the case they
// were created with. Each write goes to the file at once (atomically), so two objects over
// one root key see each other's changes.
#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

enum TRegRootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

/// \brief A registry operation that failed (a value of the wrong kind, a file not written).
class ERegistryException : public std::runtime_error
{
public:
    explicit ERegistryException(const QString &aMessage)
        : std::runtime_error(aMessage.toStdString()), FMessage(aMessage)
    {
    }
    const QString &Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};

/// \brief Access to one key at a time of one root key.
class TRegistry
{
public:
    explicit TRegistry(TRegRootKey aRootKey = HKEY_CURRENT_USER);

    TRegRootKey RootKey() const { return FRootKey; }
    /// \brief Changes the root key; closes the key that was open.
    void SetRootKey(TRegRootKey aRootKey);
    /// \brief The open key's path, empty when none is open.
    QString CurrentPath() const { return FCurrentPath; }

    /// \brief Opens aKey (relative to the open key unless it starts with "\"); with aCanCreate
    /// a missing key is created. False when the key is missing or cannot be created.
    bool OpenKey(const QString &aKey, bool aCanCreate);
    /// \brief Opens an existing key for reading; writes through it raise ERegistryException.
    bool OpenKeyReadOnly(const QString &aKey);
    void CloseKey();
    bool KeyExists(const QString &aKey) const;
    /// \brief Deletes the key, its values and its sub-keys; false when it did not exist.
    bool DeleteKey(const QString &aKey);

    bool ValueExists(const QString &aName) const;
    /// \brief The string value; empty when missing. A value of another kind raises.
    QString ReadString(const QString &aName) const;
    /// \brief The integer value; a missing value or one of another kind raises.
    int ReadInteger(const QString &aName) const;
    void WriteString(const QString &aName, const QString &aValue);
    void WriteInteger(const QString &aName, int aValue);
    bool DeleteValue(const QString &aName);
    /// \brief The value names of the open key, in the order they were written.
    QStringList GetValueNames() const;
    /// \brief The names of the direct sub-keys of the open key.
    QStringList GetKeyNames() const;

    /// \brief The file that holds aRootKey.
    static QString RootFile(TRegRootKey aRootKey);
    /// \brief Moves aRootKey to another file (tests, portable set-ups); empty restores the
    /// default: $CARTHIS_REGISTRY_HKCU / $CARTHIS_REGISTRY_HKLM when set, else
    /// <XDG config home>/Arvex/registry.ini and /etc/xdg/Arvex/registry.ini.
    static void SetRootFile(TRegRootKey aRootKey, const QString &aFileName);

private:
    QString Resolve(const QString &aKey) const;
    void CheckWritable() const;
    void WriteValue(const QString &aName, bool aIsInteger, const QString &aText, int aNumber);

    TRegRootKey FRootKey;
    QString FCurrentPath;
    bool FOpen = false;
    bool FReadOnly = false;
};
