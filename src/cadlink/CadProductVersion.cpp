/*
 * Finds out which release of the CAD program is connected and keeps the answer in globals for
 * other code. GetCadProductVersion settles the platform, then gets the version text over
 * automation or, for MicroStation without it, from a BASIC macro that writes a temporary answer
 * file. UstnVersionNumber turns MicroStation's text into a number, from which the V8 flag follows;
 * the other programs' texts are cut to a whole number. A reader closes the link again if its own
 * ConnectCad call opened it.
 */
#include "CadProductVersion.h"

#include "CadCommandChannel.h"
#include "CadCommandText.h"
#include "CadLinkSettings.h"
#include "CadLinkStartup.h"
#include "Corvane.h"
#include "AnsiCodePage.h"
#include "DebugLog.h"
#include "RvxUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>

bool CadUstnRedline = false;
bool CadUstnV8OrLater = false;

namespace {

// The answer file of the version macro holds two short lines; anything larger is not its answer.
constexpr qint64 VersionAnswerMaxBytes = 4096;

// MicroStation's version text over a BASIC macro (MbeSession); the product code goes to aProduct
// (-1 when not read). Empty when the macro did not answer.
QString UstnVersionTextByMacro(int &aProduct)
{
    aProduct = -1;
    QString stem;
    try {
        stem = UniqueTempName();
    } catch (...) {
        DebugLog(QStringLiteral("GetCadProductVersion: no temporary name"));
        return QString();
    }
    const QString answer = stem + QStringLiteral(".tmp");
    QString version;
    const TCadCommandText answerText = CadBasicString(answer);
    if (!answerText.Ok()) {
        DebugLog(QStringLiteral("GetCadProductVersion: ") + answerText.Refusal);
    } else {
        // The macro prints the version first and the product code second, and the reading below
        // relies on that order. The list is a shared global, so whatever an earlier query left in
        // it is replaced.
        UstnQueryMacroLines = QStringList{QStringLiteral("Sub main"),
                                          QStringLiteral("Dim version as String"),
                                          QStringLiteral("Dim product as Integer"),
                                          QStringLiteral("version = MbeSession.msVersion"),
                                          QStringLiteral("product = MbeSession.msProduct"),
                                          QStringLiteral("Open ") + answerText.Text + QStringLiteral(" For Output As #1"),
                                          QStringLiteral("Print #1,version"),
                                          QStringLiteral("Print #1,product"),
                                          QStringLiteral("Close #1"),
                                          QStringLiteral("End Sub")};
        if (RunUstnBasicMacroWithInfo(UstnQueryMacroLines) > 0 && QFileInfo::exists(answer)) {
            const QStringList lines = ReadCadAnswerLines(answer, VersionAnswerMaxBytes);
            // value() gives an empty string for a line that is not there, so a short answer leaves
            // the version empty or the product at -1 instead of reading past the list.
            version = lines.value(0).trimmed();
            bool ok = false;
            const int product = lines.value(1).trimmed().toInt(&ok);
            if (ok)
                aProduct = product;
        }
    }
    RemoveCadAnswerFile(answer, QStringLiteral("GetCadProductVersion"));
    RemoveCadAnswerFile(stem, QStringLiteral("GetCadProductVersion"));
    return version;
}

float UstnProductVersion()
{
    const bool opened = ConnectCad();
    QString text;
    if (CadUseOle && CadPlatform == cadUstn) {
        try {
            const QString fullName = OleGet(CadApplication, QStringLiteral("FullName")).toString();
            // Set before the version is asked for: if the second call throws, the text is cleared
            // but this flag keeps its new value.
            CadUstnRedline = fullName.contains(QLatin1String("BentleyRdl"));
            text = OleGet(CadApplication, QStringLiteral("version")).toString();
        } catch (...) {
            text.clear();
        }
    } else {
        int product = -1;
        text = UstnVersionTextByMacro(product);
        // A product code that was not read (-1) leaves the redline flag as an earlier call set it.
        if (product >= 0)
            CadUstnRedline = product == 100;
    }
    bool readable = false;
    const double number = UstnVersionNumber(text, readable);
    // A text too short to read gives no number to compare, so the platform decides instead.
    CadUstnV8OrLater = readable ? number >= 8 : CadPlatform == cadUstn;
    if (opened)
        DisconnectCad();
    return float(number);
}

// A version text read as a whole number (the part before the decimal separator); 0 when the text
// is no number.
float TruncatedVersion(const QString &aText)
{
    const QString text = aText.trimmed();
    if (!IsFloatStr(text))
        return 0;
    return float(std::trunc(LooseStrToFloat(text)));
}

// A property of the application object over automation, read as a truncated number; 0 when the
// program does not answer.
float ApplicationVersion(const QString &aProperty, int aCharacters)
{
    const bool opened = ConnectCad();
    float version = 0;
    try {
        const QString text = OleGet(CadApplication, aProperty).toString();
        version = TruncatedVersion(aCharacters > 0 ? text.left(aCharacters) : text);
    } catch (...) {
        version = 0;
    }
    if (opened)
        DisconnectCad();
    return version;
}

} // namespace

double UstnVersionNumber(const QString &aText, bool &aReadable)
{
    aReadable = aText.size() >= 2;
    if (!aReadable)
        return 0;
    QString text = aText;
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        text[point] = QLatin1Char(',');
        text.remove(QLatin1Char('.'));
    }
    // These marks go as a whole, or their digits would run into the number. The letter e goes
    // last, because the search for "Version" still needs it.
    text.remove(QStringLiteral("x86"));
    text.remove(QStringLiteral("x64"));
    text.replace(QStringLiteral("Wersja"), QStringLiteral("Version"));
    const qsizetype version = text.indexOf(QStringLiteral("Version"));
    if (version >= 0)
        text.remove(0, version + 7);
    text.remove(QLatin1Char('-'));
    text.remove(QLatin1Char('e'));
    text.remove(QLatin1Char('E'));
    return LooseStrToFloat(text);
}

float GetCadProductVersion()
{
    EnsureCadPlatform();
    float version = -100;
    switch (CadPlatform) {
    case cadUstn7:
    case cadUstn:
        version = UstnProductVersion();
        break;
    case cadAcadR14:
    case cadAcad:
    case cadIcad:
        // The release number leads the version text ("24.1s (LMS Tech)").
        version = CadUseOle ? ApplicationVersion(QStringLiteral("Version"), 2) : -100;
        break;
    case cadTurboCad:
        version = ApplicationVersion(QStringLiteral("Version"), 0);
        break;
    case cadDesignCad:
        version = ApplicationVersion(QStringLiteral("ProgramVersion"), 0);
        break;
    default:
        break;
    }
    // The stored value is also what ReadBackUstnEntities compares with 10 to choose its road, so
    // it has to be filled before entities are read.
    CadProductVersion = version;
    return version;
}
