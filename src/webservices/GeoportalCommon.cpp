/*
 * Turns a negative result code into the Polish message shown for it; success and unlisted codes
 * share the default branch, which empties the caller's string so that no earlier message survives
 * in it.
 */
#include "GeoportalCommon.h"

bool TGeoportalCommon::StrValueOfError(int aErrorValue, QString &aErrorMsg)
{
    switch (aErrorValue) {
    case gprUnknown:
        aErrorMsg = QStringLiteral("Nierozpoznany błąd.");
        return true;
    case gprUserBreak:
        aErrorMsg = QStringLiteral("Proces przerwany przez uzytkownika.");
        return true;
    case gprNoValidAnswer:
        aErrorMsg = QStringLiteral("Dla przyjętych kryteriów serwis nie zwrócił poprawnej odpowiedzi.");
        return true;
    case gprConnection:
        aErrorMsg = QStringLiteral("Problem z dostępem do internetu.");
        return true;
    default:
        aErrorMsg.clear();
        return false;
    }
}
