// A small recording CAD program for the tests of the link's entity routines: an AutoCAD-like face
// (platforms 12 and 21) and a MicroStation V8 face (platform 2) over scripted automation objects.
// Every method call and property write on its objects is one trace line
// ("Object.Member(args)", "Object.Member := value"); LISP programs the link runs are traced as
// "LISP <text>" whichever road brought them (EvaluateLispExpression or a loaded file), and typed
// commands as "COMMAND <text>". Reads are not traced: a test that needs one checks the result.
#pragma once

#include "CadLinkTestSupport.h"
#include "RecordedCalls.h"
#include "Corvane.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace cadentitytest {

// A trace argument: strings in double quotes, numbers as the shortest text, booleans True/False,
// lists in [ ], maps in { } (keys sorted), traced objects by their name.
QString EntityTraceArgument(const QVariant &aValue);

/// \brief An automation object whose calls and writes go into a trace under its name.
class TTracedObject : public TAutomationObject
{
public:
    // The object keeps a reference to the trace, not a copy, so the list must outlive every object
    // made with it.
    TTracedObject(const QString &aName, QStringList &aTrace) : Name(aName), FTrace(aTrace) {}

    void SetProperty(const QString &aName, const QVariant &aValue) override
    {
        // The name asked for is lowered before the lookup but the entries of Failing are not, so
        // an entry such as "Color" would never match; it has to be "color".
        const bool failing = Failing.contains(aName.toLower());
        // The line is written before the raise, so a failed attempt is recorded as well: "1A.Color
        // := 3 !failed". The base class is not reached in that case and the property keeps its old
        // value.
        FTrace << Name + QLatin1Char('.') + aName + QStringLiteral(" := ") + EntityTraceArgument(aValue) +
                      (failing ? QStringLiteral(" !failed") : QString());
        if (failing)
            throw EOleError(aName + QStringLiteral(" failed"));
        TAutomationObject::SetProperty(aName, aValue);
    }
    QVariant Invoke(const QString &aName, QVariantList &aArgs) override
    {
        // The arguments are turned to text before the method runs, because it gets the list by
        // reference and may change it; the trace shows what the caller passed.
        QStringList args;
        for (const QVariant &arg : aArgs)
            args << EntityTraceArgument(arg);
        const bool failing = Failing.contains(aName.toLower());
        FTrace << Name + QLatin1Char('.') + aName + QLatin1Char('(') + args.join(QStringLiteral(", ")) +
                      QLatin1Char(')') + (failing ? QStringLiteral(" !failed") : QString());
        if (failing)
            throw EOleError(aName + QStringLiteral(" failed"));
        // The method runs after its own line is written, so whatever it traces follows that line:
        // "Document.SendCommand(...)" comes first and the "COMMAND" or "LISP" line it leads to
        // comes next.
        return TAutomationObject::Invoke(aName, aArgs);
    }

    QString Name;
    QStringList Failing; ///< members (lower case) whose calls and writes raise
    // Set by the entity's Delete in the AutoCAD-like face and by RemoveElement in the MicroStation
    // one. The object itself does not check it: calls on an erased object still run and are
    // traced.
    bool Erased = false;

private:
    QStringList &FTrace;
};
using TTracedRef = std::shared_ptr<TTracedObject>;

// Only objects need the callback. A traced object appears under its name; anything the cast does
// not recognise, a null pointer included, becomes "<object>".
inline QString EntityTraceArgument(const QVariant &aValue)
{
    return cadlinktest::TracedValue(aValue, [](const QVariant &aObject) {
        if (const auto traced = std::dynamic_pointer_cast<TTracedObject>(OleObject(aObject)))
            return traced->Name;
        return QStringLiteral("<object>");
    });
}

/// \brief The trace without what the command channel does around every command (the command
/// state, trusted paths, the calls that carry a command or a LISP program, which are traced as
/// "COMMAND" and "LISP"): what remains is what the routine asked for.
inline QStringList WithoutChannel(const QStringList &aTrace)
{
    QStringList lines;
    for (const QString &line : aTrace) {
        // The tests look at the text of the whole line, so Document.GetVariable("CMDACTIVE") goes,
        // and so does a "LISP" line that mentions the quoted "CMDACTIVE". A test interested in
        // such a program has to look at the unfiltered trace.
        if (line.contains(QLatin1String("\"CMDACTIVE\"")) || line.contains(QLatin1String("\"SECURELOAD\"")) ||
            line.contains(QLatin1String("TRUSTEDPATHS")) || line.contains(QLatin1String("SendCommand(\"(load ")) ||
            line.startsWith(QLatin1String("Document.EvaluateLispExpression(")) ||
            line.startsWith(QLatin1String("Document.SendCommand(")) || line.startsWith(QLatin1String("Application.RunCommand(")))
            continue;
        lines << line;
    }
    return lines;
}

/// \brief The AutoCAD-like face: an application with one document, its model space of entities
/// (hexadecimal handles), tables, selection sets and variables.
class TAcadRecordingCad
{
public:
    // The objects write here through a reference and their closures hold this recorder's address.
    // A copied recorder would share the same objects, and they would go on writing to the first
    // one's list.
    QStringList Trace;
    // Names are case-sensitive keys. Reading one that is not here raises, so a test adds the
    // variables its routine reads; SetVariable adds a missing one by itself.
    QHash<QString, QVariant> Variables{{QStringLiteral("CMDACTIVE"), 0}, {QStringLiteral("SECURELOAD"), 0}};
    QHash<QString, QVariant> LispVariables; ///< what GetLispVariable answers
    // Called after the "LISP" line is traced and before a variable is written to a file, so it can
    // set Variables or LispVariables and the same program then writes the new values.
    std::function<void(const QString &)> OnLisp; ///< what a LISP program does (the test's own)
    // It also applies to the layer and block tables. With 1, Item(1) is the first item and Item(0)
    // raises. It is read at each call, so a test may set it after construction.
    int ItemBase = 0;                            ///< index of the first item of model space and the sets
    std::vector<TTracedRef> ModelSpaceItems;     ///< in drawing order
    std::vector<TTracedRef> SelectionSets;
    QStringList LayerNames{QStringLiteral("0")};
    QStringList BlockNames;

    TTracedRef App = Make(QStringLiteral("Application"));
    TTracedRef Document = Make(QStringLiteral("Document"));
    TTracedRef ModelSpace = Make(QStringLiteral("ModelSpace"));
    TTracedRef Library = Make(QStringLiteral("Library"));
    TTracedRef SelectionSetsObject = Make(QStringLiteral("SelectionSets"));

    // The closures installed here hold a plain pointer to the recorder, so it has to stay at its
    // address and outlive every use of its objects, the registered application included.
    TAcadRecordingCad()
    {
        App->Value(QStringLiteral("ActiveDocument"), OleVariant(Document));
        App->Value(QStringLiteral("Library"), OleVariant(Library));
        App->Value(QStringLiteral("Name"), QStringLiteral("Recording CAD"));
        Document->Value(QStringLiteral("ModelSpace"), OleVariant(ModelSpace));
        Document->Value(QStringLiteral("Utility"), OleVariant(Make(QStringLiteral("Utility"))));
        Document->Value(QStringLiteral("FullName"), QStringLiteral("C:/Projekty/mapa.dwg"));
        Document->Value(QStringLiteral("SelectionSets"), OleVariant(SelectionSetsObject));
        // A getter, not a fixed value: the table is built at each read, so names the test adds
        // after construction are seen. A table already handed out keeps the names it was built
        // with.
        Document->Getter(QStringLiteral("Layers"), [this] { return Table(QStringLiteral("Layers"), LayerNames); });
        Document->Getter(QStringLiteral("Blocks"), [this] { return Table(QStringLiteral("Blocks"), BlockNames); });
        Library->Method(QStringLiteral("CreatePoint"), [this](QVariantList &aArgs) {
            // The coordinates go into the name, so a later call that takes the point shows them,
            // as in 1A.Move(Point(0,0,0), Point(5,0,0)). The name is fixed here and does not
            // follow later writes to x, y or z.
            auto point = Make(QStringLiteral("Point(%1,%2,%3)")
                                  .arg(EntityTraceArgument(aArgs.value(0)), EntityTraceArgument(aArgs.value(1)),
                                       EntityTraceArgument(aArgs.value(2))));
            point->Value(QStringLiteral("x"), aArgs.value(0)).Value(QStringLiteral("y"), aArgs.value(1));
            point->Value(QStringLiteral("z"), aArgs.value(2));
            return OleVariant(point);
        });
        ModelSpace->Getter(QStringLiteral("Count"), [this] { return QVariant(int(ModelSpaceItems.size())); });
        ModelSpace->Method(QStringLiteral("Item"), [this](QVariantList &aArgs) {
            const int index = aArgs.value(0).toInt() - ItemBase;
            if (index < 0 || index >= int(ModelSpaceItems.size()))
                throw EOleError(QStringLiteral("Index out of range"));
            // Positions are those of the moment. With three entities and ItemBase 0, deleting the
            // first makes the former Item(1) the new Item(0), so a routine that deletes while it
            // counts upwards would skip entities.
            return OleVariant(ModelSpaceItems.at(size_t(index)));
        });
        Document->Method(QStringLiteral("HandleToObject"), [this](QVariantList &aArgs) {
            for (const TTracedRef &entity : ModelSpaceItems) {
                // The search goes by the trace name, which AddEntity sets to the handle, and
                // ignores case, so "1a" finds "1A". With a duplicate handle the first in drawing
                // order wins; a deleted entity is no longer in the list and the call raises.
                if (entity->Name.compare(aArgs.value(0).toString(), Qt::CaseInsensitive) == 0)
                    return OleVariant(entity);
            }
            throw EOleError(QStringLiteral("Invalid object handle"));
        });
        Document->Method(QStringLiteral("GetVariable"), [this](QVariantList &aArgs) {
            const QString name = aArgs.value(0).toString();
            if (!Variables.contains(name))
                throw EOleError(QStringLiteral("Unknown variable ") + name);
            return Variables.value(name);
        });
        Document->Method(QStringLiteral("SetVariable"), [this](QVariantList &aArgs) {
            Variables.insert(aArgs.value(0).toString(), aArgs.value(1));
            return QVariant();
        });
        Document->Method(QStringLiteral("GetLispVariable"), [this](QVariantList &aArgs) {
            // Unlike GetVariable this does not raise for an unknown name; it answers an invalid
            // variant.
            return LispVariables.value(aArgs.value(0).toString());
        });
        Document->Method(QStringLiteral("EvaluateLispExpression"), [this](QVariantList &aArgs) {
            // The program is run before the call returns and its result is not passed back. A
            // routine gets values out through GetLispVariable or through the file RunLisp writes.
            RunLisp(aArgs.value(0).toString());
            return QVariant();
        });
        Document->Method(QStringLiteral("SendCommand"), [this](QVariantList &aArgs) {
            RunCommand(aArgs.value(0).toString());
            return QVariant();
        });
        App->Method(QStringLiteral("RunCommand"), [this](QVariantList &aArgs) {
            RunCommand(aArgs.value(0).toString());
            return QVariant();
        });
        SelectionSetsObject->Getter(QStringLiteral("Count"), [this] { return QVariant(int(SelectionSets.size())); });
        SelectionSetsObject->Method(QStringLiteral("Item"), [this](QVariantList &aArgs) {
            const int index = aArgs.value(0).toInt() - ItemBase;
            if (index < 0 || index >= int(SelectionSets.size()))
                throw EOleError(QStringLiteral("Index out of range"));
            return OleVariant(SelectionSets.at(size_t(index)));
        });
        SelectionSetsObject->Method(QStringLiteral("Add"), [this](QVariantList &aArgs) {
            // The new set starts empty and AddSelectionSet also puts it in SelectionSets, so Count
            // grows by one. The name is not compared with existing sets, so adding it twice gives
            // two sets.
            return OleVariant(AddSelectionSet(aArgs.value(0).toString(), {}));
        });
    }

    /// \brief An object of this program whose calls go into the trace.
    TTracedRef Make(const QString &aName) { return std::make_shared<TTracedObject>(aName, Trace); }

    /// \brief A model-space entity named by its handle, with the properties given; it moves,
    /// updates, highlights, deletes itself (its handle then finds nothing) and explodes into
    /// ExplodeParts.
    TTracedRef AddEntity(const QString &aHandle, const QVariantMap &aProperties = {})
    {
        TTracedRef entity = Make(aHandle);
        entity->Value(QStringLiteral("Handle"), aHandle);
        for (auto it = aProperties.begin(); it != aProperties.end(); ++it)
            entity->Value(it.key(), it.value());
        // These only leave their trace line: a Move does not change any coordinates the test gave
        // the entity.
        for (const char *name : {"Update", "Highlight", "Move"})
            entity->Method(QLatin1String(name), [](QVariantList &) { return QVariant(); });
        // The closure is stored in the entity itself, so a strong pointer here would make a cycle
        // and the entity would never be freed.
        std::weak_ptr<TTracedObject> weak = entity;
        entity->Method(QStringLiteral("Delete"), [this, weak](QVariantList &) {
            // The local strong pointer keeps the entity alive once the list drops its own, which
            // the write to Erased below relies on. A second Delete finds nothing to remove and
            // raises nothing.
            const TTracedRef self = weak.lock();
            std::erase(ModelSpaceItems, self);
            self->Erased = true;
            return QVariant();
        });
        // The parts are added at the end of model space and returned as a list; the exploded
        // entity stays where it is, so a routine that wants it gone has to call Delete. With
        // ExplodeParts empty the list is empty.
        entity->Method(QStringLiteral("Explode"), [this](QVariantList &) {
            QVariantList parts;
            for (const QString &handle : ExplodeParts)
                parts << OleVariant(AddEntity(handle));
            return QVariant(parts);
        });
        ModelSpaceItems.push_back(entity);
        return entity;
    }
    QStringList ExplodeParts;

    /// \brief A selection set of the drawing holding the entities.
    TTracedRef AddSelectionSet(const QString &aName, const std::vector<TTracedRef> &aItems)
    {
        // The prefix is only for the trace, where the set appears as "Set:PICK"; its Name property
        // is plain "PICK".
        TTracedRef set = Make(QStringLiteral("Set:") + aName);
        // All closures of the set share this one list, so what Select fills in is what Count and
        // Item then see. It is a copy of aItems, and later changes to the caller's vector have no
        // effect.
        auto items = std::make_shared<std::vector<TTracedRef>>(aItems);
        set->Value(QStringLiteral("Name"), aName);
        set->Getter(QStringLiteral("Count"), [items] { return QVariant(int(items->size())); });
        set->Method(QStringLiteral("Item"), [this, items](QVariantList &aArgs) {
            const int index = aArgs.value(0).toInt() - ItemBase;
            if (index < 0 || index >= int(items->size()))
                throw EOleError(QStringLiteral("Index out of range"));
            return OleVariant(items->at(size_t(index)));
        });
        // Only the set is emptied; its entities stay in model space. In the same way, an entity
        // deleted from the drawing stays in a set that holds it, with Erased true.
        set->Method(QStringLiteral("Clear"), [items](QVariantList &) {
            items->clear();
            return QVariant();
        });
        std::weak_ptr<TTracedObject> weak = set;
        // This takes the set out of the drawing's collection and leaves its entities alone. The
        // pointer is weak for the same reason as in AddEntity.
        set->Method(QStringLiteral("Delete"), [this, weak](QVariantList &) {
            std::erase(SelectionSets, weak.lock());
            return QVariant();
        });
        // The user picks (or the previous selection is taken): what the test put in Picked.
        const auto fill = [this, items](QVariantList &) {
            *items = Picked;
            return QVariant();
        };
        // Arguments such as a mode or a filter reach the trace but do not affect the result. The
        // contents are replaced, not extended, so selecting twice with the same Picked does not
        // double the set.
        set->Method(QStringLiteral("SelectOnScreen"), fill);
        set->Method(QStringLiteral("Select"), fill);
        SelectionSets.push_back(set);
        return set;
    }
    std::vector<TTracedRef> Picked;

    /// \brief Makes this program the running one of the platform, with automation.
    void Run(int aPlatform, const QString &aProgramName = QString())
    {
        // These settings live outside the recorder and nothing here puts them back, so each test
        // has to call Run for the platform it needs.
        CadPlatform = aPlatform;
        CadUseOle = true;
        CadInteractive = false;
        CadProgramName = aProgramName.isEmpty() ? CadProductName(aPlatform) : aProgramName;
        CadCommandPrefix.clear();
        RegisterActiveObject(aPlatform == cadIcad ? CadIcadClassString : QStringLiteral("AutoCad.Application"), App);
    }

    /// \brief The trace lines since the last call.
    QStringList TakeTrace()
    {
        QStringList lines = Trace;
        // The list is emptied in place, which keeps the objects' references to it good; the copy
        // taken above is not affected.
        Trace.clear();
        return lines;
    }

private:
    // Builds a table from a copy of the names. Each Item call makes a new object, so what a
    // routine writes to a layer shows in the trace but is not there when the same layer is fetched
    // again.
    QVariant Table(const QString &aName, const QStringList &aNames)
    {
        TTracedRef table = Make(aName);
        table->Value(QStringLiteral("Count"), int(aNames.size()));
        table->Method(QStringLiteral("Item"), [this, aNames](QVariantList &aArgs) {
            const int index = aArgs.value(0).toInt() - ItemBase;
            if (index < 0 || index >= aNames.size())
                throw EOleError(QStringLiteral("Index out of range"));
            TTracedRef item = Make(aNames.at(index));
            item->Value(QStringLiteral("Name"), aNames.at(index));
            return OleVariant(item);
        });
        return OleVariant(table);
    }

    // Both roads end here, the direct evaluation and the loaded file, so a test sees the same
    // "LISP" line and OnLisp gets the same text.
    void RunLisp(const QString &aProgram)
    {
        Trace << QStringLiteral("LISP ") + aProgram;
        if (OnLisp)
            OnLisp(aProgram);
        // A variable written to a file: the system variable's value, then the LISP variable's.
        static const QRegularExpression open(QStringLiteral("\\(open \"([^\"]*)\" \"a\"\\)"));
        static const QRegularExpression getvar(QStringLiteral("\\(getvar \"([^\"]*)\"\\)"));
        // Only the first match of each pattern counts, and both must be present or no file is
        // touched. The path is used as it is written in the program, so doubled backslashes are
        // not reduced.
        const auto file = open.match(aProgram);
        const auto name = getvar.match(aProgram);
        if (file.hasMatch() && name.hasMatch()) {
            QFile out(file.captured(1));
            // Append mode creates a missing file and keeps what is already in it. If it cannot be
            // opened, nothing is written and nothing is raised.
            if (out.open(QIODevice::Append)) {
                // One name is looked up in both tables and two lines are always written. With
                // "CLAYER" set to "0" in Variables and absent from LispVariables, the file gets
                // "0" and then "nil".
                const QVariant system = Variables.value(name.captured(1));
                const QVariant lisp = LispVariables.value(name.captured(1));
                out.write((system.isValid() ? system.toString() : QStringLiteral("nil")).toUtf8() + "\n");
                out.write((lisp.isValid() ? lisp.toString() : QStringLiteral("nil")).toUtf8() + "\n");
            }
        }
    }

    // A typed command; a LISP load is run from its file.
    void RunCommand(const QString &aCommand)
    {
        static const QRegularExpression load(QStringLiteral("\\(load \"([^\"]*)\"\\)"));
        if (const auto match = load.match(aCommand); match.hasMatch()) {
            // The load text carries the path without an extension: (load "C:/t/p") reads
            // C:/t/p.lsp. If that file cannot be opened, the command falls through and is traced
            // as a plain "COMMAND" line.
            QFile file(match.captured(1) + QStringLiteral(".lsp"));
            if (file.open(QIODevice::ReadOnly)) {
                // The program file is taken as windows-1250, so byte 0xE8 arrives in the trace as
                // "č". Whoever writes the file must use the same encoding, or letters outside
                // ASCII will differ.
                QStringDecoder decoder("windows-1250");
                RunLisp(decoder.decode(file.readAll()));
                return;
            }
        }
        Trace << QStringLiteral("COMMAND ") + aCommand;
    }
};

/// \brief The MicroStation V8 face: the active model with its elements by id (file positions
/// 1000 + id), a reference model, the design file's levels.
class TUstnRecordingCad
{
public:
    QStringList Trace;
    // The map is ordered by id, not by the order of adding, and that order decides which element
    // is last. Removed elements stay in it with Erased set.
    std::map<qint64, TTracedRef> Elements;
    QStringList LevelNames;

    TTracedRef App = Make(QStringLiteral("Application"));
    TTracedRef DesignFile = Make(QStringLiteral("DesignFile"));
    TTracedRef Model = Make(QStringLiteral("Model"));
    TTracedRef Reference = Make(QStringLiteral("Reference"));
    TTracedRef Cache = Make(QStringLiteral("Cache"));
    TTracedRef InputQueue = Make(QStringLiteral("CadInputQueue"));

    TUstnRecordingCad()
    {
        App->Value(QStringLiteral("HasActiveDesignFile"), true);
        App->Value(QStringLiteral("ActiveDesignFile"), OleVariant(DesignFile));
        App->Value(QStringLiteral("ActiveModelReference"), OleVariant(Model));
        App->Value(QStringLiteral("CadInputQueue"), OleVariant(InputQueue));
        DesignFile->Value(QStringLiteral("FullName"), QStringLiteral("C:/Projekty/mapa.dgn"));
        DesignFile->Getter(QStringLiteral("Levels"), [this] {
            // Count is fixed when Levels is read, while Item looks at LevelNames at the time of
            // the call.
            TTracedRef levels = Make(QStringLiteral("Levels"));
            levels->Value(QStringLiteral("Count"), int(LevelNames.size()));
            levels->Method(QStringLiteral("Item"), [this](QVariantList &aArgs) {
                // Levels always count from 1 here; there is no ItemBase in this face. Item(1) is
                // the first name and Item(0) raises.
                const int index = aArgs.value(0).toInt() - 1;
                if (index < 0 || index >= LevelNames.size())
                    throw EOleError(QStringLiteral("Index out of range"));
                TTracedRef level = Make(LevelNames.at(index));
                level->Value(QStringLiteral("Name"), LevelNames.at(index));
                return OleVariant(level);
            });
            return OleVariant(levels);
        });
        // Ids are plain 64-bit integers in this program. Text that is not a whole decimal number,
        // an empty one included, raises instead of turning into 0.
        App->Method(QStringLiteral("DLongFromString"), [](QVariantList &aArgs) {
            bool ok = false;
            const qint64 id = aArgs.value(0).toString().toLongLong(&ok);
            if (!ok)
                throw EOleError(QStringLiteral("Type mismatch"));
            return QVariant(id);
        });
        App->Method(QStringLiteral("DLongToString"), [](QVariantList &aArgs) {
            return QVariant(QString::number(aArgs.value(0).toLongLong()));
        });
        // The point is a map, not a traced object, so in a trace it appears in braces with its X,
        // Y and Z.
        App->Method(QStringLiteral("Point3dFromXYZ"), [](QVariantList &aArgs) {
            return QVariant(QVariantMap{{QStringLiteral("X"), aArgs.value(0)},
                                        {QStringLiteral("Y"), aArgs.value(1)},
                                        {QStringLiteral("Z"), aArgs.value(2)}});
        });
        App->Method(QStringLiteral("MdlGetModelReferenceFromModelRefP"), [this](QVariantList &aArgs) {
            // Only the reference model can be found this way; the active model's own value,
            // 0x10000, raises as well.
            if (aArgs.value(0).toLongLong() != ReferencePointer)
                throw EOleError(QStringLiteral("No such model"));
            return OleVariant(Reference);
        });
        for (const char *name : {"SendKeyin", "SendCommand"})
            InputQueue->Method(QLatin1String(name), [](QVariantList &) { return QVariant(); });
        for (const TTracedRef &model : {Model, Reference}) {
            // Copied into the closures below, so each model finds only its own elements: asking
            // the active model for the id of an element in the reference raises.
            const bool reference = model == Reference;
            model->Value(QStringLiteral("IsAttachment"), reference);
            model->Value(QStringLiteral("Is3D"), true);
            model->Method(QStringLiteral("MdlModelRefP"), [this, reference](QVariantList &) {
                return QVariant(reference ? ReferencePointer : qint64(0x10000));
            });
            model->Method(QStringLiteral("GetElementByID"), [this, reference](QVariantList &aArgs) {
                return OleVariant(Find(aArgs.value(0).toLongLong(), reference, false));
            });
            model->Method(QStringLiteral("GetElementByFilePosition"), [this, reference](QVariantList &aArgs) {
                return OleVariant(Find(aArgs.value(0).toLongLong(), reference, true));
            });
        }
        Model->Value(QStringLiteral("GraphicalElementCache"), OleVariant(Cache));
        Cache->Getter(QStringLiteral("Count"), [this] { return QVariant(int(Active().size())); });
        Cache->Method(QStringLiteral("GetLastValidElement"), [this](QVariantList &) {
            const std::vector<TTracedRef> active = Active();
            if (active.empty())
                throw EOleError(QStringLiteral("No element"));
            // The element with the highest id among those not erased in the active model: after
            // adding 5, 9 and 7 it is 9, and once 9 is removed it is 7.
            return OleVariant(active.back());
        });
        for (const char *name : {"SelectElement", "UnselectAllElements"})
            Model->Method(QLatin1String(name), [](QVariantList &) { return QVariant(); });
        Model->Method(QStringLiteral("RemoveElement"), [this](QVariantList &aArgs) {
            const auto element = std::dynamic_pointer_cast<TTracedObject>(OleObject(aArgs.value(0)));
            if (!element || element->Erased)
                throw EOleError(QStringLiteral("Element not found"));
            // Setting the flag is enough to remove the element, as Active and Find pass over it.
            // Removing it a second time raises.
            element->Erased = true;
            return QVariant();
        });
    }

    // Wider than 32 bits on purpose of the check above: cut to 32 bits it would be 0x12345678,
    // which matches no model, and the lookup would raise.
    qint64 ReferencePointer = 0x7FFF12345678LL;

    TTracedRef Make(const QString &aName) { return std::make_shared<TTracedObject>(aName, Trace); }

    /// \brief An element with the id, its kind tests answering true for aKind ("Line", "LineString",
    /// "Text", "TextNode", "Ellipse", or none), in the active model or the reference model.
    TTracedRef AddElement(qint64 aId, const QString &aKind = QString(), bool aInReference = false)
    {
        TTracedRef element = Make(QStringLiteral("El%1").arg(aId));
        element->Value(QStringLiteral("ID"), aId);
        // Find uses the same 1000 offset, so the two must change together. The value is stored as
        // an int, so ids have to be small enough to fit.
        element->Value(QStringLiteral("FilePosition"), int(1000 + aId));
        element->Value(QStringLiteral("InReference"), aInReference);
        element->Value(QStringLiteral("ModelReference"), OleVariant(aInReference ? Reference : Model));
        for (const char *kind : {"Line", "LineString", "Text", "TextNode", "Ellipse"}) {
            // The whole word is compared, so "LineString" answers true to IsLineStringElement and
            // false to IsLineElement. An empty kind answers false to all five.
            const bool answer = aKind == QLatin1String(kind);
            element->Method(QStringLiteral("Is%1Element").arg(QLatin1String(kind)),
                            [answer](QVariantList &) { return QVariant(answer); });
        }
        for (const char *name : {"Move", "Rewrite", "Redraw"})
            element->Method(QLatin1String(name), [](QVariantList &) { return QVariant(); });
        // Both models share this map, so ids must differ between them: adding id 5 to the
        // reference replaces an element 5 of the active model.
        Elements[aId] = element;
        return element;
    }

    void Run(int aPlatform = cadUstn)
    {
        CadPlatform = aPlatform;
        CadUseOle = true;
        CadInteractive = false;
        CadProgramName = QStringLiteral("MicroStation");
        // The version is set in this face only; the AutoCAD-like Run leaves it as it was.
        CadProductVersion = 8.11f;
        CadCommandPrefix.clear();
        RegisterActiveObject(QStringLiteral("MicroStationDGN.Application"), App);
    }

    QStringList TakeTrace()
    {
        QStringList lines = Trace;
        Trace.clear();
        return lines;
    }

private:
    std::vector<TTracedRef> Active() const
    {
        std::vector<TTracedRef> active;
        for (const auto &[id, element] : Elements) {
            // The model is read through the InReference property the element was given in
            // AddElement; reads leave no trace line, so the search does not show up in a test's
            // result.
            if (!element->Erased && !OleGet(OleVariant(element), QStringLiteral("InReference")).toBool())
                active.push_back(element);
        }
        return active;
    }
    TTracedRef Find(qint64 aKey, bool aReference, bool aByPosition) const
    {
        for (const auto &[id, element] : Elements) {
            const bool inReference = OleGet(OleVariant(element), QStringLiteral("InReference")).toBool();
            // By position, key 1007 means id 7; by id, the same key means element 1007. Erased
            // elements match neither way.
            if (!element->Erased && inReference == aReference && (aByPosition ? 1000 + id : id) == aKey)
                return element;
        }
        // A miss raises, so GetElementByID and GetElementByFilePosition never hand out an empty
        // object.
        throw EOleError(QStringLiteral("Element not found"));
    }
};

} // namespace cadentitytest
