/*
 * Remembers the settings last sent to the CAD program and, separately, reads the program's current
 * ones in MicroStation's numbers. The two halves share no state: GetCadActiveSettings neither uses
 * nor fills the cache. It picks one road by platform: MicroStation automation, a Basic macro whose
 * answer comes back through a file, or the variables and active tables of the AutoCAD family. Each
 * road gathers a complete answer before it writes an output, so a failed read leaves the caller's
 * values alone.
 */
#include "CadActiveSettings.h"

#include "CadCommandChannel.h"
#include "CadCommandState.h"
#include "CadCommandText.h"
#include "CadLinkStartup.h"
#include "CadPropertyCodes.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "RvxUtils.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

QString CachedCadLayer;
// -3 lies below the special colours -1 (by layer) and -2 (by block), so the first colour asked for
// differs from it and is sent.
int CachedCadColor = -3;
int CachedCadWeight = -3;
QString CachedCadLineType;
double CachedTextHeight = 0;
double CachedTextWidth = 0;
qint16 CachedTextJustification = 0;
bool TextBackgroundMask = false;

// Puts back the same values the definitions above start with. A cached setting added later must be
// reset here too, or a batch could skip sending it because of a value left from earlier work.
void ResetCadActiveSettingsCache()
{
    CachedCadColor = -3;
    CachedCadWeight = -3;
    CachedCadLineType.clear();
    CachedCadLayer.clear();
    CachedTextHeight = 0;
    CachedTextWidth = 0;
    CachedTextJustification = 0;
    TextBackgroundMask = false;
}

namespace {

void SettingsLog(const QString &aText)
{
    DebugLog(QStringLiteral("GetCadActiveSettings: ") + aText);
}

// Infinite, NaN and huge values (1e9 and above in size) become 0 before the conversion, so the
// result fits an int. Halves round away from zero: 2.5 gives 3, -2.5 gives -3.
int RoundedNumber(const QString &aText)
{
    const double value = LooseStrToFloat(aText);
    return std::isfinite(value) && std::fabs(value) < 1e9 ? int(std::lround(value)) : 0;
}

// A number the macro wrote; "-" is MicroStation's "none".
int UstnAnswerNumber(const QString &aLine)
{
    const QString text = aLine.trimmed();
    return text == QLatin1String("-") ? -1 : RoundedNumber(text);
}

// CECOLOR as MicroStation's colour: "BYLAYER" -1, a text without a number (BYBLOCK) by block, a
// true colour ("RGB:r,g,b", "r,g,b") the nearest colour of MicroStation's palette.
int AcadColorAsUstn(const QString &aText)
{
    const QString text = aText.trimmed();
    if (text.compare(QLatin1String("BYLAYER"), Qt::CaseInsensitive) == 0)
        return AciToUstnColor(-1);
    // The "RGB:" prefix is optional, so both spellings of a true colour match. This test has to
    // come before the plain number below, which would otherwise be asked to read "255,128,0" as
    // one index.
    static const QRegularExpression rgb(
        QStringLiteral("^(?:RGB:)?\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto match = rgb.match(text); match.hasMatch()) {
        // Red goes into the lowest byte, then green, then blue: "255,128,0" gives 255 + 128 * 256
        // + 0 = 33023. The mask keeps each part within its own byte.
        const TColorValue color = TColorValue(match.captured(1).toUInt() & 255) +
                                  TColorValue(match.captured(2).toUInt() & 255) * 256u +
                                  TColorValue(match.captured(3).toUInt() & 255) * 65536u;
        int index = 0;
        NearestPaletteColor(color, UstnPalette, index);
        return index;
    }
    return AciToUstnColor(RoundedNumber(text));
}

// Reads the object behind a member of the document, such as ActiveLayer, and then that object's
// Name. An EOleError is not caught here; GetCadActiveSettings calls this inside its try block and
// turns the error into result 0.
QString ActiveTableName(const char *aMember)
{
    return OleGet(OleGet(CadDocument, QLatin1String(aMember)), QStringLiteral("Name")).toString();
}

// Reads everything into locals first and assigns the outputs only after the last read, since any
// of the automation calls may raise. aCode is the raw MicroStation justification;
// GetCadActiveSettings converts it.
int UstnSettingsByAutomation(double &Weight, double &TextHeight, double &TextWidth, int &Color, int &aCode,
                             QString &Level, QString &LineStyle, QString &Font)
{
    try {
        const QVariant settings = OleGet(CadApplication, QStringLiteral("ActiveSettings"));
        const QVariant style = OleGet(settings, QStringLiteral("LineStyle"));
        const QVariant textStyle = OleGet(settings, QStringLiteral("TextStyle"));
        const QString level = OleGet(OleGet(settings, QStringLiteral("Level")), QStringLiteral("Name")).toString();
        const int color = OleGet(settings, QStringLiteral("Color")).toInt();
        QString styleName = OleGet(style, QStringLiteral("Name")).toString();
        // A line style without a name is reported by its number as text, so style number 3 gives
        // "3".
        if (styleName.isEmpty())
            styleName = QString::number(OleGet(style, QStringLiteral("Number")).toInt());
        const double weight = OleGet(settings, QStringLiteral("LineWeight")).toDouble();
        const double height = OleGet(textStyle, QStringLiteral("Height")).toDouble();
        const double width = OleGet(textStyle, QStringLiteral("Width")).toDouble();
        const int code = OleGet(textStyle, QStringLiteral("Justification")).toInt();
        // The font is reported by number, as text, not by name.
        const QString font =
            QString::number(OleGet(OleGet(textStyle, QStringLiteral("Font")), QStringLiteral("Number")).toInt());
        Level = level;
        Color = color;
        LineStyle = styleName;
        Weight = weight;
        TextHeight = height;
        TextWidth = width;
        aCode = code;
        Font = font;
        return 1;
    } catch (const EOleError &e) {
        SettingsLog(e.Message());
        return 0;
    }
}

// Lets the CAD program write its settings to a file, one value per line, and reads that file back.
// Returns 1 only for a complete answer. The stem file and the answer file are both removed at the
// end, whether the macro worked or not.
int UstnSettingsByMacro(double &Weight, double &TextHeight, double &TextWidth, int &Color, int &aCode,
                        QString &Level, QString &LineStyle, QString &Font)
{
    const QString stem = CadAnswerFileStem(QStringLiteral("GetCadActiveSettings"));
    if (stem.isEmpty())
        return 0;
    const QString path = stem + QStringLiteral(".tmp");
    // The path becomes a string literal in the macro source. If it cannot be written as one, no
    // macro is run, and only the stem file needs removing because no answer has been made yet.
    const TCadCommandText pathText = CadBasicString(path);
    if (!pathText.Ok()) {
        SettingsLog(pathText.Refusal);
        RemoveCadAnswerFile(stem, QStringLiteral("GetCadActiveSettings"));
        return 0;
    }
    UstnQueryMacroLines = QStringList{
        QStringLiteral("Sub main"),
        QStringLiteral("Open ") + pathText.Text + QStringLiteral(" For Output As #1"),
        CadPlatform == cadUstn7 ? QStringLiteral("Write #1,MbeSettings.level")
                                : QStringLiteral("Write #1,MbeSettings.levelname"),
        QStringLiteral("Write #1,MbeSettings.color"),
        QStringLiteral("Write #1,MbeSettings.weight"),
        QStringLiteral("Write #1,MbeSettings.lineStyle"),
        QStringLiteral("Write #1,MbeSettings.textHeight"),
        QStringLiteral("Write #1,MbeSettings.textWidth"),
        QStringLiteral("Write #1,MbeSettings.font"),
        QStringLiteral("Write #1,MbeSettings.textJustification"),
        QStringLiteral("Close #1"),
        QStringLiteral("End Sub")};
    int result = 0;
    // A positive result from the macro run is not enough: the answer file must also be there.
    if (RunUstnBasicMacroWithInfo(UstnQueryMacroLines) > 0 && QFileInfo::exists(path)) {
        const QStringList lines = ReadCadAnswerLines(path);
        // A half-written answer is no answer: the outputs stay as they were.
        if (lines.size() >= 8) {
            // Basic's Write # puts text in quotes, so a level name arrives as "Walls" with them
            // and loses them here. V7's level number comes without quotes and passes unchanged.
            // The size test keeps a lone quote from counting as a pair.
            QString level = lines.at(0);
            if (level.size() >= 2 && level.startsWith(QLatin1Char('"')) && level.endsWith(QLatin1Char('"')))
                level = level.mid(1, level.size() - 2);
            Level = level;
            Color = UstnAnswerNumber(lines.at(1));
            Weight = UstnAnswerNumber(lines.at(2));
            LineStyle = lines.at(3);
            TextHeight = LooseStrToFloat(lines.at(4));
            TextWidth = LooseStrToFloat(lines.at(5));
            Font = lines.at(6);
            aCode = RoundedNumber(lines.at(7));
            result = 1;
        } else {
            SettingsLog(QStringLiteral("the answer has %1 of 8 lines").arg(lines.size()));
        }
    }
    RemoveCadAnswerFile(path, QStringLiteral("GetCadActiveSettings"));
    RemoveCadAnswerFile(stem, QStringLiteral("GetCadActiveSettings"));
    return result;
}

} // namespace

int GetCadActiveSettings(double &Weight, double &TextHeight, double &TextWidth, int &Color, int &Justification,
                         QString &Level, QString &LineStyle, QString &Font)
{
    EnsureCadPlatform();
    // Kept so that the end disconnects only when this call made the connection; one that was
    // already open stays open for its user.
    const bool opened = ConnectCad();
    int result = -100;
    if (CadPlatform == cadUstn7 || CadPlatform == cadUstn) {
        int code = 0;
        // V7 goes through the macro even when automation is switched on. There is no second try:
        // when automation fails, the macro is not run and the result is 0.
        result = CadPlatform == cadUstn && CadUseOle
                     ? UstnSettingsByAutomation(Weight, TextHeight, TextWidth, Color, code, Level, LineStyle, Font)
                     : UstnSettingsByMacro(Weight, TextHeight, TextWidth, Color, code, Level, LineStyle, Font);
        // Converted only after a successful read; otherwise code is still the 0 set above and
        // would overwrite the caller's value.
        if (result == 1)
            Justification = UstnToTextJustification(code);
    } else if (CadPlatform == cadAcad || CadPlatform == cadIcad) {
        // This family has no macro road, so without automation the answer stays 0.
        result = 0;
        if (CadUseOle) {
            try {
                QVariant value;
                GetCadVariable(QStringLiteral("TEXTSIZE"), value);
                const double height = LooseStrToFloat(value.toString());
                GetCadVariable(QStringLiteral("CECOLOR"), value);
                const int color = AcadColorAsUstn(value.toString());
                GetCadVariable(QStringLiteral("CELWEIGHT"), value);
                const double weight = LineWeightToUstnWeight(RoundedNumber(value.toString()));
                const QString level = ActiveTableName("ActiveLayer");
                const QString style = ActiveTableName("ActiveLinetype");
                const QString font = ActiveTableName("ActiveTextStyle");
                TextHeight = height;
                // TEXTSIZE holds a height only, so the width is given as equal to it: 2.5 gives
                // 2.5 by 2.5.
                TextWidth = height;
                Color = color;
                Weight = weight;
                Level = level;
                LineStyle = style;
                Font = font;
                result = 1;
            } catch (const EOleError &e) {
                SettingsLog(e.Message());
                result = 0;
            }
        }
    }
    if (opened)
        DisconnectCad();
    return result;
}
