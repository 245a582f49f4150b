// The texts the CAD link draws, played on the host's drawing: on the AutoCAD face ModelSpace.AddMText
// and the text members of entity objects (alignment, attachment point, rotation, background fill
// ...), the typed "_TEXT"/"_-TEXT" commands and the ".style" program the link types; on the
// MicroStation face the text key-ins and the text macro of the link.
#include "CadHostObjects_p.h"
#include "CadHostTextTools_p.h"
#include "CadHostUstnElements_p.h"

#include "CadHostTrace.h"
#include "CadModelImpl.h"
#include "CadModelIntf.h"
#include "CadPropertyCodes.h"
#include "CadTypesTools.h"
#include "InvariantNumbers.h"

#include <QRegularExpression>

#include <cmath>
#include <numbers>
#include <optional>

namespace {

// A point given to a member: an array of two or three numbers, or a point object (x, y, z).
TCadPoint3D TextPointArg(const QVariant &aValue, const char *aMember)
{
    // Coordinates pass through this one check, so an infinite or NaN value raises here instead of
    // reaching the drawing.
    const auto number = [aMember](const QVariant &aPart) {
        bool ok = false;
        const double value = aPart.toDouble(&ok);
        if (!ok || !std::isfinite(value))
            throw EOleError(QStringLiteral("%1: a coordinate is no number").arg(QLatin1String(aMember)));
        return value;
    };
    // A point object is asked for all three coordinates, whereas an array may leave z out.
    if (VarIsOleObject(aValue))
        return {number(OleGet(aValue, QStringLiteral("x"))), number(OleGet(aValue, QStringLiteral("y"))),
                number(OleGet(aValue, QStringLiteral("z")))};
    // A plain number gives an empty list here and so ends in the "no point" error below.
    const QVariantList list = aValue.toList();
    if (list.size() < 2 || list.size() > 3)
        throw EOleError(QStringLiteral("%1: no point").arg(QLatin1String(aMember)));
    // An array of two numbers lies in the plane z = 0: (5, 7) becomes (5, 7, 0).
    return {number(list.at(0)), number(list.at(1)), list.size() == 3 ? number(list.at(2)) : 0.0};
}

// The way back from TextPointArg: three numbers come out, even for a point that was given with
// two.
QVariant TextPointValue(const TCadPoint3D &aPoint)
{
    return QVariantList{aPoint.X, aPoint.Y, aPoint.Z};
}

// Some callers want only the check and drop the number, as AddMText does with its width.
double TextNumberArg(const QVariant &aValue, const char *aMember)
{
    bool ok = false;
    const double value = aValue.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw EOleError(QStringLiteral("%1: %2 is no number").arg(QLatin1String(aMember), aValue.toString()));
    return value;
}

// Both bounds are allowed values. The alignment setters rely on this check, as the conversions
// they call do little or no checking of their own.
int TextIntArg(const QVariant &aValue, const char *aMember, int aLow, int aHigh)
{
    bool ok = false;
    const int value = aValue.toInt(&ok);
    if (!ok || value < aLow || value > aHigh)
        throw EOleError(QStringLiteral("%1: %2 is out of range").arg(QLatin1String(aMember), aValue.toString()));
    return value;
}

// The drawing's alignment codes (AutoCAD's acAlignment: 0 left, 1 centre, 2 right, 3 aligned, 4
// middle, 5 fit, 6..14 top, middle and bottom rows) against AutoCAD's vertical (0 baseline, 1
// bottom, 2 middle, 3 top) and horizontal (0 left, 1 centre, 2 right) alignments.
int AlignmentOf(int aVertical, int aHorizontal)
{
    // The first index is the vertical alignment, the second the horizontal one: top (3) with
    // centre (1) gives code 7, bottom (1) with right (2) gives 14.
    static const int rows[4][3] = {{0, 1, 2}, {12, 13, 14}, {9, 10, 11}, {6, 7, 8}};
    if (aVertical < 0 || aVertical > 3)
        return 0;
    // Aligned, middle and fit exist on the baseline only, where the horizontal value is the code
    // itself. In another row they fall through and are clamped to the right column: top (3) with
    // fit (5) gives 8.
    if (aHorizontal >= 3 && aVertical == 0)
        return aHorizontal; // aligned, middle, fit
    return rows[aVertical][std::clamp(aHorizontal, 0, 2)];
}
// Undoes the rows of AlignmentOf. Codes outside 6..14 count as baseline, which takes in aligned,
// middle and fit (3..5).
int VerticalOf(int aAlignment)
{
    if (aAlignment >= 6 && aAlignment <= 8)
        return 3;
    if (aAlignment >= 9 && aAlignment <= 11)
        return 2;
    if (aAlignment >= 12 && aAlignment <= 14)
        return 1;
    return 0;
}
int HorizontalOf(int aAlignment)
{
    // Baseline codes are their own horizontal value, so 3..5 survive a trip through AlignmentOf as
    // long as the vertical stays 0.
    if (aAlignment >= 0 && aAlignment <= 5)
        return aAlignment;
    // Codes 6..14 run in threes from left to right: 10 gives 4 % 3 = 1, centre.
    return (aAlignment - 6) % 3;
}

// A multi-line text's attachment point (1 top left .. 9 bottom right) as the drawing's alignment.
int AlignmentOfAttachment(int aAttachment)
{
    // Attachment points and codes 6..14 run in the same order, so a fixed offset is enough: 5
    // (middle centre) becomes 10. The argument must be 1..9 already; the AttachmentPoint setter
    // sees to that.
    return aAttachment + 5;
}
int AttachmentOf(int aAlignment)
{
    if (aAlignment >= 6 && aAlignment <= 14)
        return aAlignment - 5;
    // A baseline text has no attachment point of its own and is reported in the bottom row: centre
    // as 8, right as 9, the rest as 7. Writing the value back therefore changes the text: a left
    // baseline text (0) reads 7, and setting 7 stores 12, bottom left.
    return aAlignment == 1 ? 8 : aAlignment == 2 ? 9 : 7;
}

QString NewTextHandle(TDocumentCadHost &aHost)
{
    return aHost.NewEntityHandle();
}

// The common way into the model space for AddMText, the typed commands and MicroStation's data
// points. It sets string, point, height and handle; rotation and alignment are left to the caller.
std::shared_ptr<ICadModelTextEntity> AddDrawingText(TDocumentCadHost &aHost, const QString &aText,
                                                    const TCadPoint3D &aAt, double aHeight)
{
    const QString handle = NewTextHandle(aHost);
    // A line break given inside a text is kept as MTEXT keeps it: a paragraph break.
    QString string = aText;
    // The CR LF pair has to go first. Replacing single characters first would turn one line end
    // into two breaks: "a\r\nb" must become "a\Pb", not "a\P\Pb".
    string.replace(QStringLiteral("\r\n"), QStringLiteral("\\P")).replace(QLatin1Char('\n'), QStringLiteral("\\P"));
    string.replace(QLatin1Char('\r'), QStringLiteral("\\P"));
    const std::shared_ptr<ICadModelTextEntity> text = aHost.Drawing()->Get_ModelSpace()->AddText(string, aAt, aHeight);
    // The callers use this handle right afterwards, to trace the text or to find its face object,
    // so it must be set before the entity is returned.
    text->Set_Handle(handle);
    return text;
}

// ---------------------------------------------------------------------------------------------
// The typed text commands: "_-TEXT" places one line, "_TEXT" one line per answer up to an empty
// one, each below the one before. Both ask, after the command's name, for an optional "J" and its
// option, the point, the height (Enter: TEXTSIZE), the rotation in degrees (counter-clockwise) and
// the text.

class TTypedText
{
public:
    // The command is a small state machine: Start opens it, Feed takes one answer at a time and
    // moves FStep on, End or Reset brings it back to Idle. While it is busy, the typed lines
    // belong to it.
    bool Busy() const { return FStep != TStep::Idle; }
    // Tells the line handler that the next line is the text itself and must not be split at
    // blanks.
    bool AtText() const { return FStep == TStep::Text; }

    // Compares the bare word, so "_text", "_.-TEXT" and "dtext" are all accepted.
    static bool Starts(const QString &aWord)
    {
        const QString word = Word(aWord);
        return word == QLatin1String("TEXT") || word == QLatin1String("-TEXT") || word == QLatin1String("DTEXT");
    }

    void Start(TDocumentCadHost &aHost, const QString &aWord)
    {
        // Only "-TEXT" places a single line; TEXT and DTEXT go on until an empty answer.
        FMulti = Word(aWord) != QLatin1String("-TEXT");
        // One object serves one command after another, so what an earlier command left has to be
        // set back here. FAt needs no reset, as the text step can't be reached without a new
        // point.
        FStep = TStep::Point;
        FAlignment = 0;
        FLines = 0;
        // Read once at the start: this is the height that an empty answer at the height prompt
        // keeps.
        FHeight = aHost.Drawing()->Get_ActiveFontHeight();
        FRotation = 0;
        aHost.TraceEvent(QStringLiteral("command ") + (FMulti ? QStringLiteral("TEXT") : QStringLiteral("-TEXT")));
    }

    // An answer that doesn't fit its step ends the whole command with a trace line; there is no
    // second try at the same prompt.
    void Feed(TDocumentCadHost &aHost, const QString &aAnswer)
    {
        switch (FStep) {
        // Callers feed the remaining words of a line even after the command has ended, and those
        // are dropped here. In "_TEXT 0,0 abc 0", "abc" is no height and ends the command, and the
        // last "0" does nothing.
        case TStep::Idle:
            return;
        case TStep::Point: {
            // The option is looked for ahead of the point, since "J" would otherwise fail as a
            // point and end the command.
            const QString word = Word(aAnswer);
            if (word == QLatin1String("J") || word == QLatin1String("JUSTIFY")) {
                FStep = TStep::Justify;
                return;
            }
            const std::optional<TCadPoint3D> point = Point(aAnswer);
            if (!point)
                return End(aHost, QStringLiteral("text: no point in ") + CadHostQuote(aAnswer));
            FAt = *point;
            FStep = TStep::Height;
            return;
        }
        case TStep::Justify: {
            // These are the alignment codes that AlignmentOf gives: "TC" is 7, just as vertical 3
            // with horizontal 1. The lookup goes through Word, so "_tc" is found too.
            static const QHash<QString, int> options{
                {QStringLiteral("L"), 0},   {QStringLiteral("C"), 1},   {QStringLiteral("R"), 2},
                {QStringLiteral("A"), 3},   {QStringLiteral("M"), 4},   {QStringLiteral("F"), 5},
                {QStringLiteral("TL"), 6},  {QStringLiteral("TC"), 7},  {QStringLiteral("TR"), 8},
                {QStringLiteral("ML"), 9},  {QStringLiteral("MC"), 10}, {QStringLiteral("MR"), 11},
                {QStringLiteral("BL"), 12}, {QStringLiteral("BC"), 13}, {QStringLiteral("BR"), 14}};
            const auto it = options.constFind(Word(aAnswer));
            if (it == options.constEnd())
                return End(aHost, QStringLiteral("text: no justification ") + CadHostQuote(aAnswer));
            FAlignment = it.value();
            // Back to the point prompt, which still has to be answered; a second "J" there would
            // replace the first choice.
            FStep = TStep::Point;
            return;
        }
        case TStep::Height:
            // An empty answer keeps the height that Start took from the drawing; a given one must
            // be above 0.
            if (!aAnswer.trimmed().isEmpty()) {
                const std::optional<double> height = Number(aAnswer);
                if (!height || *height <= 0)
                    return End(aHost, QStringLiteral("text: no height in ") + CadHostQuote(aAnswer));
                FHeight = *height;
            }
            FStep = TStep::Rotation;
            return;
        case TStep::Rotation:
            if (!aAnswer.trimmed().isEmpty()) {
                const std::optional<double> angle = Number(aAnswer);
                if (!angle)
                    return End(aHost, QStringLiteral("text: no rotation in ") + CadHostQuote(aAnswer));
                // Typed in degrees, kept in radians for the sine and cosine in Place: 90 becomes
                // about 1.5708.
                FRotation = *angle * std::numbers::pi / 180;
            }
            FStep = TStep::Text;
            return;
        case TStep::Text:
            // The answer isn't trimmed, so a line of blanks is a text and doesn't end the command.
            // An empty first answer ends TEXT without drawing, while "-TEXT" goes on and places an
            // empty text.
            if (aAnswer.isEmpty() && (FMulti || FLines > 0))
                return End(aHost, QString());
            Place(aHost, aAnswer);
            // TEXT stays at this step, so its next answer becomes the next line.
            if (!FMulti)
                End(aHost, QString());
            return;
        }
    }

    // Setting the step is enough, as Start sets the other values again before they are used.
    void Reset() { FStep = TStep::Idle; }

private:
    enum class TStep { Idle, Point, Justify, Height, Rotation, Text };

    static QString Word(const QString &aText)
    {
        // Removes leading "_" and "." in whatever order they come, but leaves the "-": it is what
        // tells "-TEXT" from "TEXT".
        QString word = aText.trimmed().toUpper();
        while (word.startsWith(QLatin1Char('_')) || word.startsWith(QLatin1Char('.')))
            word.remove(0, 1);
        return word;
    }
    static std::optional<double> Number(const QString &aText)
    {
        // The form is checked before the conversion, so the converter only sees plain decimal
        // numbers such as "2.", ".5" or "-1e3".
        static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d{1,3})?$"));
        const QString text = aText.trimmed();
        if (!number.match(text).hasMatch())
            return std::nullopt;
        const double value = InvariantStrToFloat(text);
        // An exponent of three digits can go past the range of a double; a value that comes out
        // infinite counts as no number.
        return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    }
    static std::optional<TCadPoint3D> Point(const QString &aText)
    {
        const QStringList parts = aText.split(QLatin1Char(','));
        // Only absolute points of two or three numbers are taken; a relative one such as "@1,0"
        // fails in Number.
        if (parts.size() < 2 || parts.size() > 3)
            return std::nullopt;
        const std::optional<double> x = Number(parts.at(0));
        const std::optional<double> y = Number(parts.at(1));
        // A z left out is 0, but a z that is given and unreadable refuses the whole point.
        const std::optional<double> z = parts.size() == 3 ? Number(parts.at(2)) : std::optional<double>(0.0);
        if (!x || !y || !z)
            return std::nullopt;
        return TCadPoint3D{*x, *y, *z};
    }

    void Place(TDocumentCadHost &aHost, const QString &aLine)
    {
        // Each further line one and a half heights below the one before, across the rotation.
        const double step = 1.5 * FHeight * FLines;
        // The text runs along (cos, sin), so "below" is (sin, -cos). With height 2 the third line
        // has a step of 1.5 * 2 * 2 = 6: unrotated it lies 6 lower in y, rotated by 90 degrees 6
        // further in x.
        const TCadPoint3D at{FAt.X + step * std::sin(FRotation), FAt.Y - step * std::cos(FRotation), FAt.Z};
        const std::shared_ptr<ICadModelTextEntity> text = AddDrawingText(aHost, aLine, at, FHeight);
        text->Set_Rotation(FRotation);
        text->Set_Alignment(FAlignment);
        // Raised only after the line is placed, so the first line has a step of 0 and stands at
        // the given point itself.
        ++FLines;
        aHost.TraceEvent(QStringLiteral("text ") + text->Get_Handle() + QLatin1Char(' ') + CadHostQuote(aLine));
    }

    void End(TDocumentCadHost &aHost, const QString &aWhy)
    {
        // An empty reason marks the normal end, which leaves no trace line.
        if (!aWhy.isEmpty())
            aHost.TraceEvent(aWhy);
        Reset();
    }

    TStep FStep = TStep::Idle;
    bool FMulti = false;
    int FAlignment = 0;
    // Lines placed since Start; it gives the offset of the next one.
    int FLines = 0;
    double FHeight = 0;
    // In radians.
    double FRotation = 0;
    // The point of the first line; later lines are measured from it, not from the line before.
    TCadPoint3D FAt;
};

QStringList TypedTextWords(const QString &aLine)
{
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    // Empty parts are skipped, so an empty line gives no words at all and the caller has to feed
    // an Enter itself.
    return aLine.split(blanks, Qt::SkipEmptyParts);
}

// A BASIC string expression: literals in double quotes (inner quotes doubled) and Chr$(n), joined
// by "&"; empty when the text is no such expression.
std::optional<QString> BasicTextExpression(const QString &aText)
{
    // A scanner that takes operand, "&", operand and so on. For example "T," & Chr$(65) & "b"
    // gives T,Ab. It hands out a result only when the text ends right after an operand, so a
    // half-read expression is never used.
    QString out;
    qsizetype i = 0;
    const qsizetype n = aText.size();
    const auto blanks = [&] {
        while (i < n && aText.at(i).isSpace())
            ++i;
    };
    // Anchored because it is matched against the rest of the text from i on; the match must begin
    // exactly where the operand is expected.
    static const QRegularExpression chr(QStringLiteral("^chr\\$\\(\\s*(\\d{1,3})\\s*\\)"), QRegularExpression::CaseInsensitiveOption);
    for (;;) {
        blanks();
        // An operand is due here, so an empty text and one that ends in "&" are both refused.
        if (i >= n)
            return std::nullopt;
        if (aText.at(i) == QLatin1Char('"')) {
            ++i;
            for (;;) {
                if (i >= n)
                    return std::nullopt;
                if (aText.at(i) == QLatin1Char('"')) {
                    // A doubled quote stands for one quote and the literal goes on: "a""b" gives
                    // a"b. A single quote closes it.
                    if (i + 1 < n && aText.at(i + 1) == QLatin1Char('"')) {
                        out += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += aText.at(i++);
            }
        } else if (const QRegularExpressionMatch m = chr.match(QStringView(aText).mid(i)); m.hasMatch()) {
            const int code = m.captured(1).toInt();
            // Three digits would allow codes up to 999; those above 255 are no character for Chr$.
            if (code > 255)
                return std::nullopt;
            out += QChar(char16_t(code));
            i += m.capturedLength();
        } else {
            return std::nullopt;
        }
        blanks();
        if (i >= n)
            return out;
        // Two operands side by side without "&" make no expression.
        if (aText.at(i) != QLatin1Char('&'))
            return std::nullopt;
        ++i;
    }
}

bool IsCommandCall(const TLispValue &aForm)
{
    // The test for an empty list has to come before front(), which is undefined on an empty
    // container.
    return aForm.Kind == TLispValue::TKind::List && !aForm.Items.empty() && aForm.Items.front().IsSymbol("COMMAND");
}

} // namespace

void AddCadHostDrawTextsModelSpace(TDocumentCadHost &aHost, TCadHostObject &aModelSpace,
                                   std::function<QVariant(const QString &)> aEntityObject)
{
    // The method keeps this plain pointer, so the host must outlive the model-space object.
    TDocumentCadHost *host = &aHost;
    // A multi-line text at the point (its lines separated by LF), with the drawing's text height:
    // the width given limits nothing here, as the drawing keeps no width of multi-line texts.
    aModelSpace.Method(QStringLiteral("AddMText"), [host, aEntityObject](QVariantList &aArgs) {
        // The arguments are the point, the width and the text, in this order; further ones are
        // ignored.
        if (aArgs.size() < 3)
            throw EOleError(QStringLiteral("AddMText: three arguments expected"));
        const TCadPoint3D at = TextPointArg(aArgs.at(0), "AddMText");
        // Called only for its check: a width that is no number raises before anything is drawn.
        TextNumberArg(aArgs.at(1), "AddMText");
        const double height = host->Drawing()->Get_ActiveFontHeight();
        // Written as a negation so that a NaN height is refused as well. MicroStation's data
        // points fall back to 1.0 instead.
        if (!(height > 0))
            throw EOleError(QStringLiteral("AddMText: the text height must be above 0"));
        const std::shared_ptr<ICadModelTextEntity> text = AddDrawingText(*host, aArgs.at(2).toString(), at, height);
        // AddDrawingText makes the same kind of entity here as for the typed commands, so the
        // handle is passed on to mark this one as a multi-line text.
        CadHostTextToolsNoteMText(*host, text->Get_Handle());
        return aEntityObject(text->Get_Handle());
    });
}

void AddCadHostDrawTextsEntityMembers(TCadHostObject &aEntity, std::function<std::shared_ptr<ICadModelEntity>()> aLive)
{
    // The entity is fetched anew at each access and not held. A missing entity and one of another
    // kind both raise here, so the members may sit on objects that turn out to be no text.
    auto text = [aLive] {
        auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(aLive());
        if (!t)
            throw EOleError(QStringLiteral("The entity is no text"));
        return t;
    };
    // The four alignment properties are views of one stored code. Setting AttachmentPoint to 5
    // stores 10; after that Alignment reads 10, VerticalAlignment 2 and HorizontalAlignment 1.
    // Rotation passes through in radians, without conversion.
    aEntity
        .Property(
            QStringLiteral("Rotation"), [text] { return QVariant(text()->Get_Rotation()); },
            [text](const QVariant &aValue) { text()->Set_Rotation(TextNumberArg(aValue, "Rotation")); })
        .Property(
            QStringLiteral("Alignment"), [text] { return QVariant(text()->Get_Alignment()); },
            [text](const QVariant &aValue) { text()->Set_Alignment(TextIntArg(aValue, "Alignment", 0, 14)); })
        .Property(
            QStringLiteral("VerticalAlignment"), [text] { return QVariant(VerticalOf(text()->Get_Alignment())); },
            [text](const QVariant &aValue) {
                const auto t = text();
                // The horizontal part is kept: bottom right (14) set to top (3) becomes 8. A fit
                // text (5) also becomes 8, as fit has no place in the top row.
                t->Set_Alignment(AlignmentOf(TextIntArg(aValue, "VerticalAlignment", 0, 3), HorizontalOf(t->Get_Alignment())));
            })
        .Property(
            QStringLiteral("HorizontalAlignment"), [text] { return QVariant(HorizontalOf(text()->Get_Alignment())); },
            [text](const QVariant &aValue) {
                const auto t = text();
                // The vertical part is kept, so 3..5 take effect only on a baseline text: 4 on a
                // top centre text (7) gives 8, top right.
                t->Set_Alignment(AlignmentOf(VerticalOf(t->Get_Alignment()), TextIntArg(aValue, "HorizontalAlignment", 0, 5)));
            })
        .Property(
            QStringLiteral("AttachmentPoint"), [text] { return QVariant(AttachmentOf(text()->Get_Alignment())); },
            [text](const QVariant &aValue) {
                // The range check must stay in front of the conversion, which only adds 5.
                text()->Set_Alignment(AlignmentOfAttachment(TextIntArg(aValue, "AttachmentPoint", 1, 9)));
            })
        // The drawing places a text by one point, where its alignment puts it.
        .Property(
            QStringLiteral("InsertionPoint"), [text] { return TextPointValue(text()->Get_InsertionPoint()); },
            [text](const QVariant &aValue) { text()->Set_InsertionPoint(TextPointArg(aValue, "InsertionPoint")); })
        .Property(
            QStringLiteral("TextAlignmentPoint"), [text] { return TextPointValue(text()->Get_InsertionPoint()); },
            [text](const QVariant &aValue) { text()->Set_InsertionPoint(TextPointArg(aValue, "TextAlignmentPoint")); })
        .Property(
            QStringLiteral("Width"),
            [text] {
                // Called only so that an entity that is no text raises here too.
                text();
                return QVariant(0.0);
            },
            [text](const QVariant &aValue) {
                text();
                // A width is checked and then dropped: after setting 50 the property still reads
                // 0.
                if (TextNumberArg(aValue, "Width") < 0)
                    throw EOleError(QStringLiteral("Width: below 0"));
            })
        .Property(
            QStringLiteral("BackgroundFill"), [text] { return QVariant(text()->Get_Mask()); },
            [text](const QVariant &aValue) { text()->Set_Mask(aValue.toBool()); });
}

void RegisterCadHostDrawTexts(TDocumentCadHost &aHost)
{
    // One command state is shared by the typed lines, the cancel and the LISP calls below, so a
    // command that a LISP call leaves open can be finished by typed lines.
    auto typed = std::make_shared<TTypedText>();
    // The handlers set earlier are copied before they are replaced; lines and cancels are passed
    // on to them, so the order of registration decides who sees a line first.
    const TDocumentCadHost::TTypedCommands before = aHost.TypedCommands();
    aHost.SetTypedCommands(
        {[typed, before](TDocumentCadHost &aHost, const QString &aLine) {
             // Asked first: during a command a line is an answer, even when it reads like the name
             // of another command.
             if (typed->Busy()) {
                 // The text prompt takes the whole line, blanks included; the others end at a blank.
                 if (typed->AtText() || aLine.isEmpty()) {
                     typed->Feed(aHost, aLine);
                 } else {
                     // Several prompts can be answered on one line: "0,0 2.5 0" gives the point,
                     // the height and the rotation.
                     for (const QString &word : TypedTextWords(aLine))
                         typed->Feed(aHost, word);
                 }
                 return true;
             }
             const QStringList words = TypedTextWords(aLine);
             if (!words.isEmpty() && TTypedText::Starts(words.front())) {
                 typed->Start(aHost, words.front());
                 for (qsizetype i = 1; i < words.size(); ++i)
                     typed->Feed(aHost, words.at(i));
                 return true;
             }
             // There may be no earlier handler; the line is then reported as not taken.
             return before.Line && before.Line(aHost, aLine);
         },
         [typed, before](TDocumentCadHost &aHost) {
             // The cancel is passed on even when a text command was running, so commands of
             // earlier handlers are stopped too.
             typed->Reset();
             if (before.Cancel)
                 before.Cancel(aHost);
         }});

    // (command "_-TEXT" ...), (command "_TEXT" ...) and the link's (command ".style" ...) in LISP:
    // every answer a string.
    const TDocumentCadHost::TLispCallRecogniser next = aHost.LispCallRecogniser(QStringLiteral("COMMAND"));
    // The earlier recogniser was fetched just above, ahead of this registration, so that handOn
    // reaches it and not this function.
    aHost.RegisterLispCall(QStringLiteral("COMMAND"), [typed, next](TDocumentCadHost &aHost,
                                                                   const std::vector<TLispValue> &aForms, size_t aAt) {
        const TLispValue &form = aForms.at(aAt);
        const auto handOn = [&] { return next ? next(aHost, aForms, aAt) : TDocumentCadHost::TLispMatch{}; };
        // The call needs a command name given as a string; a bare (command) is handed on.
        if (!IsCommandCall(form) || form.Items.size() < 2 || !form.Items.at(1).IsString())
            return handOn();
        QStringList answers;
        for (size_t i = 1; i < form.Items.size(); ++i) {
            // One answer that is no string, such as a symbol or a number, hands the whole call on.
            // This is settled before anything runs, so no call is half drawn.
            if (!form.Items.at(i).IsString())
                return handOn();
            answers << form.Items.at(i).Text;
        }
        const QString word = answers.front().trimmed().toUpper();
        if (word == QLatin1String(".STYLE") || word == QLatin1String("_.STYLE") || word == QLatin1String("STYLE")) {
            // The host's text styles have no fixed height: the answers change nothing.
            return TDocumentCadHost::TLispMatch{1, [&aHost] {
                                                    aHost.TraceEvent(QStringLiteral("command STYLE"));
                                                    return true;
                                                }};
        }
        if (!TTypedText::Starts(answers.front()))
            return handOn();
        // Recognising draws nothing; the work waits in the function returned. It runs after this
        // call is over, hence the copies of the state and the answers. Each string is one answer,
        // blanks included, and "" counts as Enter.
        return TDocumentCadHost::TLispMatch{1, [&aHost, typed, answers] {
                                                // Starts over even if a command was still open; that
                                                // one is dropped.
                                                typed->Start(aHost, answers.front());
                                                for (qsizetype i = 1; i < answers.size(); ++i)
                                                    typed->Feed(aHost, answers.at(i));
                                                return true;
                                            }};
    });
}

// ---------------------------------------------------------------------------------------------
// MicroStation: "P,PTEXT" starts placing a text, "T,text" gives it (the rest of the key-in, as it
// stands), and each data point then places it with the drawing's text height; any other key-in
// ends the command.

bool RunCadHostDrawTextsKeyin(TDocumentCadHost &aHost, const QString &aKeyin)
{
    static const QRegularExpression placeText(QStringLiteral("^(p\\s*,\\s*ptext|place\\s+text)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dataPoint(QStringLiteral("^xy\\s*="), QRegularExpression::CaseInsensitiveOption);
    TCadHostUstnState &state = aHost.UstnState();
    if (placeText.match(aKeyin).hasMatch()) {
        // Another command still open is dropped along with its points, so that the coming data
        // points belong to the text. The old text goes too: a point given before "T," draws
        // nothing.
        state.Command = TCadHostUstnState::TCommand::None;
        state.CommandPoints.clear();
        state.PlacingText = true;
        state.TextToPlace.clear();
        aHost.TraceEvent(QStringLiteral("place text"));
        return true;
    }
    // Counts only while a text is being placed. What follows the comma is kept unchanged, so "T,a,
    // b" gives "a, b".
    if (state.PlacingText && aKeyin.startsWith(QLatin1String("T,"), Qt::CaseInsensitive)) {
        state.TextToPlace = aKeyin.mid(2);
        return true;
    }
    // A data point key-in leaves the command open, because the point still has to place the text.
    // The result is false either way: the key-in itself is left for the caller to handle.
    if (!dataPoint.match(aKeyin).hasMatch())
        state.PlacingText = false;
    return false;
}

bool CadHostDrawTextsDataPoint(TDocumentCadHost &aHost, double aX, double aY, double aZ)
{
    // True means that the point was used up here; with no text being placed it is left to others.
    TCadHostUstnState &state = aHost.UstnState();
    if (!state.PlacingText)
        return false;
    // Without a text the point is still taken, so it doesn't end up in another command.
    if (state.TextToPlace.isEmpty()) {
        aHost.TraceEvent(QStringLiteral("place text: no text"));
        return true;
    }
    const double height = aHost.Drawing()->Get_ActiveFontHeight();
    // The text and the command stay as they are afterwards, so each further data point places the
    // same text again.
    const std::shared_ptr<ICadModelTextEntity> text =
        AddDrawingText(aHost, state.TextToPlace, TCadPoint3D{aX, aY, aZ}, height > 0 ? height : 1.0);
    aHost.TraceEvent(QStringLiteral("text ") + text->Get_Handle() + QLatin1Char(' ') + CadHostQuote(state.TextToPlace));
    return true;
}

int RunCadHostDrawTextsBasicLines(TDocumentCadHost &aHost, const QStringList &aLines, qsizetype aAt, TCadHostBasicRun &aRun)
{
    using QRE = QRegularExpression;
    // Each call looks at the one line at aAt and gives 1 when it was taken, 0 when not. What the
    // lines share is kept in aRun: the declaration and the assignments write the point's parts,
    // and the data point reads them.
    const auto options = QRE::CaseInsensitiveOption;
    static const QRE dimPoint(QStringLiteral("^dim\\s+point\\s+as\\s+mbepoint$"), options);
    // The type sign "#" stays outside the captured number: "point.x = 12.5#" gives "x" and "12.5".
    // Expressions and variables on the right side don't match.
    static const QRE pointPart(QStringLiteral("^point\\s*\\.\\s*([xyz])\\s*=\\s*(-?\\d+(\\.\\d*)?)#?$"), options);
    static const QRE sendKeyin(QStringLiteral("^mbesendkeyin\\s+(.+)$"), options);
    static const QRE sendPoint(QStringLiteral("^mbesenddatapoint\\s+point\\s*,\\s*1%?$"), options);
    const QString line = aLines.at(aAt).trimmed();
    if (dimPoint.match(line).hasMatch()) {
        // A fresh declaration also sets back the values of an earlier point of this run.
        for (const char *part : {"point.x", "point.y", "point.z"})
            aRun.Variables.insert(QLatin1String(part), QStringLiteral("0"));
        return 1;
    }
    if (const QRegularExpressionMatch m = pointPart.match(line); m.hasMatch()) {
        // The patterns ignore case but the variable names don't, so "Point.X" has to be stored as
        // "point.x" to be found again at the data point.
        aRun.Variables.insert(QStringLiteral("point.") + m.captured(1).toLower(), m.captured(2));
        return 1;
    }
    if (const QRegularExpressionMatch m = sendKeyin.match(line); m.hasMatch()) {
        const std::optional<QString> text = BasicTextExpression(m.captured(1));
        // An expression with variables or other functions can't be evaluated here; the line is
        // reported as not taken and nothing is sent.
        if (!text)
            return 0;
        // Typed into the running command: the place-text command takes it whole as its text.
        TCadHostUstnState &state = aHost.UstnState();
        // While a text is being placed, the string is the text even if it is spelled like a
        // command, and it needs no "T," in front.
        if (state.PlacingText)
            state.TextToPlace = *text;
        else
            aHost.KeyIn(*text);
        return 1;
    }
    if (sendPoint.match(line).hasMatch()) {
        const auto coordinate = [&aRun](const char *aName) {
            // A part that was neither declared nor assigned counts as 0.
            return InvariantStrToFloat(aRun.Variables.value(QLatin1String(aName), QStringLiteral("0")));
        };
        CadHostUstnDataPoint(aHost, coordinate("point.x"), coordinate("point.y"), coordinate("point.z"));
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// MicroStation's automation: the rotation about an axis, text nodes and their lines.

namespace {

// A Matrix3d as the face gives it: rows RowX, RowY, RowZ, each a Point3d.
QVariantMap TextMatrix(const std::array<double, 9> &aRows)
{
    // The nine numbers are given row by row, so the element in row r and column c is at 3 * r + c.
    return {{QStringLiteral("RowX"), CadHostUstnPoint3d(aRows[0], aRows[1], aRows[2])},
            {QStringLiteral("RowY"), CadHostUstnPoint3d(aRows[3], aRows[4], aRows[5])},
            {QStringLiteral("RowZ"), CadHostUstnPoint3d(aRows[6], aRows[7], aRows[8])}};
}

// The message counts from one: a missing index 1 is reported as argument 2. The reference returned
// points into aArgs and lasts only as long as that list.
const QVariant &TextArg(const QVariantList &aArgs, int aIndex, const char *aMember)
{
    if (aIndex >= aArgs.size())
        throw EOleError(QStringLiteral("%1: argument %2 is missing").arg(QLatin1String(aMember)).arg(aIndex + 1));
    return aArgs.at(aIndex);
}

} // namespace

std::vector<TCadHostUstnMember> CadHostDrawTextsUstnMembers(TDocumentCadHost &aHost, const QString &aObject)
{
    std::vector<TCadHostUstnMember> members;
    // Other objects of the face get no members from here.
    if (aObject != QLatin1String("Application"))
        return members;
    // The members keep this cell instead of a pointer and get the host from it at each call.
    const TCadHostUstnCell cell = aHost.SelfCell();
    // The rotation by an angle (radians, counter-clockwise) about axis 0 (x), 1 (y) or 2 (z).
    members.push_back({QStringLiteral("Matrix3dFromAxisAndRotationAngle"), {}, [](QVariantList &aArgs) {
                           const int axis = TextIntArg(TextArg(aArgs, 0, "Matrix3dFromAxisAndRotationAngle"),
                                                       "Matrix3dFromAxisAndRotationAngle", 0, 2);
                           const double angle =
                               TextNumberArg(TextArg(aArgs, 1, "Matrix3dFromAxisAndRotationAngle"), "Matrix3dFromAxisAndRotationAngle");
                           const double c = std::cos(angle), s = std::sin(angle);
                           // The range check above leaves only 2 for the default case. About z by
                           // a quarter turn, c = 0 and s = 1 give the rows (0, -1, 0), (1, 0, 0),
                           // (0, 0, 1), which take the x axis to the y axis.
                           switch (axis) {
                           case 0:
                               return QVariant(TextMatrix({1, 0, 0, 0, c, -s, 0, s, c}));
                           case 1:
                               // The signs of s are swapped compared with the other two axes; that
                               // keeps the turn counter-clockwise about y.
                               return QVariant(TextMatrix({c, 0, s, 0, 1, 0, -s, 0, c}));
                           default:
                               return QVariant(TextMatrix({c, -s, 0, s, c, 0, 0, 0, 1}));
                           }
                       }});
    // A text node not yet in the model: its lines come with AddTextLine; the drawing's text height.
    members.push_back({QStringLiteral("CreateTextNodeElement1"), {}, [cell](QVariantList &aArgs) {
                           TDocumentCadHost &host = CadHostUstnHost(cell);
                           // The first argument isn't read; the origin is the second and the
                           // rotation the third.
                           const std::array<double, 3> origin =
                               CadHostUstnPointValue(TextArg(aArgs, 1, "CreateTextNodeElement1"), "CreateTextNodeElement1");
                           // A text has a single rotation angle, so the matrix is reduced to one.
                           const double rotation = CadHostUstnMatrixDirection(TextArg(aArgs, 2, "CreateTextNodeElement1"), "CreateTextNodeElement1");
                           const std::shared_ptr<ICadModelDocument> drawing = host.Drawing();
                           const double height = drawing->Get_ActiveFontHeight();
                           // Built directly and not through AddDrawingText, which would put it
                           // into the model space at once.
                           auto text = std::make_shared<CmTextEntity>();
                           text->Set_InsertionPoint(TCadPoint3D{origin[0], origin[1], origin[2]});
                           // Has to be set before the active style is applied below, which divides
                           // the text width by this height.
                           text->Set_Height(height > 0 ? height : 1.0);
                           text->Set_Rotation(rotation);
                           // With no active layer the entity keeps the layer name it was made
                           // with.
                           if (drawing->Get_ActiveLayer())
                               text->Set_LayerName(drawing->Get_ActiveLayer()->Get_Name());
                           CadHostDrawTextsApplyActiveStyle(host, *text, true);
                           return OleVariant(CadHostUstnDetachedElement(host, text));
                       }});
    return members;
}

void CadHostDrawTextsElementMembers(TUstnObject &aElement)
{
    const TUstnElementKey key;
    // A line added to a text node (a text element of the drawing): below the lines it has.
    aElement.Method(QStringLiteral("AddTextLine"), [key](TDocumentCadHost &aHost, QVariantList &aArgs) {
        // The element is looked up at each call; one that is gone or is no text raises.
        const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(CadHostUstnEntity(aHost, key));
        if (!text)
            throw EOleError(QStringLiteral("AddTextLine: the element is no text node"));
        const QString line = TextArg(aArgs, 0, "AddTextLine").toString();
        const QString string = text->Get_TextString();
        // The first line goes in without a break, later ones after "\P": "A" and then "B" give
        // "A\PB".
        text->Set_TextString(string.isEmpty() ? line : string + QStringLiteral("\\P") + line);
        return QVariant();
    });
}

// ---------------------------------------------------------------------------------------------
// The background attributes of MicroStation's active text style, kept in the host's variables:
// texts created while the background is on are masked.

namespace {

// One background property of the style, tied to the host variable that holds its value.
struct TStyleAttribute {
    const char *Name;
    const char *Variable;
    // Read as long as the variable isn't set. Its type matters too: a bool here makes the property
    // a flag.
    QVariant Initial;
};
// A new row needs no other code when it is a flag, a whole number from 0 to 255, or a padding. The
// setter knows paddings by the beginning of their name.
const TStyleAttribute StyleAttributes[] = {
    {"HasBackground", "MS_TEXTBACKGROUND", false},
    {"BackgroundFillColor", "MS_TEXTBGFILLCOLOR", 0},
    {"BackgroundBorderColor", "MS_TEXTBGBORDERCOLOR", 0},
    {"BackgroundBorderLineWeight", "MS_TEXTBGBORDERWEIGHT", 0},
    {"BackgroundBorderPaddingX", "MS_TEXTBGPADDINGX", 0.0},
    {"BackgroundBorderPaddingY", "MS_TEXTBGPADDINGY", 0.0},
};

} // namespace

void AddCadHostDrawTextsStyleMembers(TDocumentCadHost &aHost, TCadHostObject &aStyle)
{
    TDocumentCadHost *host = &aHost;
    for (const TStyleAttribute &attribute : StyleAttributes) {
        const QString variable = QLatin1String(attribute.Variable);
        const QVariant initial = attribute.Initial;
        // Taken from the type of the initial value, so the "false" in the table must not be
        // written as 0.
        const bool flag = initial.typeId() == QMetaType::Bool;
        const char *name = attribute.Name;
        aStyle.Property(
            QLatin1String(name),
            [host, variable, initial] {
                const QVariant value = host->Variable(variable);
                // An invalid variant means that the variable was never set, which is different
                // from a stored 0 or false.
                return value.isValid() ? value : initial;
            },
            [host, variable, flag, name](const QVariant &aValue) {
                if (flag) {
                    host->SetVariable(variable, aValue.toBool());
                } else if (QLatin1String(name).startsWith(QLatin1String("BackgroundBorderPadding"))) {
                    // Paddings are lengths and may have fractions, unlike the colours and the
                    // weight, which are whole numbers.
                    const double value = TextNumberArg(aValue, name);
                    if (value < 0)
                        throw EOleError(QStringLiteral("%1: below 0").arg(QLatin1String(name)));
                    host->SetVariable(variable, value);
                } else {
                    host->SetVariable(variable, TextIntArg(aValue, name, 0, 255));
                }
            });
    }
}

void CadHostDrawTextsApplyStyleMask(TDocumentCadHost &aHost, ICadModelTextEntity &aText)
{
    // A variable that was never set gives false. The mask is written either way, so a text that
    // had one loses it while the background is off.
    aText.Set_Mask(aHost.Variable(QStringLiteral("MS_TEXTBACKGROUND")).toBool());
}

void CadHostDrawTextsApplyActiveStyle(TDocumentCadHost &aHost, ICadModelTextEntity &aText, bool aNode)
{
    CadHostDrawTextsApplyStyleMask(aHost, aText);
    // Text nodes and plain texts have separate justification settings.
    const QVariant justification = aHost.Variable(aNode ? QStringLiteral("MS_TEXTNODEJUST") : QStringLiteral("MS_TEXTJUST"));
    if (justification.isValid())
        aText.Set_Alignment(qint8(UstnToTextJustification(justification.toInt())));
    else if (aNode)
        aText.Set_Alignment(qint8(UstnToTextJustification(0)));
    const QVariant width = aHost.Variable(QStringLiteral("MS_TEXTWIDTH"));
    const double height = aText.Get_Height();
    // The width is stored as a factor of the height: width 3 at height 2 gives 1.5. An unset or
    // zero width leaves the factor alone, and the height check keeps the division from meeting a
    // zero.
    if (width.isValid() && height > 0 && width.toDouble() > 0)
        aText.Set_ScaleFactor(width.toDouble() / height);
}
