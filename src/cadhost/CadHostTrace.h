// The trace format of the CAD host, shared with the tests of the CAD link: one line per automation
// call or DDE execute, "Object.Member(arg, arg)", and the host's own events on lines that start
// with "Host: ".
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

/// \brief A text in double quotes, with \\, \", \r, \n, \t, \e (ESC) and \xHH for the other
/// control characters.
QString CadHostQuote(const QString &aText);
/// \brief A value as the trace writes it: strings quoted, integers as digits, booleans True/False,
/// reals in the invariant form, an object as "Object", no value as "Empty".
QString CadHostTraceValue(const QVariant &aValue);
/// \brief "Object.Member(arg, arg)", with " !failed" appended for a failed call.
QString CadHostTraceCall(const QString &aObject, const QString &aMember, const QVariantList &aArgs, bool aFailed);
