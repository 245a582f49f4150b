// The connection to the office suite's Calc: its service manager, reached through the automation
// runtime as "com.sun.star.ServiceManager", and the services made from it when connecting.
// One connection per process, used by the spreadsheet connector (XlsConnector.h).
//
// The office is the user's running office, or the one the settings name: key "UnoConnection" of
// section "Office" in the program's settings file, a UNO connection string such as
// "pipe,name=calc" or "socket,host=localhost,port=2002".
#pragma once

#include "SysErrors.h"

#include <QString>
#include <QVariant>

/// \brief A failed office connection or file-name conversion.
class EOOoError : public Exception
{
public:
    using Exception::Exception;
};

/// \brief Connects the office unless a held connection still answers (it is tested by creating
/// the desktop); raises EOOoError ("OpenOffice connection is impossible", "Impossible to create
/// service : %s") or the automation error of the attempt.
void ConnectOpenOffice();
/// \brief Drops the connection and its services; the office keeps running.
void DisconnectOpenOffice();
/// \brief True while a service manager is held.
bool IsOpenOfficeConnected();

/// \brief The held service manager and the services made from it (unassigned when none).
QVariant OOoServiceManager();
QVariant OOoDesktop();
QVariant OOoDispatcher();
QVariant OOoIntrospection();
QVariant OOoCoreReflection();

/// \brief The office's URL of a file name. A name with an explicit scheme ("file:///", "ftp://",
/// "http://", "https://", "news:", "mailto:", "macro:", "private:") is a URL already and is kept;
/// any other name is a path (made absolute) that the office's file content provider converts.
/// Raises EOOoError ("ConvertToURL impossible") when the office gives no URL.
QString ConvertToURL(const QString &aFileName);
