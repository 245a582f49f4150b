// The saved filters of the attribute tables: one process-wide list of named filter expressions,
// kept per group (a table window's group is usually its layer name or list title) and backed by
// a small text file in the user's application-data folder, read at start-up and written at the
// end when changed.
//
// File: one line per filter, group "~" name "|" value (the expression without its "@"). A "|",
// "~" or "%" in a group or name is written as "%7C", "%7E" or "%25", so reference layers (whose
// names hold "|") keep their filters; lines without such escapes read as they always did.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

/// \brief One saved filter of a group.
struct TFilterEntry {
    QString Name;
    QString Value;
    bool operator==(const TFilterEntry &o) const { return Name == o.Name && Value == o.Value; }
};

class TFilterManager
{
public:
    TFilterManager() = delete;

    /// \brief Sets the filter's value: a new name is appended, an existing one replaced in place,
    /// an empty value removes it. Line breaks in the value become blanks (one line per filter).
    static void AddFilter(const QString &aGroup, const QString &aName, const QString &aValue);
    /// \brief Removes the filter when present.
    static void DelFilter(const QString &aGroup, const QString &aName);
    /// \brief Replaces the group's filters by aData (in its order); the group's filters move to
    /// the end of the list, the other groups keep their order.
    static void SetFilter(const QString &aGroup, const std::vector<TFilterEntry> &aData);
    /// \brief Appends every group not yet in aData, in file order.
    static void GetGroups(QStringList &aData);
    /// \brief Appends the filters of the group (matched exactly), in file order.
    static void GetValues(const QString &aGroup, std::vector<TFilterEntry> &aData);
    /// \brief The value of one filter; empty when there is none.
    static QString GetValue(const QString &aGroup, const QString &aName);

    /// \brief Clears the list, creates the file's folder, reads the file when it exists.
    static void Load();
    /// \brief Writes the file when the list changed (replacing it whole); false when it could
    /// not be written (the list stays changed).
    static bool Save();
    /// \brief <application data>/Velmora/<program>/<program>.fd, unless a file was set.
    static QString GetFileName();
    /// \brief Uses another file (tests); empty restores the default.
    static void SetFileName(const QString &aFileName);
    static bool Changed();
    /// \brief The lines as they are written to the file.
    static QStringList Lines();
};
