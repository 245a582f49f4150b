// Copies the properties of one object to another of a like kind (the main window clones menu
// items with it).
#pragma once

class QObject;

namespace TKordelLibVcl {

class TRuntime
{
public:
    TRuntime() = delete;
    /// \brief Copies every property of aSource, in order of name, that aDestination has too and
    /// can write: numbers, integers, booleans, characters, enumerations and flags, object
    /// references, key sequences (shortcuts) and texts. The object name is never copied; lists,
    /// records, 64-bit integers and other kinds are left out.
    static void Assign(QObject *aSource, QObject *aDestination);
};

} // namespace TKordelLibVcl
