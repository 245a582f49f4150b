// The link's LISP input commands played on the host: C:RVX_GET_POINT2 (a point), C:RVX_GET_RECT
// (two corners), C:RVX_GET_SHAPE (a polygon, newest point first) and C:RVX_GET_ELEM (an entity
// pick), with the error handler RVX_ERR:error they install. Each is recognised by the name it
// defines and the input function it calls; typed (or called), it takes its inputs through the
// host's NextInput and writes the answer file named by the LISP variable RVXFP exactly as the
// program's print, princ and rtos would.
#include "CadHostLispPrograms.h"

#include "CadHostTrace.h"
#include "CadModelIntf.h"
#include "DocumentCadHost.h"
#include "InvariantNumbers.h"

#include <charconv>
#include <memory>
#include <optional>

namespace cadhostlispinput {
namespace {

// A user typing words at a point or entity prompt gets "Invalid point" and is asked again; a
// source that never stops typing counts as a cancel after this many.
constexpr int MaxRefusedInputs = 100;

bool Mentions(const TLispValue &aForm, const QString &aSymbol)
{
    if (aForm.Kind == TLispValue::TKind::Symbol)
        return aForm.Text == aSymbol;
    for (const TLispValue &item : aForm.Items)
        if (Mentions(item, aSymbol))
            return true;
    return false;
}

// The mode of the first (open FILE "mode") in the form: "a" or "w"; empty when none.
QString OpenMode(const TLispValue &aForm)
{
    if (!aForm.IsList())
        return {};
    if (aForm.Head() == QLatin1String("OPEN") && aForm.Items.size() == 3 && aForm.Items.at(2).IsString())
        return aForm.Items.at(2).Text.toLower();
    for (const TLispValue &item : aForm.Items) {
        const QString mode = OpenMode(item);
        if (!mode.isEmpty())
            return mode;
    }
    return {};
}

// rtos x 2 8: fixed, eight decimals.
QString Rtos(double aValue)
{
    return InvariantFloatToStrF(aValue, 8);
}

// princ of a real: six significant digits, as AutoLISP prints reals.
QString PrincReal(double aValue)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, aValue, std::chars_format::general, 6);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// print of a text: a line break, the text in double quotes, a blank.
QString PrintText(const QString &aText)
{
    QString text = aText;
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QStringLiteral("\n\"") + text + QStringLiteral("\" ");
}

const QString PrintNil = PrintText(QStringLiteral("nil"));

/// A command ended by a cancel: AutoCAD calls *error*, the handler the command installed.
struct TCancelled {
};

class TLispInputRun
{
public:
    TLispInputRun(TDocumentCadHost &aHost, QString aName, bool aInstallsHandler)
        : FHost(aHost), FName(std::move(aName)), FInstallsHandler(aInstallsHandler)
    {
    }

    // The answer file (RVXFP) and the prompt (RVX_MSG) the program's setq lines set.
    bool ReadVariables()
    {
        const QVariant path = FHost.LispVariable(QStringLiteral("RVXFP"));
        if (path.typeId() != QMetaType::QString || path.toString().isEmpty()) {
            FHost.TraceEvent(QStringLiteral("LISP error: bad argument type: stringp nil in ") + FName);
            return false;
        }
        FPath = path.toString();
        QString prompt = FHost.LispVariable(QStringLiteral("RVX_MSG")).toString();
        while (prompt.startsWith(QLatin1Char('\n')) || prompt.startsWith(QLatin1Char('\r')))
            prompt.remove(0, 1);
        FPrompt = prompt;
        return true;
    }

    // getpoint, getcorner, entsel, grread: one input; a cancel throws TCancelled. Typed words are
    // no point: asked again.
    TCadHostInput Take(TCadHostInputRequest::TUse aUse, const QString &aPrompt,
                       std::vector<std::array<double, 3>> aTaken = {}, bool aTypedEnds = false)
    {
        TCadHostInputRequest request;
        request.Use = aUse;
        request.Prompt = aPrompt;
        request.Taken = std::move(aTaken);
        for (int refused = 0;; ++refused) {
            const TCadHostInput input = FHost.NextInput(request);
            if (input.Kind == TCadHostInput::TKind::Escape)
                throw TCancelled();
            if (input.Kind != TCadHostInput::TKind::Command || aTypedEnds)
                return input;
            if (refused >= MaxRefusedInputs)
                throw TCancelled();
            FHost.TraceEvent(QStringLiteral("LISP input refused ") + CadHostQuote(input.Text));
        }
    }

    bool Write(const QString &aText, bool aAppend)
    {
        return FHost.WriteAnswerFile(FPath, TDocumentCadHost::EncodeFileText(aText), aAppend);
    }

    // AutoCAD calls *error*, which the command set to RVX_ERR:error: the handler defined last
    // writes its "nil".
    bool Cancelled()
    {
        FHost.TraceEvent(QStringLiteral("LISP cancel ") + FName);
        if (!FInstallsHandler || !FHost.DefinedLispFunctions().contains(QStringLiteral("RVX_ERR:ERROR")))
            return true;
        return FHost.RunLispProgram(QStringLiteral("(RVX_ERR:error \"Function cancelled\")"));
    }

    const QString &Prompt() const { return FPrompt; }

private:
    TDocumentCadHost &FHost;
    QString FName;
    bool FInstallsHandler = false;
    QString FPath;
    QString FPrompt;
};

using TUse = TCadHostInputRequest::TUse;
using TKind = TCadHostInput::TKind;

std::array<double, 3> Xyz(const TCadHostInput &aInput)
{
    return {aInput.X, aInput.Y, aInput.Z};
}

QString PointLine(const std::array<double, 3> &aPoint)
{
    return Rtos(aPoint[0]) + QLatin1Char(' ') + Rtos(aPoint[1]) + QLatin1Char(' ') + Rtos(aPoint[2]);
}

// C:RVX_GET_POINT2: (print "X Y Z") or (print "nil"), appended (the program's open mode).
bool PlayPoint(TLispInputRun &aRun, bool aAppend)
{
    const TCadHostInput p = aRun.Take(TUse::Point, aRun.Prompt());
    if (p.Kind != TKind::Point)
        return aRun.Write(PrintNil, aAppend);
    return aRun.Write(PrintText(PointLine(Xyz(p))), aAppend);
}

// C:RVX_GET_RECT: the first corner with getpoint, the second with getcorner and an empty
// prompt; (print "X1 Y1 X2 Y2") or (print "nil").
bool PlayRectangle(TLispInputRun &aRun, bool aAppend)
{
    const TCadHostInput p = aRun.Take(TUse::Point, aRun.Prompt());
    if (p.Kind != TKind::Point)
        return aRun.Write(PrintNil, aAppend);
    const TCadHostInput q = aRun.Take(TUse::Corner, QString(), {Xyz(p)});
    if (q.Kind != TKind::Point)
        return aRun.Write(PrintNil, aAppend);
    return aRun.Write(PrintText(Rtos(p.X) + QLatin1Char(' ') + Rtos(p.Y) + QLatin1Char(' ') + Rtos(q.X) +
                                QLatin1Char(' ') + Rtos(q.Y)),
                      aAppend);
}

// C:RVX_GET_SHAPE: a first point with getpoint, then clicks read with grread until an input that
// is no point (a key typed, Enter, a right click) ends the polygon; the list is built with cons,
// so the points are written newest first, three lines each, then (print "nil"). The grread after
// the loop answers at the next movement of the cursor: it takes no input.
bool PlayShape(TLispInputRun &aRun, bool aAppend, bool aRtos)
{
    std::vector<std::array<double, 3>> points;
    const TCadHostInput first = aRun.Take(TUse::Shape, aRun.Prompt());
    if (first.Kind == TKind::Point) {
        points.push_back(Xyz(first));
        for (;;) {
            const TCadHostInput next = aRun.Take(TUse::Shape, aRun.Prompt(), points, true);
            if (next.Kind != TKind::Point)
                break;
            points.push_back(Xyz(next));
        }
    }
    QString text;
    const auto coordinate = [aRtos](double aValue) { return aRtos ? Rtos(aValue) : PrincReal(aValue); };
    for (auto it = points.rbegin(); it != points.rend(); ++it)
        for (const double value : *it)
            text += coordinate(value) + QLatin1Char('\n');
    text += PrintNil;
    return aRun.Write(text, aAppend);
}

// C:RVX_GET_ELEM: entsel gives the entity under the click (a block reference for a click on one
// of its entities: the top entity) or nil for a click on nothing; (print handle) and the point's
// x, y, z with rtos, or (print "nil").
bool PlayPick(TDocumentCadHost &aHost, TLispInputRun &aRun, bool aAppend)
{
    const TCadHostInput e = aRun.Take(TUse::Entity, aRun.Prompt());
    const std::shared_ptr<ICadModelEntity> entity =
        e.Kind == TKind::Point && !e.Handle.isEmpty() ? aHost.EntityByHandle(e.Handle) : nullptr;
    if (!entity)
        return aRun.Write(PrintNil, aAppend);
    return aRun.Write(PrintText(entity->Get_Handle()) + PrintText(Rtos(e.X)) + PrintText(Rtos(e.Y)) + PrintText(Rtos(e.Z)),
                      aAppend);
}

enum class TCommand { Point, Rectangle, Shape, Pick };

// A command's defun: recognised when its body calls the input functions the command is made of
// and opens the answer file.
TDocumentCadHost::TLispDefunRecogniser CommandRecogniser(TCommand aCommand)
{
    return [aCommand](TDocumentCadHost &, const TLispValue &aDefun) -> TDocumentCadHost::TLispFunction {
        QStringList needs;
        switch (aCommand) {
        case TCommand::Point:
            needs = {QStringLiteral("GETPOINT")};
            break;
        case TCommand::Rectangle:
            needs = {QStringLiteral("GETPOINT"), QStringLiteral("GETCORNER")};
            break;
        case TCommand::Shape:
            needs = {QStringLiteral("GETPOINT"), QStringLiteral("GRREAD"), QStringLiteral("FOREACH")};
            break;
        case TCommand::Pick:
            needs = {QStringLiteral("ENTSEL")};
            break;
        }
        for (const QString &name : std::as_const(needs))
            if (!aDefun.Calls(name))
                return {};
        const QString mode = OpenMode(aDefun);
        if (mode != QLatin1String("a") && mode != QLatin1String("w"))
            return {};
        const bool append = mode == QLatin1String("a");
        const bool installsHandler = Mentions(aDefun, QStringLiteral("RVX_ERR:ERROR"));
        // The shape's coordinates: (rtos x 2 8), or princ of the bare number.
        const bool rtos = aDefun.Calls(QStringLiteral("RTOS"));
        const QString name = aDefun.Items.at(1).Text;
        return [aCommand, append, installsHandler, rtos, name](TDocumentCadHost &aHost,
                                                               const std::vector<TLispValue> &aArgs) {
            if (!aArgs.empty()) {
                aHost.TraceEvent(QStringLiteral("LISP error: too many arguments in ") + name);
                return false;
            }
            TLispInputRun run(aHost, name, installsHandler);
            if (!run.ReadVariables())
                return false;
            try {
                switch (aCommand) {
                case TCommand::Point:
                    return PlayPoint(run, append);
                case TCommand::Rectangle:
                    return PlayRectangle(run, append);
                case TCommand::Shape:
                    return PlayShape(run, append, rtos);
                case TCommand::Pick:
                    return PlayPick(aHost, run, append);
                }
            } catch (const TCancelled &) {
                return run.Cancelled();
            }
            return false;
        };
    };
}

// (defun RVX_ERR:error (s ...) (setq f (open rvxfp MODE)) (print "nil" f) (close f) ...): the
// handler the commands install; called, it writes its "nil".
TDocumentCadHost::TLispDefunRecogniser ErrorHandlerRecogniser()
{
    return [](TDocumentCadHost &, const TLispValue &aDefun) -> TDocumentCadHost::TLispFunction {
        const QString mode = OpenMode(aDefun);
        if ((mode != QLatin1String("a") && mode != QLatin1String("w")) || !aDefun.Calls(QStringLiteral("PRINT")))
            return {};
        const bool append = mode == QLatin1String("a");
        return [append](TDocumentCadHost &aHost, const std::vector<TLispValue> &aArgs) {
            if (aArgs.size() != 1) {
                aHost.TraceEvent(QStringLiteral("LISP error: wrong number of arguments in RVX_ERR:ERROR"));
                return false;
            }
            const QVariant path = aHost.LispVariable(QStringLiteral("RVXFP"));
            if (path.typeId() != QMetaType::QString || path.toString().isEmpty()) {
                aHost.TraceEvent(QStringLiteral("LISP error: bad argument type: stringp nil in RVX_ERR:ERROR"));
                return false;
            }
            return aHost.WriteAnswerFile(path.toString(), TDocumentCadHost::EncodeFileText(PrintNil), append);
        };
    };
}

} // namespace
} // namespace cadhostlispinput

void RegisterCadHostLispInput(TDocumentCadHost &aHost)
{
    using namespace cadhostlispinput;
    aHost.RegisterLispDefun(QStringLiteral("C:RVX_GET_POINT2"), CommandRecogniser(TCommand::Point));
    aHost.RegisterLispDefun(QStringLiteral("C:RVX_GET_RECT"), CommandRecogniser(TCommand::Rectangle));
    aHost.RegisterLispDefun(QStringLiteral("C:RVX_GET_SHAPE"), CommandRecogniser(TCommand::Shape));
    aHost.RegisterLispDefun(QStringLiteral("C:RVX_GET_ELEM"), CommandRecogniser(TCommand::Pick));
    aHost.RegisterLispDefun(QStringLiteral("RVX_ERR:ERROR"), ErrorHandlerRecogniser());
}
