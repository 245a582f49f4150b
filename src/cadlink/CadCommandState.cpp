#include "CadCommandState.h"

#include "CadCommandChannel.h"
#include "CadCommandText.h"
#include "CadEntityObjects.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "RvxUtils.h"

#include <QFileInfo>

namespace {

// A variable's value written into a file by LISP: the system variable (princ) on the first line,
// the LISP variable of that name (print) on the next one.
QVariant LispVariableByFile(const QString &aName)
{
    if (!IsLispSymbolText(aName)) {
        DebugLog(QStringLiteral("GetCadVariable: \"%1\" is no variable name").arg(aName));
        return QVariant();
    }
    QString path;
    try {
        path = UniqueTempName();
    } catch (...) {
        DebugLog(QStringLiteral("GetCadVariable: no temporary name"));
        return QVariant();
    }
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const TCadCommandText pathText = CadLispString(path, TCadUnicodeEscapes::Refused);
    const TCadCommandText nameText = CadLispString(aName, TCadUnicodeEscapes::Refused);
    QVariant value;
    if (!pathText.Ok() || !nameText.Ok()) {
        DebugLog(QStringLiteral("GetCadVariable: ") + pathText.Refusal + nameText.Refusal);
    } else {
        const QString cr = QStringLiteral("\r");
        const QString program = QStringLiteral("(setq f (open ") + pathText.Text + QStringLiteral(" \"a\"))") + cr +
                                QStringLiteral("(princ (getvar ") + nameText.Text + QStringLiteral(") f)") + cr +
                                QStringLiteral("(print ") + aName + QStringLiteral(" f)") + cr +
                                QStringLiteral("(close f)") + cr;
        if (RunLispProgram(program) == 1 && QFileInfo::exists(path)) {
            const QStringList lines = ReadCadAnswerLines(path);
            int at = lines.value(0).trimmed().isEmpty() ? 1 : 0;
            QString text = lines.value(at).trimmed();
            if (text == QLatin1String("nil"))
                text = lines.value(at + 1).trimmed();
            value = text;
        }
    }
    RemoveCadAnswerFile(path, QStringLiteral("GetCadVariable"));
    return value;
}

// A configuration variable of MicroStation by a BASIC macro.
QVariant UstnConfigVarByMacro(const QString &aName)
{
    QString path;
    try {
        path = UniqueTempName();
    } catch (...) {
        DebugLog(QStringLiteral("GetCadVariable: no temporary name"));
        return QVariant();
    }
    const TCadCommandText nameText = CadBasicString(aName);
    const TCadCommandText pathText = CadBasicString(path);
    QVariant value;
    if (!nameText.Ok() || !pathText.Ok()) {
        DebugLog(QStringLiteral("GetCadVariable: ") + nameText.Refusal + pathText.Refusal);
    } else {
        const QStringList lines{QStringLiteral("Sub main"),
                                QStringLiteral("Dim vv as String"),
                                QStringLiteral("vv = MbeGetConfigVar(") + nameText.Text + QStringLiteral(")"),
                                QStringLiteral("Open ") + pathText.Text + QStringLiteral(" For Output As #1"),
                                QStringLiteral("Print #1,vv"),
                                QStringLiteral("Close #1"),
                                QStringLiteral("End Sub")};
        if (RunUstnBasicMacroWithInfo(lines) > 0 && QFileInfo::exists(path))
            value = ReadCadAnswerLines(path).value(0);
    }
    RemoveCadAnswerFile(path, QStringLiteral("GetCadVariable"));
    return value;
}

} // namespace

void GetCadVariable(const QString &aName, QVariant &Value)
{
    Value = 1;
    const bool opened = ConnectCad();
    if (CadPlatform == cadAcad || CadPlatform == cadIcad) {
        QVariant read;
        if (!CadIcadOldCommandLine) {
            // Some products take the name only as an automation string: a second try.
            for (int attempt = 0; attempt < 2 && !read.isValid(); ++attempt) {
                try {
                    read = OleCall(CadDocument, QStringLiteral("GetVariable"), {aName});
                } catch (...) {
                    read = QVariant();
                }
            }
        }
        if (!read.isValid() || read.isNull())
            read = LispVariableByFile(aName);
        if (read.isValid())
            Value = read;
    } else if (CadPlatform == cadUstn && CadUseOle) {
        try {
            Value = OleCall(OleGet(CadApplication, QStringLiteral("ActiveWorkspace")),
                            QStringLiteral("ConfigurationVariableValue"), {aName, true});
        } catch (...) {
            // The value stays as it was.
        }
    } else if (CadPlatform == cadUstn || CadPlatform == cadUstn7) {
        const QVariant read = UstnConfigVarByMacro(aName);
        if (read.isValid())
            Value = read;
    }
    if (opened)
        DisconnectCad();
}
