// The office suite's automation: "com.sun.star.ServiceManager" of the automation runtime.
//
// Calc is driven through its UNO service manager. Here the bridge connects to the office over
// UNO's remote protocol (a named pipe or a socket) and hands out automation objects
// (IAutomationObject) whose properties and methods are called dynamically through the office's
// own invocation service ("com.sun.star.script.Invocation"), so that callers name members as
// strings and pass variants, as they do with every other automation object.
//
// Values cross as variants: strings, numbers and Booleans as themselves, sequences as variant
// lists, objects and structures (a cell, a CellAddress) as automation objects, a null object as an
// unassigned variant. Member names are tried as given, then in the case the office knows them by.
// Every failure (no office, an unknown member, an error raised in the office, an office that went
// away) raises EOleError.
//
// Where the office is: a connection named by the caller (UNO's connection string, for example
// "uno:pipe,name=carthis;urp;StarOffice.ComponentContext" or just "pipe,name=carthis"), else the
// user's running office: the office program is asked to accept connections on a pipe of this
// user, which a running office takes over, and the bridge waits for it (an office is started when
// none runs, as the office's automation server does).
#pragma once

#include "AutomationRuntime.h"

#include <QString>

/// \brief The ProgID of the office's service manager.
QString UnoServiceManagerProgId();

/// \brief Registers the office's service manager with the automation runtime, unless a class is
/// already registered under its ProgID (the tests' scripted office stays).
void EnsureUnoServiceManagerClass();

/// \brief The connection the bridge uses; empty: the user's running office.
void SetUnoOfficeConnection(const QString &aConnection);
QString UnoOfficeConnection();

/// \brief The full UNO URL of a connection string ("pipe,name=x" gets the protocol and the
/// initial object).
QString UnoConnectionUrl(const QString &aConnection);

/// \brief A new connection's service manager, as an automation object; raises EOleError when the
/// office cannot be reached.
TAutomationRef CreateUnoServiceManager();

/// \brief The process id of the office this process started to reach the user's office (the
/// office program it ran is still running), else 0.
qint64 UnoOfficeStartedHere();
/// \brief The process group of that office (the start's own session), else 0.
qint64 UnoOfficeGroupStartedHere();

/// \brief Ends the office this process started itself, if one runs: asked over its connection,
/// then ended by its process id; one in which a document has been opened meanwhile stays (false).
/// An office the user had running is never touched.
bool EndUnoOfficeStartedHere();

/// \brief True when an office answers on the connection now (one attempt, no wait).
bool UnoOfficeAnswers(const QString &aConnection);

/// \brief The text an office object shows (a cell's text as displayed), read by a direct call of
/// its text interface rather than by name through the office's invocation service: two calls to
/// the office in place of four. False, with aText unchanged, when the object is not the office's,
/// has no text, or the call fails (the caller then asks for "String" by name, which reports the
/// error).
bool UnoObjectText(const QVariant &aObject, QString &aText);
