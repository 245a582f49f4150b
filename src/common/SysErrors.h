// The error classes shared by every library: a base class carrying the user-facing text, the
// family of floating-point errors that the arithmetic raises explicitly (floating-point traps
// stay off, so each routine checks its operands and throws where the error arises), list index errors and
// failed assertions of the task framework.
#pragma once

#include <QString>

#include <stdexcept>

/// \brief Base of the system's own errors; the message is the text shown to the user.
class Exception : public std::runtime_error
{
public:
    explicit Exception(const QString &aMessage)
        : std::runtime_error(aMessage.toStdString()), FMessage(aMessage)
    {
    }
    const QString &Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};

/// \brief Base of the floating-point errors (division by zero, overflow, invalid operation).
class EMathError : public Exception
{
public:
    using Exception::Exception;
};

class EZeroDivide : public EMathError
{
public:
    EZeroDivide() : EMathError(QStringLiteral("Floating point division by zero")) {}
    using EMathError::EMathError;
};

class EOverflow : public EMathError
{
public:
    EOverflow() : EMathError(QStringLiteral("Floating point overflow")) {}
    using EMathError::EMathError;
};

class EInvalidOp : public EMathError
{
public:
    EInvalidOp() : EMathError(QStringLiteral("Invalid floating point operation")) {}
    using EMathError::EMathError;
};

/// \brief An argument outside the range a routine accepts ("Invalid argument").
class EInvalidArgument : public EMathError
{
public:
    EInvalidArgument() : EMathError(QStringLiteral("Invalid argument")) {}
    using EMathError::EMathError;
};

/// \brief Index out of the bounds of a list ("List index out of bounds (%d)").
class EListError : public Exception
{
public:
    explicit EListError(int aIndex)
        : Exception(QStringLiteral("List index out of bounds (%1)").arg(aIndex))
    {
    }
    using Exception::Exception;
};

/// \brief A failed assertion, raised as an error instead of ending the program.
class EAssertionFailed : public Exception
{
public:
    using Exception::Exception;
};

/// \brief A value read as a type it does not hold ("Invalid class typecast").
class EInvalidCast : public Exception
{
public:
    EInvalidCast() : Exception(QStringLiteral("Invalid class typecast")) {}
    using Exception::Exception;
};

/// \brief A text that does not hold the number it should ("'%s' is not a valid floating point value").
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};
