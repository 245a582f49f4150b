#include "CadEntityObjects.h"

#include "Corvane.h"
#include "DebugLog.h"

namespace {

bool AllOf(const QString &aText, bool (*aAccept)(QChar))
{
    for (const QChar c : aText)
        if (!aAccept(c))
            return false;
    return true;
}

bool IsHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool IsDecimalDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsSymbolChar(QChar c)
{
    return (c.unicode() < 128 && c.isLetterOrNumber()) || QStringLiteral("$_-*:.!").contains(c);
}

} // namespace

bool IsCadHandleText(const QString &aHandle, int aPlatform)
{
    switch (aPlatform) {
    case cadAcadR14:
    case cadAcad:
    case cadIcad:
    case cadRvxCad:
        return !aHandle.isEmpty() && aHandle.size() <= 16 && AllOf(aHandle, IsHexDigit);
    case cadUstn7:
    case cadUstn: {
        const QString digits = aHandle.startsWith(QLatin1Char('-')) ? aHandle.mid(1) : aHandle;
        return !digits.isEmpty() && digits.size() <= 19 && AllOf(digits, IsDecimalDigit);
    }
    default:
        return false;
    }
}

bool IsLispSymbolText(const QString &aName)
{
    if (aName.isEmpty() || aName.size() > 255 || !AllOf(aName, IsSymbolChar))
        return false;
    bool number = false;
    aName.toDouble(&number);
    return !number;
}

void CadHandleToObjectEx(const QVariant &aHandle, const QString &aModelRefP, QVariant &Obj)
{
    Obj = 1;
    if (!CadUseOle)
        return;
    const QString handle = aHandle.toString();
    try {
        if (CadPlatform == cadAcad || CadPlatform == cadIcad) {
            Obj = OleCall(CadDocument, QStringLiteral("HandleToObject"), {handle});
        } else if (CadPlatform == cadUstn) {
            const QVariant id = OleCall(CadApplication, QStringLiteral("DLongFromString"), {handle});
            bool refOk = false;
            const qint64 modelRefP = aModelRefP.trimmed().toLongLong(&refOk);
            const QVariant model =
                refOk && modelRefP != 0
                    ? OleCall(CadApplication, QStringLiteral("MdlGetModelReferenceFromModelRefP"), {modelRefP})
                    : OleGet(CadApplication, QStringLiteral("ActiveModelReference"));
            Obj = OleCall(model, QStringLiteral("GetElementByID"), {id});
        }
    } catch (const std::exception &e) {
        Obj = 1;
        DebugLog(QStringLiteral("CadHandleToObject(%1): %2").arg(handle, QString::fromLocal8Bit(e.what())));
    }
}

void CadHandleToObject(const QVariant &aHandle, QVariant &Obj)
{
    CadHandleToObjectEx(aHandle, QString(), Obj);
}

void GetCadEntityHandle(const QVariant &aObj, QString &Handle)
{
    Handle.clear();
    try {
        if (CadPlatform == cadUstn)
            Handle = OleCall(CadApplication, QStringLiteral("DLongToString"), {OleGet(aObj, QStringLiteral("ID"))})
                         .toString();
        else
            Handle = OleGet(aObj, QStringLiteral("handle")).toString();
    } catch (...) {
        Handle.clear();
    }
}

void DetectIcadItemIndexBase()
{
    CadIcadItemBase = 0;
    if (CadPlatform != cadIcad || CadVersion == 222 || CadVersion == 223)
        return;
    int count = 0;
    try {
        count = OleGet(CadModelSpace, QStringLiteral("Count")).toInt();
    } catch (...) {
        count = 0;
    }
    if (count <= 0)
        return;
    try {
        const QVariant document = OleGet(CadApplication, QStringLiteral("ActiveDocument"));
        const QVariant item = OleCall(OleGet(document, QStringLiteral("ModelSpace")), QStringLiteral("Item"), {0});
        if (OleGet(item, QStringLiteral("handle")).toString().isEmpty())
            CadIcadItemBase = 1;
    } catch (...) {
        CadIcadItemBase = 1;
    }
}

QString EscapeLispPath(const QString &aPath)
{
    QString escaped = aPath;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return escaped;
}
