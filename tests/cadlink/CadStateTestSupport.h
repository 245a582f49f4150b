// A small recording CAD program for the tests of the link's command state and drawing queries:
// an AutoCAD-like face (12, 21), a MicroStation face (1, 2), DesignCAD's document, DDE services
// of AutoCAD and MicroStation, and the built-in editor. Every automation method call and DDE
// execute becomes one trace line ("Object.Member(args)"), the clock's sleeps "Sleep(ms)"; BASIC
// macros and VBA runs answer with files the test scripts. Golden traces are written by hand from
// what each platform expects to receive.
#pragma once

#include "CadLinkEditorTestSupport.h"
#include "CadLinkTestSupport.h"
#include "RecordedCalls.h"
#include "Corvane.h"
#include "FakeWaitClock.h"
#include "UserTempFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QWindow>

#include <map>
#include <set>

namespace cadstatetest {

using namespace cadlinktest;

/// \brief A traced value (TracedValue): objects by their "Name" value (else "<object>"), other
/// numbers with all their digits.
inline QString StateTraceValue(const QVariant &aValue)
{
    const auto objectName = [](const QVariant &aObject) {
        try {
            return OleGet(aObject, QStringLiteral("Name")).toString();
        } catch (...) {
            return QStringLiteral("<object>");
        }
    };
    return TracedValue(aValue, objectName, 17);
}

/// \brief Writes lines (each ended by CR LF) in the link's code page (1250), as the CAD program does.
inline void StateWriteCadFile(const QString &aPath, const QStringList &aLines)
{
    QFile file(aPath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QStringEncoder encoder("windows-1250");
    for (const QString &line : aLines)
        file.write(encoder.encode(line + QStringLiteral("\r\n")));
}

/// \brief A point object of IntelliCAD's Library (x, y, z), traced by its coordinates.
inline QVariant StatePointObject(double aX, double aY, double aZ)
{
    auto point = std::make_shared<TAutomationObject>();
    point->Value(QStringLiteral("x"), aX).Value(QStringLiteral("y"), aY).Value(QStringLiteral("z"), aZ);
    point->Value(QStringLiteral("Name"), QStringLiteral("Point(%1 %2 %3)").arg(aX).arg(aY).arg(aZ));
    return OleVariant(point);
}

/// \brief The platforms the tables have as columns.
enum class TStateColumn {
    Ustn7,     ///< 1 over automation (MbeSendCommand)
    Ustn,      ///< 2 over automation
    UstnDde,   ///< 2 over DDE
    Acad,      ///< 12 over automation
    ZwCadPlus, ///< 12 over automation, ZwCAD+
    AcadDde,   ///< 12 over DDE
    AcadR14,   ///< 11 over DDE
    Icad,      ///< 21 over automation
    DesignCad, ///< 41
    TurboCad,  ///< 31, nothing running
    Editor     ///< 50
};

inline const char *StateColumnName(TStateColumn aColumn)
{
    switch (aColumn) {
    case TStateColumn::Ustn7:
        return "Ustn7";
    case TStateColumn::Ustn:
        return "Ustn";
    case TStateColumn::UstnDde:
        return "UstnDde";
    case TStateColumn::Acad:
        return "Acad";
    case TStateColumn::ZwCadPlus:
        return "ZwCadPlus";
    case TStateColumn::AcadDde:
        return "AcadDde";
    case TStateColumn::AcadR14:
        return "AcadR14";
    case TStateColumn::Icad:
        return "Icad";
    case TStateColumn::DesignCad:
        return "DesignCad";
    case TStateColumn::TurboCad:
        return "TurboCad";
    case TStateColumn::Editor:
        return "Editor";
    }
    return "?";
}

/// \brief The recording CAD program.
class TStateRecordingCad
{
public:
    QStringList &Trace;
    /// "Object.Member" -> failing call numbers (0: every call).
    TFailingCalls Fails;
    /// What GetVariable answers; a name missing here raises.
    QHash<QString, QVariant> Variables;
    /// The lines a BASIC macro writes into the file it opens "For Output As #1"; none: no file.
    QStringList MacroAnswer;
    /// The lines a LISP program writes into the file it opens with (open "..." "a"); none: no file.
    QStringList LispAnswer;
    /// MicroStation's configuration variables; a name missing here raises.
    QHash<QString, QVariant> ConfigVars;
    /// The texts of the macros the program ran.
    QStringList Received;
    /// What a typed command or key-in does beyond its trace line.
    std::function<void(const QString &)> OnCommand;
    /// The model space's entities: their boxes (low, high points); an empty low point: the box
    /// raises.
    QList<std::pair<QVariant, QVariant>> Boxes;
    /// The index of the model space's first item (0 or 1).
    int ItemBase = 0;
    /// The attached cell library; empty: AttachedCellLibrary raises.
    QString AttachedLibrary;
    /// A key-in "attach library" attaches the library.
    bool KeyinAttaches = true;

    std::shared_ptr<TAutomationObject> App = std::make_shared<TAutomationObject>();
    std::shared_ptr<TAutomationObject> Document = std::make_shared<TAutomationObject>();
    std::shared_ptr<TAutomationObject> ModelSpace = std::make_shared<TAutomationObject>();
    std::shared_ptr<TAutomationObject> Model = std::make_shared<TAutomationObject>();
    std::shared_ptr<TAutomationObject> DesignFile = std::make_shared<TAutomationObject>();
    std::shared_ptr<TAutomationObject> InputQueue = std::make_shared<TAutomationObject>();
    std::shared_ptr<TAutomationObject> CommandState = std::make_shared<TAutomationObject>();
    std::shared_ptr<TAutomationObject> Documents = std::make_shared<TAutomationObject>();
    std::shared_ptr<TAutomationObject> Library = std::make_shared<TAutomationObject>();

    explicit TStateRecordingCad(QStringList &aTrace) : Trace(aTrace)
    {
        // The AutoCAD face.
        App->Getter(QStringLiteral("ActiveDocument"), [this] { return OleVariant(Document); });
        App->Value(QStringLiteral("Documents"), OleVariant(Documents));
        App->Value(QStringLiteral("Library"), OleVariant(Library));
        Document->Value(QStringLiteral("FullName"), QStringLiteral("C:/Projekty/działka 12.dwg"));
        Document->Value(QStringLiteral("Utility"), OleVariant(std::make_shared<TAutomationObject>()));
        Document->Value(QStringLiteral("ModelSpace"), OleVariant(ModelSpace));
        Document->Value(QStringLiteral("Entities"), OleVariant(ModelSpace));
        Document->Method(QStringLiteral("GetVariable"), [this](QVariantList &aArgs) {
            const QString name = aArgs.value(0).toString();
            Call("Document", "GetVariable", aArgs, !Variables.contains(name));
            return Variables.value(name);
        });
        Member(Document, "Document", "SendCommand", true);
        Member(Document, "Document", "StartUndoMark");
        Document->Method(QStringLiteral("EvaluateLispExpression"), [this](QVariantList &aArgs) {
            Call("Document", "EvaluateLispExpression", aArgs);
            static const QRegularExpression open(QStringLiteral("\\(open \"([^\"]*)\" \"a\"\\)"));
            if (const auto match = open.match(aArgs.value(0).toString()); match.hasMatch() && !LispAnswer.isEmpty())
                StateWriteCadFile(match.captured(1), LispAnswer);
            return QVariant();
        });
        Member(App, "Application", "RunCommand", true);
        Member(App, "Application", "ZoomWindow");
        Member(Documents, "Documents", "Open");
        Library->Method(QStringLiteral("CreatePoint"), [this](QVariantList &aArgs) {
            Call("Library", "CreatePoint", aArgs);
            return StatePointObject(aArgs.value(0).toDouble(), aArgs.value(1).toDouble(), aArgs.value(2).toDouble());
        });
        ModelSpace->Getter(QStringLiteral("Count"), [this] { return QVariant(int(Boxes.size())); });
        ModelSpace->Method(QStringLiteral("Item"), [this](QVariantList &aArgs) {
            const int index = aArgs.value(0).toInt() - ItemBase;
            if (index < 0 || index >= Boxes.size())
                throw EOleError(QStringLiteral("Index out of range"));
            auto entity = std::make_shared<TAutomationObject>();
            const std::pair<QVariant, QVariant> box = Boxes.at(index);
            entity->Method(QStringLiteral("GetBoundingBox"), [box](QVariantList &aOut) {
                if (!box.first.isValid())
                    throw EOleError(QStringLiteral("No bounding box"));
                aOut = QVariantList{box.first, box.second};
                return QVariant();
            });
            entity->Value(QStringLiteral("handle"), QString::number(index + 0x20, 16).toUpper());
            return OleVariant(entity);
        });
        Document->Method(QStringLiteral("DrawingBoundingBox"), [this](QVariantList &aArgs) {
            Call("Document", "DrawingBoundingBox", QVariantList{int(aArgs.size())});
            const QVariantList six{-1.5, 2.0, -7.0, 30.25, 40.0, 9.0};
            const QVariantList four{-1.5, 2.0, 30.25, 40.0};
            aArgs = aArgs.size() == 4 ? four : six;
            return QVariant();
        });

        // The MicroStation face.
        App->Value(QStringLiteral("HasActiveDesignFile"), true);
        App->Value(QStringLiteral("ActiveDesignFile"), OleVariant(DesignFile));
        App->Value(QStringLiteral("ActiveModelReference"), OleVariant(Model));
        App->Value(QStringLiteral("CadInputQueue"), OleVariant(InputQueue));
        App->Value(QStringLiteral("CommandState"), OleVariant(CommandState));
        auto info = std::make_shared<TAutomationObject>();
        info->Value(QStringLiteral("dgnFileName"), QStringLiteral("C:/Projekty/mapa.dgn"));
        App->Value(QStringLiteral("MbeDgnInfo"), OleVariant(info));
        DesignFile->Value(QStringLiteral("FullName"), QStringLiteral("C:/Projekty/mapa.dgn"));
        Model->Value(QStringLiteral("Is3D"), false);
        Model->Method(QStringLiteral("Range"), [this](QVariantList &aArgs) {
            Call("Model", "Range", aArgs);
            const auto point = [](double aX, double aY, double aZ) {
                return QVariantMap{{QStringLiteral("X"), aX}, {QStringLiteral("Y"), aY}, {QStringLiteral("Z"), aZ}};
            };
            return QVariant(QVariantMap{{QStringLiteral("Low"), point(7500000.5, 5600000.25, -3)},
                                        {QStringLiteral("High"), point(7500100, 5600200.75, 12)}});
        });
        auto workspace = std::make_shared<TAutomationObject>();
        workspace->Method(QStringLiteral("ConfigurationVariableValue"), [this](QVariantList &aArgs) {
            Call("Workspace", "ConfigurationVariableValue", aArgs, !ConfigVars.contains(aArgs.value(0).toString()));
            return ConfigVars.value(aArgs.value(0).toString());
        });
        App->Value(QStringLiteral("ActiveWorkspace"), OleVariant(workspace));
        Member(App, "Application", "MbeSendCommand", true);
        Member(App, "Application", "ShowStatus");
        Member(InputQueue, "InputQueue", "SendCommand", true);
        Member(InputQueue, "InputQueue", "SendKeyin", true);
        Member(InputQueue, "InputQueue", "SendDataPoint");
        Member(CommandState, "CommandState", "StartDefaultCommand");
        App->Method(QStringLiteral("Point3dFromXYZ"), [this](QVariantList &aArgs) {
            Call("Application", "Point3dFromXYZ", aArgs);
            return QVariant(QVariantMap{{QStringLiteral("X"), aArgs.value(0)},
                                        {QStringLiteral("Y"), aArgs.value(1)},
                                        {QStringLiteral("Z"), aArgs.value(2)}});
        });
        App->Getter(QStringLiteral("AttachedCellLibrary"), [this] {
            if (AttachedLibrary.isEmpty())
                throw EOleError(QStringLiteral("No cell library attached"));
            auto library = std::make_shared<TAutomationObject>();
            library->Value(QStringLiteral("FullName"), AttachedLibrary);
            return OleVariant(library);
        });
        App->Method(QStringLiteral("AttachCellLibrary"), [this](QVariantList &aArgs) {
            Call("Application", "AttachCellLibrary", aArgs);
            AttachedLibrary = aArgs.value(0).toString();
            return QVariant();
        });
        App->Method(QStringLiteral("CreateObjectInMicroStation"), [this](QVariantList &aArgs) {
            Call("Application", "CreateObjectInMicroStation", aArgs);
            auto criteria = std::make_shared<TAutomationObject>();
            criteria->Value(QStringLiteral("Name"), QStringLiteral("criteria in MicroStation"));
            return OleVariant(criteria);
        });
    }

    /// \brief A DDE service of the program.
    void RegisterDde(const QString &aService, const QString &aTopic)
    {
        const QString object = QStringLiteral("Dde[%1]").arg(aService);
        TDdeServer server;
        server.Execute = [this, object](const QString &aCommand) {
            try {
                Call(object, "Execute", QVariantList{aCommand});
            } catch (const EOleError &) {
                return false;
            }
            Run(aCommand);
            return true;
        };
        RegisterDdeServer(aService, aTopic, server);
    }

    /// \brief One traced call; raises when the test made it fail.
    void Call(const QString &aObject, const char *aMember, const QVariantList &aArgs, bool aFails = false)
    {
        FCalls.Call(Trace, Fails, aObject, aMember, aArgs, aFails);
    }

private:
    TRecordedCalls FCalls{[](const QVariant &aArg) { return StateTraceValue(aArg); }};

    void Member(const std::shared_ptr<TAutomationObject> &aObject, const char *aObjectName, const char *aName,
                bool aRuns = false)
    {
        aObject->Method(QLatin1String(aName), [this, aObjectName, aName, aRuns](QVariantList &aArgs) {
            Call(QLatin1String(aObjectName), aName, aArgs);
            if (aRuns)
                Run(aArgs.value(0).toString());
            return QVariant();
        });
    }

    // What the program does with a command: a macro is read and answers; the rest is the test's.
    void Run(const QString &aCommand)
    {
        if (aCommand.startsWith(QLatin1String("attach library ")) && KeyinAttaches)
            AttachedLibrary = aCommand.mid(15);
        if (OnCommand)
            OnCommand(aCommand);
        if (!aCommand.startsWith(QLatin1String("MACRO ")))
            return;
        const QString macro = ReadCadFileText(aCommand.mid(6));
        Received << macro;
        static const QRegularExpression answer(QStringLiteral("Open \"([^\"]*)\" For Output As #1"));
        if (const auto match = answer.match(macro); match.hasMatch() && !MacroAnswer.isEmpty())
            StateWriteCadFile(match.captured(1), MacroAnswer);
        static const QRegularExpression marker(QStringLiteral("Open \"([^\"]*)\" For Output As #9"));
        if (const auto match = marker.match(macro); match.hasMatch())
            StateWriteCadFile(match.captured(1), {QStringLiteral("123")});
    }
};

/// \brief The fake clock whose sleeps go into the trace.
class TStateTracingClock : public TFakeWaitClock
{
public:
    explicit TStateTracingClock(QStringList &aTrace) : FTrace(aTrace) {}
    void Sleep(int aMs) override
    {
        FTrace << QStringLiteral("Sleep(%1)").arg(aMs);
        TFakeWaitClock::Sleep(aMs);
    }

private:
    QStringList &FTrace;
};

/// \brief A fresh link on a column's platform with the recording program running; the temporary
/// folder is the test's own, the waiting window (when the link shows one) aborts.
class CadStateTest : public CadLinkTempTest
{
protected:
    void SetUp() override
    {
        CadLinkTempTest::SetUp();
        SetWaitClock(Clock);
        SetWaitWindowHook([this](const TWaitWindowRequest &aRequest) {
            WaitWindows << aRequest.Info + QLatin1Char('|') + aRequest.Info2;
            return 0;
        });
    }
    void TearDown() override
    {
        SetWaitWindowHook({});
        Window.reset();
        Cad.reset();
        Editor.reset();
        CadLinkTempTest::TearDown();
    }

    void UseColumn(TStateColumn aColumn)
    {
        DoneCorvaneUnit();
        InitCorvaneUnit();
        ClearAutomationRegistrations();
        ClearDdeServers();
        SetCadLinkEditor(nullptr);
        Window.reset();
        Trace.clear();
        WaitWindows.clear();
        ForgetUniqueNames();
        CadInteractive = false;
        CadAutoDetectPlatform = false;
        Cad = std::make_unique<TStateRecordingCad>(Trace);
        Editor = std::make_shared<TRecordingEditor>();
        CadProductVersion = 8.11f;
        CadCommandPrefix = QStringLiteral("\x1B\x1B");
        switch (aColumn) {
        case TStateColumn::Ustn7:
            CadPlatform = cadUstn7;
            CadUseOle = true;
            CadProgramName = QStringLiteral("MicroStation");
            CadCommandPrefix.clear();
            RegisterActiveObject(QStringLiteral("MicroStation.Application"), Cad->App);
            break;
        case TStateColumn::Ustn:
            CadPlatform = cadUstn;
            CadUseOle = true;
            CadProgramName = QStringLiteral("MicroStation");
            CadCommandPrefix.clear();
            RegisterActiveObject(QStringLiteral("MicroStationDGN.Application"), Cad->App);
            break;
        case TStateColumn::UstnDde:
            CadPlatform = cadUstn;
            CadUseOle = false;
            CadProgramName = QStringLiteral("MicroStation");
            CadCommandPrefix.clear();
            Cad->RegisterDde(QStringLiteral("Ustn"), QStringLiteral("keyin"));
            break;
        case TStateColumn::Acad:
        case TStateColumn::ZwCadPlus:
            CadPlatform = cadAcad;
            CadUseOle = true;
            CadProgramName = aColumn == TStateColumn::Acad ? QStringLiteral("AutoCAD") : QStringLiteral("ZwCAD+");
            RegisterActiveObject(QStringLiteral("AutoCad.Application"), Cad->App);
            break;
        case TStateColumn::AcadDde:
        case TStateColumn::AcadR14:
            CadPlatform = aColumn == TStateColumn::AcadDde ? cadAcad : cadAcadR14;
            CadUseOle = false;
            CadProgramName = QStringLiteral("AutoCAD");
            Window = std::make_unique<QWindow>();
            Window->setTitle(QStringLiteral("AutoCAD 2013 - [działka.dwg]"));
            Window->resize(200, 100);
            Window->show();
            Cad->RegisterDde(QStringLiteral("AutoCAD.R19.DDE"), QStringLiteral("SYSTEM"));
            break;
        case TStateColumn::Icad:
            CadPlatform = cadIcad;
            CadUseOle = true;
            CadProgramName = QStringLiteral("IntelliCAD");
            RegisterActiveObject(QStringLiteral("ICAD.Application"), Cad->App);
            break;
        case TStateColumn::DesignCad:
            CadPlatform = cadDesignCad;
            CadUseOle = true;
            CadProgramName = QStringLiteral("DesignCAD");
            RegisterActiveObject(QStringLiteral("DesignCAD.Application"), Cad->App);
            break;
        case TStateColumn::TurboCad:
            CadPlatform = cadTurboCad;
            CadUseOle = true;
            break;
        case TStateColumn::Editor:
            SetCadLinkEditor(Editor);
            CadPlatform = cadRvxCad;
            CadUseOle = false;
            break;
        }
    }


    /// \brief Files left in the temporary folder.
    QStringList LeftFiles() const { return QDir(TempFolder).entryList(QDir::Files | QDir::Hidden); }

    QStringList Trace;
    std::shared_ptr<TStateTracingClock> Clock = std::make_shared<TStateTracingClock>(Trace);
    std::unique_ptr<TStateRecordingCad> Cad;
    std::shared_ptr<TRecordingEditor> Editor;
    std::unique_ptr<QWindow> Window;
    /// The waiting windows the link asked for: "info|info2".
    QStringList WaitWindows;

private:
};

} // namespace cadstatetest
