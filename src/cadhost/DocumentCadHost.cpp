// The host's objects, registration, bookkeeping of calls, variables and delayed runs.
#include "DocumentCadHost.h"

#include "CadHostActiveSettings_p.h"
#include "CadHostObjects_p.h"

#include "AutomationRuntime.h"
#include "CadHostServer.h"
#include "CadHostTrace.h"
#include "CadHostUstnElements_p.h"
#include "CadModelDxfReader.h"
#include "CadModelImplDocument.h"
#include "Corvane.h"
#include "DdeClient.h"
#include "SendKeys.h"
#include "WaitClock.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include <stdexcept>

namespace {

// Keys typed into the host's window are typed input, taken line by line (at Enter or ESC) as the
// command line takes them; MicroStation takes each line as a key-in.
void RegisterHostKeys(TWindowHandle aWindow, const QString &aProgram, std::shared_ptr<TDocumentCadHost *> aSelf)
{
    // The receiver is called once per key and may be copied, so the text collected so far sits
    // behind a shared pointer that every copy uses. The host is reached through the shared cell
    // aSelf, which the destructor sets to null.
    auto typedKeys = std::make_shared<QString>();
    RegisterKeyReceiver(aWindow, aProgram, [aSelf, typedKeys](QChar aKey) {
        *typedKeys += aKey;
        // Keys gather until Enter, ESC or 4096 characters. "LINE" and Enter makes five calls, of
        // which the first four return here; the cap hands on a text that never gets an end key.
        if (aKey != QLatin1Char('\r') && aKey != QChar(27) && typedKeys->size() < 4096)
            return;
        // The buffer is emptied before the line runs, so that keys arriving while the command
        // works begin a new line instead of joining the old one.
        const QString keys = std::exchange(*typedKeys, QString());
        if (!*aSelf)
            return;
        (*aSelf)->TraceEvent(QStringLiteral("keys ") + CadHostQuote(keys));
        // MicroStation gets the line without its Enter; a lone Enter, or a text ended by ESC or by
        // the cap, is dropped. The other face gets the keys as typed, end key included, because
        // there Enter and ESC are part of the input.
        if ((*aSelf)->Face() == TCadHostFace::Ustn) {
            if (keys.endsWith(QLatin1Char('\r')) && keys.size() > 1)
                (*aSelf)->KeyIn(keys.chopped(1));
        } else
            (*aSelf)->TypeInput(keys);
    });
}

// Gives the argument at the zero-based aIndex as text, or throws EOleError when the caller passed
// too few. The message counts from one: index 0 missing from SendKeyin reads "SendKeyin: argument
// 1 is missing".
QString ArgText(const QVariantList &aArgs, int aIndex, const char *aMember)
{
    if (aIndex >= aArgs.size())
        throw EOleError(QStringLiteral("%1: argument %2 is missing").arg(QLatin1String(aMember)).arg(aIndex + 1));
    return aArgs.at(aIndex).toString();
}

// Product names are matched by their start without regard to case, so a name with a version or
// edition behind it still counts: "Bricscad V20" starts with "Bricscad".
bool StartsWithName(const QString &aName, const char *aPrefix)
{
    return aName.startsWith(QLatin1String(aPrefix), Qt::CaseInsensitive);
}

} // namespace

// FSelf is a shared cell that holds the host's address. Automation objects, OLE factories, DDE
// servers and key receivers keep the cell and not the host, so they can outlive it and find null
// there.
TDocumentCadHost::TDocumentCadHost(int aPlatform, TCadHostProduct aProduct)
    : FPlatform(aPlatform), FProduct(std::move(aProduct)), FSelf(std::make_shared<TDocumentCadHost *>(this))
{
    // Three platforms share two faces: the face decides the object model and the input path, while
    // the platform still decides names, ProgIDs and window classes. Another platform throws before
    // anything is built.
    switch (aPlatform) {
    case cadAcad:
    case cadIcad:
        FFace = TCadHostFace::Acad;
        break;
    case cadUstn:
        FFace = TCadHostFace::Ustn;
        break;
    default:
        throw std::invalid_argument("TDocumentCadHost: platform " + std::to_string(aPlatform) +
                                    " is not played (12, 21 or 2)");
    }
    // Only empty fields get a default. The name has to be settled before BuildObjects, which adds
    // some members by the product name.
    if (FProduct.Name.isEmpty())
        FProduct.Name = FFace == TCadHostFace::Ustn ? QStringLiteral("MicroStation")
                        : aPlatform == cadIcad       ? QStringLiteral("progeCAD")
                                                     : QStringLiteral("AutoCAD");
    if (FProduct.Version.isEmpty())
        FProduct.Version = FFace == TCadHostFace::Ustn ? QStringLiteral("08.11.09.357") : QStringLiteral("19.1s (LMS Tech)");
    // A fresh AutoCAD loads programs from anywhere only after a question; the link deals with it.
    FVariables.insert(QStringLiteral("SECURELOAD"), 1);
    FVariables.insert(QStringLiteral("TRUSTEDPATHS"), QString());
    FVariables.insert(QStringLiteral("FILEDIA"), 1);
    // USERS1 to USERS5 start as empty strings, which are still valid variants, so GetVariable
    // answers with an empty text instead of the error for an unknown name.
    for (int i = 1; i <= 5; ++i)
        FVariables.insert(QStringLiteral("USERS%1").arg(i), QString());
    // The drawing is made first, since the objects built next read their answers from it. The
    // helpers that add commands come last and get a host whose objects exist.
    NewDrawing();
    BuildObjects();
    RegisterBuiltInLisp();
    AddCadHostDrawBlocksCommands(*this);
    AddCadHostAcadImportCommands(*this);
}

// The order matters: the registrations are withdrawn while the host is whole, then the cell is
// cleared so that objects still held by a client find no host, and last the timers are stopped,
// because their callbacks hold the bare this pointer.
TDocumentCadHost::~TDocumentCadHost()
{
    Unregister();
    *FSelf = nullptr;
    for (auto &run : FPending)
        run->Timer->Stop();
}

// ---------------------------------------------------------------------------------------------
// Product and drawing

void TDocumentCadHost::SetName(const QString &aName)
{
    // A new name shows in the caption at once, but the ProgIDs and the window class follow it only
    // at the next Register. Members that BuildObjects chose by the name stay as they were built.
    FProduct.Name = aName;
    UpdateWindowTitle();
}

void TDocumentCadHost::SetVersion(const QString &aVersion)
{
    FProduct.Version = aVersion;
}

void TDocumentCadHost::SetPath(const QString &aPath)
{
    FProduct.Path = aPath;
}

void TDocumentCadHost::SetCaption(const QString &aCaption)
{
    FProduct.Caption = aCaption;
    UpdateWindowTitle();
}

QString TDocumentCadHost::Caption() const
{
    // A caption that was set wins. Otherwise it is put together at each call from name and
    // drawing, as "MicroStation - a.dgn" or "AutoCAD - [a.dwg]", so whatever changes either part
    // must call UpdateWindowTitle.
    if (!FProduct.Caption.isEmpty())
        return FProduct.Caption;
    if (FFace == TCadHostFace::Ustn)
        return FProduct.Name + QStringLiteral(" - ") + DrawingName();
    return FProduct.Name + QStringLiteral(" - [") + DrawingName() + QLatin1Char(']');
}

QString TDocumentCadHost::ProgramName() const
{
    if (!FProgram.isEmpty())
        return FProgram;
    if (FFace == TCadHostFace::Ustn)
        return QStringLiteral("ustation.exe");
    return FPlatform == cadIcad ? QStringLiteral("icad.exe") : QStringLiteral("acad.exe");
}

void TDocumentCadHost::UpdateWindowTitle()
{
    // Without a window there is nothing to do: Register writes the current caption itself when it
    // gets one.
    if (FWindow)
        PlatformSetWindowTitle(FWindow, Caption());
}

void TDocumentCadHost::NewDrawing(const QString &aFileName)
{
    // The drawing starts empty; aFileName is only remembered as its name and no file is read.
    // FOpenedHighest goes back to 0 because no handle came from a file.
    FDrawing = CmDocument::Create();
    FDrawingFile = aFileName;
    FOpenedHighest = 0;
    ResetDrawingState();
    UpdateWindowTitle();
}

void TDocumentCadHost::OpenDrawing(const QString &aDxfPath)
{
    // The file is read into a new document first and the members change only afterwards, so an
    // exception from the reader leaves the current drawing, its name and its state as they were.
    const std::shared_ptr<CmDocument> drawing = CmDocument::Create();
    TCadModelDxfReader::Create(drawing)->ReadDXF(aDxfPath);
    qulonglong highest = 0;
    const std::shared_ptr<ICadModelEntities> modelSpace = drawing->Get_ModelSpace();
    for (int i = 0; modelSpace && i < modelSpace->Get_Count(); ++i)
        if (const auto object = modelSpace->ItemObj(i)) {
            bool ok = false;
            // Handles are hexadecimal text. From "1F" (31) and "A0" (160) the highest is 160; a
            // handle that does not parse is passed over, and a drawing with none gives 0.
            const qulonglong value = object->Get_Handle().toULongLong(&ok, 16);
            if (ok && value > highest)
                highest = value;
        }
    FDrawing = drawing;
    // Qt gives the absolute path with forward slashes, which DrawingFolder relies on when it looks
    // for a '/'.
    FDrawingFile = QFileInfo(aDxfPath).absoluteFilePath();
    FOpenedHighest = highest;
    ResetDrawingState();
    UpdateWindowTitle();
}

QString TDocumentCadHost::DrawingName() const
{
    return QFileInfo(FDrawingFile).fileName();
}

QString TDocumentCadHost::DrawingFolder() const
{
    // A bare name such as "Drawing1.dwg" belongs to a drawing not yet saved and has no folder.
    // Without this test absolutePath would answer with the working directory of the process.
    if (!FDrawingFile.contains(QLatin1Char('/')))
        return QString();
    return QFileInfo(FDrawingFile).absolutePath();
}

// ---------------------------------------------------------------------------------------------
// Objects

void TDocumentCadHost::BuildObjects()
{
    TDocumentCadHost *self = this; // the objects call through FSelf; the lambdas run only then
    auto application = std::make_shared<TCadHostObject>(FSelf, QStringLiteral("Application"));
    application->Property(QStringLiteral("Caption"), [self] { return QVariant(self->Caption()); })
        .Property(QStringLiteral("Name"), [self] { return QVariant(self->FProduct.Name); })
        .Property(QStringLiteral("Path"), [self] { return QVariant(self->FProduct.Path); })
        .Property(QStringLiteral("Version"), [self] { return QVariant(self->FProduct.Version); });

    // The two faces share only the four properties above. The MicroStation branch builds its own
    // tree, stores it and returns, so nothing further down applies to it.
    if (FFace == TCadHostFace::Ustn) {
        auto designFile = std::make_shared<TCadHostObject>(FSelf, QStringLiteral("Document"));
        designFile->Property(QStringLiteral("FullName"), [self] { return QVariant(self->FDrawingFile); })
            .Property(QStringLiteral("Name"), [self] { return QVariant(self->DrawingName()); })
            .Property(QStringLiteral("Path"), [self] { return QVariant(self->DrawingFolder()); });
        auto queue = std::make_shared<TCadHostObject>(FSelf, QStringLiteral("InputQueue"));
        queue->Method(QStringLiteral("SendKeyin"), [self](QVariantList &aArgs) {
                 self->KeyIn(ArgText(aArgs, 0, "SendKeyin"));
                 return QVariant();
             })
            .Method(QStringLiteral("SendCommand"), [self](QVariantList &aArgs) {
                // SendKeyin, SendCommand and MbeSendCommand all end in KeyIn, the same path that
                // typed lines and DDE commands take, so a key-in acts alike however it arrives.
                self->KeyIn(ArgText(aArgs, 0, "SendCommand"));
                return QVariant();
            });
        auto dgnInfo = std::make_shared<TCadHostObject>(FSelf, QStringLiteral("MbeDgnInfo"));
        dgnInfo->Property(QStringLiteral("dgnFileName"), [self] { return QVariant(self->FDrawingFile); });
        application
            ->Property(QStringLiteral("FullName"),
                       [self] { return QVariant(self->FProduct.Path + QStringLiteral("/ustation")); })
            .Property(QStringLiteral("MbeDgnInfo"), [dgnInfo] { return OleVariant(dgnInfo); })
            .Property(QStringLiteral("ActiveDocument"), [designFile] { return OleVariant(designFile); })
            .Property(QStringLiteral("HasActiveDesignFile"), [] { return QVariant(true); })
            .Property(QStringLiteral("ActiveDesignFile"), [designFile] { return OleVariant(designFile); })
            .Property(QStringLiteral("CadInputQueue"), [queue] { return OleVariant(queue); })
            .Method(QStringLiteral("MbeSendCommand"),
                    [self](QVariantList &aArgs) {
                        self->KeyIn(ArgText(aArgs, 0, "MbeSendCommand"));
                        return QVariant();
                    })
            .Method(QStringLiteral("ShowCommand"),
                    [self](QVariantList &aArgs) {
                        self->FCommandMessage = ArgText(aArgs, 0, "ShowCommand");
                        return QVariant();
                    })
            .Method(QStringLiteral("ShowPrompt"), [self](QVariantList &aArgs) {
                self->FPromptMessage = ArgText(aArgs, 0, "ShowPrompt");
                return QVariant();
            })
            .Method(QStringLiteral("CreateObjectInMicroStation"), [self](QVariantList &aArgs) {
                return OleVariant(CreateObjectInCadHost(*self, ArgText(aArgs, 0, "CreateObjectInMicroStation")));
            });
        // The elements, levels, model and helpers the MicroStation face adds.
        for (auto [object, name] : {std::pair{application.get(), "Application"}, std::pair{designFile.get(), "Document"},
                                    std::pair{queue.get(), "InputQueue"}})
            for (TCadHostUstnMember &member : CadHostUstnMembers(*this, QLatin1String(name))) {
                // An entry with a Call becomes a method; one without becomes a property read
                // through Get. Exactly one of the two is moved out of the entry.
                if (member.Call)
                    object->Method(member.Name, std::move(member.Call));
                else
                    object->Property(member.Name, std::move(member.Get));
            }
        AddCadHostUstnActiveSettings(*this, application, designFile);
        // The tree is kept by these two members. Register hands FApplication to clients, and the
        // document is reached from there.
        FDocument = designFile;
        FApplication = application;
        return;
    }

    auto utility = std::make_shared<TCadHostObject>(FSelf, QStringLiteral("Utility"));
    utility->Method(QStringLiteral("Prompt"), [self](QVariantList &aArgs) {
        self->FPromptMessage = ArgText(aArgs, 0, "Prompt");
        return QVariant();
    });
    auto modelSpace = std::make_shared<TCadHostObject>(FSelf, QStringLiteral("ModelSpace"));
    // FDrawing is read at the time of the call and not captured, so the count stays right after
    // NewDrawing or OpenDrawing has put another document in its place.
    modelSpace->Property(QStringLiteral("Count"), [self] {
        return QVariant(self->FDrawing->Get_ModelSpace()->Get_Count());
    });
    auto document = std::make_shared<TCadHostObject>(FSelf, QStringLiteral("Document"));
    document->Property(QStringLiteral("Name"), [self] { return QVariant(self->DrawingName()); })
        .Property(QStringLiteral("FullName"),
                  [self] { return QVariant(self->DrawingFolder().isEmpty() ? QString() : self->FDrawingFile); })
        .Property(QStringLiteral("Path"), [self] { return QVariant(self->DrawingFolder()); })
        .Property(QStringLiteral("Utility"), [utility] { return OleVariant(utility); })
        .Property(QStringLiteral("ModelSpace"), [modelSpace] { return OleVariant(modelSpace); })
        .Method(QStringLiteral("SendCommand"),
                [self](QVariantList &aArgs) {
                    self->TypeInput(ArgText(aArgs, 0, "SendCommand"));
                    return QVariant();
                })
        .Method(QStringLiteral("GetVariable"),
                [self](QVariantList &aArgs) {
                    // CMDACTIVE takes the path through CmdActiveRead, because only there do the
                    // scripted values and the forced failures take effect; Variable would answer
                    // with the plain state.
                    const QString name = ArgText(aArgs, 0, "GetVariable").toUpper();
                    if (name == QLatin1String("CMDACTIVE"))
                        return self->CmdActiveRead();
                    const QVariant value = self->Variable(name);
                    // An invalid variant means that no such variable exists. An empty string or a
                    // zero is valid and is returned.
                    if (!value.isValid())
                        throw EOleError(QStringLiteral("Error getting system variable %1").arg(name));
                    return value;
                })
        .Method(QStringLiteral("SetVariable"),
                [self](QVariantList &aArgs) {
                    const QString name = ArgText(aArgs, 0, "SetVariable").toUpper();
                    if (aArgs.size() < 2)
                        throw EOleError(QStringLiteral("SetVariable: argument 2 is missing"));
                    // A client can set only variables that exist already and are not read-only.
                    // The host's own SetVariable is wider: a test may set CMDACTIVE with it or add
                    // a new name.
                    if (name == QLatin1String("CMDACTIVE") || name == QLatin1String("DWGNAME") ||
                        name == QLatin1String("DWGPREFIX") || !self->Variable(name).isValid())
                        throw EOleError(QStringLiteral("Error setting system variable %1").arg(name));
                    self->SetVariable(name, aArgs.at(1));
                    return QVariant();
                })
        .Method(QStringLiteral("EvaluateLispExpression"), [self](QVariantList &aArgs) {
            // Only success or failure comes back to the client; the value of the expression is not
            // returned.
            if (!self->RunLispProgram(ArgText(aArgs, 0, "EvaluateLispExpression")))
                throw EOleError(QStringLiteral("Error evaluating the LISP expression"));
            return QVariant();
        });
    auto documents = std::make_shared<TCadHostObject>(FSelf, QStringLiteral("Documents"));
    documents->Property(QStringLiteral("Count"), [] { return QVariant(1); })
        .Method(QStringLiteral("Item"), [document](QVariantList &aArgs) {
            // One document is open, at index 0. A missing argument or a text that is no number
            // converts to 0 as well and so gives the drawing; any other number throws.
            if (aArgs.value(0).toInt() != 0)
                throw EOleError(QStringLiteral("Item: index out of range"));
            return OleVariant(document);
        });

    // Makes the handler for one member name, so that LoadDVB, LoadZvb and LoadVBI share the same
    // work. The name serves only the message for a missing argument; its pointer is kept, so it
    // has to be a string literal.
    auto loadProject = [self](const char *aMember) {
        return [self, aMember](QVariantList &aArgs) {
            const QString project = ArgText(aArgs, 0, aMember);
            self->TraceEvent(QStringLiteral("VBA load ") + CadHostQuote(project));
            // A project stands in the list once, whatever the case of its letters, so loading it
            // again changes nothing but still leaves an event in the trace.
            if (!self->FVbaProjects.contains(project, Qt::CaseInsensitive))
                self->FVbaProjects << project;
            return QVariant();
        };
    };
    auto unloadProject = [self](const char *aMember) {
        return [self, aMember](QVariantList &aArgs) {
            const QString project = ArgText(aArgs, 0, aMember);
            self->TraceEvent(QStringLiteral("VBA unload ") + CadHostQuote(project));
            // Unloading a project that is not loaded removes nothing and raises no error.
            self->FVbaProjects.removeIf(
                [&project](const QString &aLoaded) { return aLoaded.compare(project, Qt::CaseInsensitive) == 0; });
            return QVariant();
        };
    };
    application->Property(QStringLiteral("FullName"),
                          [self] { return QVariant(self->FProduct.Path + QLatin1Char('/') + self->FProduct.Name); })
        .Property(QStringLiteral("HWND"), [self] { return QVariant(qulonglong(self->FWindow)); })
        .Property(QStringLiteral("ActiveDocument"), [document] { return OleVariant(document); })
        .Property(QStringLiteral("Documents"), [documents] { return OleVariant(documents); })
        .Method(QStringLiteral("LoadDVB"), loadProject("LoadDVB"))
        .Method(QStringLiteral("UnloadDVB"), unloadProject("UnloadDVB"))
        .Method(QStringLiteral("RunMacro"), [self](QVariantList &aArgs) {
            if (!self->RunVbaMacro(ArgText(aArgs, 0, "RunMacro")))
                throw EOleError(QStringLiteral("Macro not found or failed: %1").arg(aArgs.value(0).toString()));
            return QVariant();
        });
    // Members only some products have: the link must not find them where the product lacks them.
    if (FPlatform == cadIcad)
        application->Method(QStringLiteral("RunCommand"), [self](QVariantList &aArgs) {
            self->TypeInput(ArgText(aArgs, 0, "RunCommand"));
            return QVariant();
        });
    if (StartsWithName(FProduct.Name, "ZwCAD"))
        application->Method(QStringLiteral("LoadZvb"), loadProject("LoadZvb"))
            .Method(QStringLiteral("UnloadZvb"), unloadProject("UnloadZvb"));
    if (StartsWithName(FProduct.Name, "GstarCAD"))
        application->Method(QStringLiteral("LoadVBI"), loadProject("LoadVBI"))
            .Method(QStringLiteral("UnloadVBI"), unloadProject("UnloadVBI"));
    // These helpers add to the objects made above and so need all of them to exist; the
    // MicroStation face never gets here.
    AddCadHostAcadObjects(*this, application, document, utility, modelSpace, documents);
    AddCadHostDrawBlocksAcad(*this, document, modelSpace);
    AddCadHostAcadImport(*this, document);
    FDocument = document;
    FApplication = application;
}

// ---------------------------------------------------------------------------------------------
// Registration

QStringList TDocumentCadHost::ProgIds() const
{
    // A list that was set wins over everything. Otherwise platform and name decide together:
    // "ZwCAD+ 2014" gives "ZwCAD+.Application" on cadAcad but "ZWCAD.Application" on cadIcad,
    // where the shorter prefix matches it too.
    const QString &name = FProduct.Name;
    if (!FProgIds.isEmpty())
        return FProgIds;
    if (FFace == TCadHostFace::Ustn)
        return {QStringLiteral("MicroStationDGN.Application")};
    if (FPlatform == cadAcad) {
        if (StartsWithName(name, "Bricscad"))
            return {QStringLiteral("BricscadApp.AcadApplication")};
        if (StartsWithName(name, "ZwCAD+"))
            return {QStringLiteral("ZwCAD+.Application")};
        return {QStringLiteral("AutoCAD.Application")};
    }
    // The IntelliCAD family: the ProgID that names the product to the link, after the one it
    // tries first for every product of the family.
    if (StartsWithName(name, "ZwCAD"))
        return {QStringLiteral("ZWCAD.Application")};
    if (StartsWithName(name, "GstarCAD"))
        return {QStringLiteral("Gcad.Application")};
    return {QStringLiteral("ICAD.Application")};
}

// MicroStation has one fixed service and ignores FDdeServices. The other face uses that list when
// it is filled, else the default services of AcadDdeServices.
QStringList TDocumentCadHost::DdeServices() const
{
    if (FFace == TCadHostFace::Ustn)
        return {QStringLiteral("Ustn")};
    return FDdeServices.isEmpty() ? AcadDdeServices() : FDdeServices;
}

QString TDocumentCadHost::DdeTopic() const
{
    return FFace == TCadHostFace::Ustn ? QStringLiteral("keyin") : QStringLiteral("SYSTEM");
}

// Only the IntelliCAD platform looks at the product name here; every product on cadAcad has the
// AutoCAD class.
QString TDocumentCadHost::WindowClassName() const
{
    if (FFace == TCadHostFace::Ustn)
        return QStringLiteral("MstnTop");
    if (FPlatform == cadIcad)
        return StartsWithName(FProduct.Name, "ZwCAD") ? QStringLiteral("ZwCADApplicationWindow")
                                                     : QStringLiteral("IntelliCADApplicationWindow");
    return QStringLiteral("AcadApplicationWindow");
}

// Makes the host findable in the ways FOffers allows: running object, creatable class, DDE
// service, and in each case a window with a key receiver. Calling it again replaces the earlier
// registration.
void TDocumentCadHost::Register()
{
    Unregister();
    // ProgIDs, offers and later the DDE names are kept as registered. Name or offers may change
    // afterwards, and Unregister must withdraw what was really put in.
    FRegisteredProgIds = ProgIds();
    FRegisteredOffers = FOffers;
    const std::shared_ptr<IAutomationObject> application = FApplication;
    for (const QString &progId : FRegisteredProgIds) {
        if (FOffers.RunningObject)
            RegisterActiveObject(progId, application);
        // Creating the class gives the running program, as the CAD programs' servers do.
        if (FOffers.OleClass)
            RegisterOleClass(progId, [self = FSelf, application, progId]() -> TAutomationRef {
                // The factory holds the shared cell and the application object, so it can be
                // called after the host is gone; the null cell then gives the same error as a lost
                // connection.
                if (!*self)
                    throw EOleError(CadHostDisconnectedMessage);
                QVariantList args{progId};
                (*self)->Dispatch(QStringLiteral("Class"), QStringLiteral("Create"), TCallKind::Method, args,
                                  [self](QVariantList &) {
                                      // Creation runs through Dispatch under the name
                                      // "Class.Create", so it is counted, traced and can be made
                                      // to fail with FailCall. FObjectsCreated rises only when the
                                      // call gets as far as this body.
                                      ++(*self)->FObjectsCreated;
                                      return QVariant();
                                  });
                return application;
            });
    }
    // When DDE is not offered the list stays empty, so both the loop here and the one in
    // Unregister do nothing.
    FRegisteredDdeServices = FOffers.Dde ? DdeServices() : QStringList();
    FRegisteredDdeTopic = DdeTopic();
    for (const QString &service : FRegisteredDdeServices) {
        std::shared_ptr<TDocumentCadHost *> self = FSelf;
        TDdeServer server;
        server.Execute = [self, service](const QString &aCommand) {
            return *self && (*self)->DdeExecute(service, aCommand);
        };
        server.Request = [](const QString &) { return QString(); };
        RegisterDdeServer(service, FRegisteredDdeTopic, std::move(server));
    }
    // A window entry is created with its caption and class in one call, while an attached window
    // exists already and needs both set on it.
    FWindow = FAttachedWindow ? FAttachedWindow : PlatformRegisterWindowEntry(Caption(), WindowClassName());
    if (FAttachedWindow) {
        PlatformSetWindowClassName(FWindow, WindowClassName());
        PlatformSetWindowTitle(FWindow, Caption());
    }
    RegisterHostKeys(FWindow, ProgramName(), FSelf);
    FRegistered = true;
}

// Before Register this only remembers the window for later. While registered it moves the host
// over at once; passing 0 gives up the attached window and makes an entry again.
void TDocumentCadHost::AttachWindow(TWindowHandle aWindow)
{
    if (FRegistered) {
        // The window in use gives way: an entry goes, an attached window loses the class; the
        // keys go to the new window.
        UnregisterKeyReceiver(FWindow);
        if (FAttachedWindow)
            PlatformSetWindowClassName(FAttachedWindow, QString());
        else
            PlatformUnregisterWindowEntry(FWindow);
        FWindow = aWindow ? aWindow : PlatformRegisterWindowEntry(Caption(), WindowClassName());
        if (aWindow) {
            PlatformSetWindowClassName(aWindow, WindowClassName());
            PlatformSetWindowTitle(aWindow, Caption());
        }
        RegisterHostKeys(FWindow, ProgramName(), FSelf);
    }
    // FAttachedWindow is set last, because until here it tells whether the old window was attached
    // or an entry.
    FAttachedWindow = aWindow;
}

// Without a registration this does nothing, so Register and the destructor can call it at any
// time.
void TDocumentCadHost::Unregister()
{
    if (!FRegistered)
        return;
    for (const QString &progId : std::as_const(FRegisteredProgIds)) {
        if (FRegisteredOffers.RunningObject)
            RegisterActiveObject(progId, nullptr);
        if (FRegisteredOffers.OleClass)
            RegisterOleClass(progId, {});
    }
    for (const QString &service : std::as_const(FRegisteredDdeServices))
        RegisterDdeServer(service, FRegisteredDdeTopic, TDdeServer{});
    UnregisterKeyReceiver(FWindow);
    // An attached window stays, but is no CAD program's window any more.
    if (FAttachedWindow)
        PlatformSetWindowClassName(FAttachedWindow, QString());
    else
        PlatformUnregisterWindowEntry(FWindow);
    // With the window at zero, UpdateWindowTitle leaves the title of a window alone that no longer
    // belongs to the host.
    FWindow = 0;
    FRegisteredProgIds.clear();
    FRegisteredDdeServices.clear();
    FRegistered = false;
}

// Runs a command that came by DDE and turns failure into false, since the caller expects a yes or
// no and not an exception. Standard exceptions give false too, because DispatchCore has made them
// EOleError by then.
bool TDocumentCadHost::DdeExecute(const QString &aService, const QString &aCommand)
{
    QVariantList args{aCommand};
    try {
        // The topic is the one registered; before the first Register it is empty and DdeTopic()
        // stands in. The part in brackets shows in the trace but not in the count, which goes to
        // "Dde.Execute".
        Dispatch(QStringLiteral("Dde[%1|%2]").arg(aService, FRegisteredDdeTopic.isEmpty() ? DdeTopic() : FRegisteredDdeTopic),
                 QStringLiteral("Execute"), TCallKind::Method, args, [this](QVariantList &aArgs) {
                     if (FFace == TCadHostFace::Ustn)
                         KeyIn(aArgs.value(0).toString());
                     else
                         TypeInput(aArgs.value(0).toString());
                     return QVariant();
                 });
        return true;
    } catch (const EOleError &) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Calls, trace, failures

QVariant TDocumentCadHost::Dispatch(const QString &aObject, const QString &aMember, TCallKind aKind, QVariantList &aArgs,
                                    const std::function<QVariant(QVariantList &)> &aBody)
{
    return DispatchCall(aObject, aMember, aKind, aArgs, TCallBody(aBody));
}

// The value travels beside an empty argument list and serves the trace; the body gets no arguments
// and must hold the value itself.
void TDocumentCadHost::DispatchWrite(const QString &aObject, const QString &aMember, const QVariant &aValue, TCallBody aBody)
{
    QVariantList none;
    DispatchCore(aObject, aMember, TCallKind::Write, none, &aValue, aBody);
}

// Counts the call, traces it, lets it fail if a test asked for that, and only then runs aBody. A
// call that fails is therefore counted and traced too. Errors derived from std::exception leave as
// EOleError.
QVariant TDocumentCadHost::DispatchCore(const QString &aObject, const QString &aMember, TCallKind aKind, QVariantList &aArgs,
                                        const QVariant *aValue, TCallBody aBody)
{
    // Objects named with a key in brackets (DDE services, entities by handle, named sets) count
    // under their kind: "Dde.Execute", "Entity.Delete".
    // The pairs are kept in sets of a few, chosen by where the names' characters are.
    constexpr size_t ways = 4;
    // The addresses of the characters are a cheap hash, since the same literals come back call
    // after call. They only choose the set: the texts are compared below, so the same name at
    // another address costs a miss and never a wrong match.
    const quintptr objectAt = quintptr(aObject.constData()), memberAt = quintptr(aMember.constData());
    // The remainder picks a set and the factor its first place. With 64 places there would be 16
    // sets, and a hash of 21 would give set 5, places 20 to 23.
    const size_t set = size_t((objectAt >> 4) ^ (objectAt >> 12) ^ ((memberAt >> 4) * 31) ^ (memberAt >> 12)) %
                       (FRecentCalls.size() / ways) * ways;
    TRecentCall *found = nullptr;
    // A null Count marks a place not used yet; it is tested first, so an empty place cannot match.
    for (size_t i = set; i < set + ways && !found; ++i)
        if (FRecentCalls[i].Count && CadHostSameText(FRecentCalls[i].Object, aObject) &&
            CadHostSameText(FRecentCalls[i].Member, aMember))
            found = &FRecentCalls[i];
    if (!found) {
        // One counter goes round for all sets and names the place to overwrite. Nothing is lost by
        // that, because the counts themselves live in FCallCounts.
        found = &FRecentCalls[set + FRecentCallNext++ % ways];
        TRecentCall &recent = *found;
        const qsizetype bracket = aObject.indexOf(QLatin1Char('['));
        const QString object = bracket > 0 ? aObject.left(bracket) : aObject;
        // Key and Count point into the elements of FCallCounts. They hold only while those
        // elements stay where they are, so removing entries there requires clearing FRecentCalls
        // as well.
        const auto counted = FCallCounts.try_emplace(CadHostLowerKey(object + QLatin1Char('.') + aMember), 0).first;
        recent.Object = aObject;
        recent.Member = aMember;
        recent.Key = &counted->first;
        recent.Count = &counted->second;
        recent.GetVariable = aMember.compare(QLatin1String("GetVariable"), Qt::CaseInsensitive) == 0;
    }
    const TRecentCall &recent = *found;
    // The first call gets number 1, which leaves 0 free to mean "every call" in FFailures.
    const int call = ++*recent.Count;
    // Reads change nothing (the link reads CMDACTIVE over and over while it waits).
    const bool notifies = aKind != TCallKind::Read && !recent.GetVariable;
    // Stays -1 when the call is not traced; MarkFailed ignores that number, so the failure paths
    // need no test of their own.
    qsizetype line = -1;
    // The call goes into the trace before it runs, so that the events it causes follow it.
    if (FTraceCalls && (aKind != TCallKind::Read || FTracePropertyReads)) {
        switch (aKind) {
        case TCallKind::Read:
            line = FTrace.Append(aObject + QLatin1Char('.') + aMember);
            break;
        case TCallKind::Write:
            line = FTrace.Append(aObject + QLatin1Char('.') + aMember + QStringLiteral(" = ") +
                                 CadHostTraceValue(aValue ? *aValue : aArgs.value(0)));
            break;
        case TCallKind::Method:
            line = FTrace.Append(CadHostTraceCall(aObject, aMember, aArgs, false));
            break;
        }
    }
    auto failed = [this, line] { FTrace.MarkFailed(line); };
    // Once the program has vanished, every call ends here like a call to a lost server, before its
    // body can change anything.
    if (FVanished) {
        failed();
        throw EOleError(CadHostDisconnectedMessage);
    }
    // FFailures is looked up under the same lower-case key as the count. 0 in its set fails each
    // call, another number only the call with that number.
    if (!FFailures.isEmpty())
        if (const auto failures = FFailures.constFind(*recent.Key);
            failures != FFailures.constEnd() && (failures->contains(0) || failures->contains(call))) {
            failed();
            throw EOleError(QStringLiteral("%1.%2 failed").arg(aObject, aMember));
        }
    // A command may have drawn, also when it failed half-way: whoever shows the drawing hears of
    // it.
    struct TRanNotice {
        const std::function<void()> &Notify;
        bool Ran;
        // The destructor runs on return and on an exception alike, after the body has ended. The
        // object is made after the checks above, so a call refused there sends no news.
        ~TRanNotice()
        {
            if (!Ran || !Notify)
                return;
            // An exception leaving a destructor would end the process, so nothing the handler
            // throws may get out.
            try {
                Notify();
            } catch (...) {
                // What the window does with the news is no concern of the command's caller.
            }
        }
    } notice{FOnCommandRan, notifies};
    try {
        return aBody(aArgs);
    } catch (const EOleError &) {
        failed();
        throw;
    } catch (const std::exception &e) {
        failed();
        throw EOleError(QString::fromLocal8Bit(e.what()));
    }
}

void TDocumentCadHost::TraceEvent(const QString &aText)
{
    if (!FTraceCalls)
        return;
    FTrace.Append(QStringLiteral("Host: ") + aText);
}

namespace {
// Trace text goes into blocks of this size (a longer line into one of its own).
constexpr qsizetype CadHostTraceBlockSize = qsizetype(1) << 20;
} // namespace

// Records go into chunks of this size; a record takes at most this many bytes.
constexpr qsizetype CadHostTraceRecordChunk = qsizetype(1) << 16;
// One byte for the kind and up to ten for the value: 64 bits in groups of seven need ten groups.
constexpr qsizetype CadHostTraceRecordMax = 11;

// Adds one line to the trace as a kind byte and a number: the size of a new text, or how many
// texts back a repeated one lies. The number 300 becomes the bytes AC 02; 0 still writes one byte.
void TDocumentCadHost::TTraceLog::AddRecord(TRecordKind aKind, quint64 aValue)
{
    // A new chunk begins when the longest possible record might not fit, so a record is never
    // split between chunks and a chunk never has to grow and be copied.
    if (FRecords.empty() || FRecords.back().size() + CadHostTraceRecordMax > FRecords.back().capacity()) {
        QByteArray chunk;
        chunk.reserve(CadHostTraceRecordChunk);
        FRecords.push_back(std::move(chunk));
    }
    QByteArray &chunk = FRecords.back();
    chunk.append(char(aKind));
    // The value in groups of seven bits, lowest first; the high bit says another group follows.
    do {
        const char group = char(aValue & 0x7f);
        aValue >>= 7;
        chunk.append(aValue ? char(group | 0x80) : group);
    } while (aValue);
    ++FCount;
}

// Adds a line and returns its number, which MarkFailed takes later. A text still found in FRecent
// is not stored again but referred to, which keeps long traces of the same polling calls small.
qsizetype TDocumentCadHost::TTraceLog::Append(const QString &aLine)
{
    const qsizetype length = aLine.size();
    const ushort *chars = aLine.utf16();
    bool ascii = true;
    for (qsizetype i = 0; i < length && ascii; ++i)
        ascii = chars[i] < 0x80;
    TRecent *recent = nullptr;
    if (ascii) {
        // Each hash has a single place in the table. Hash, size and the characters must all agree,
        // so two texts with the same hash are not taken for one another.
        const size_t hash = qHash(QStringView(aLine));
        recent = &FRecent[hash % FRecent.size()];
        if (recent->Used && recent->Hash == hash && recent->Size == quint32(length)) {
            const char *was = FBlocks[recent->Block].constData() + recent->Offset;
            qsizetype i = 0;
            while (i < length && was[i] == char(chars[i]))
                ++i;
            if (i == length) {
                // The distance is counted back from the next text number. With ten texts stored,
                // number 7 gives 3, and Lines finds it again as 10 - 3. Near repeats thus need few
                // bytes.
                AddRecord(RepeatedText, FTexts - recent->Text);
                return FCount - 1;
            }
        }
        // The new text takes over the place; the other fields follow once its position is known.
        // The earlier text stays in its block and is merely no longer found for repeats.
        recent->Hash = hash;
    }
    // Most lines are plain ASCII and go into the block as they are; a line that is no valid
    // UTF-16 (a lone surrogate of a broken text) keeps its code units.
    const bool utf16 = !ascii && !aLine.isValidUtf16();
    QByteArray text;
    // The bytes are kept as they are, because a conversion to UTF-8 would replace the lone
    // surrogate and change the line.
    if (utf16)
        text = QByteArray(reinterpret_cast<const char *>(chars), length * 2);
    else if (!ascii)
        text = aLine.toUtf8();
    const qsizetype size = ascii ? length : text.size();
    // A text goes on in the last block when it fits there, else it begins a block of its own
    // (Lines reads the places back by the same rule).
    if (FBlocks.empty() || FBlocks.back().size() + size > FBlocks.back().capacity()) {
        QByteArray block;
        block.reserve(std::max(CadHostTraceBlockSize, size));
        FBlocks.push_back(std::move(block));
    }
    QByteArray &block = FBlocks.back();
    const qsizetype at = block.size();
    if (ascii) {
        recent->Text = FTexts;
        recent->Block = quint32(FBlocks.size() - 1);
        recent->Offset = quint32(at);
        recent->Size = quint32(length);
        recent->Used = true;
        block.resize(at + length);
        char *out = block.data() + at;
        for (qsizetype i = 0; i < length; ++i)
            out[i] = char(chars[i]);
    } else {
        block.append(text);
    }
    ++FTexts;
    AddRecord(utf16 ? NewUtf16Text : NewText, quint64(size));
    return FCount - 1;
}

// Only the line number is noted. The stored text may serve several lines, so the mark cannot be
// written into it; Lines adds it when it builds the result. Numbers outside the trace are dropped.
void TDocumentCadHost::TTraceLog::MarkFailed(qsizetype aLine)
{
    if (aLine >= 0 && aLine < FCount)
        FFailed.push_back(aLine);
}

// Rebuilds the lines by walking the records in order. Positions are not stored: they follow from
// the sizes, so any change to how Append fills the blocks has to be made here too.
QStringList TDocumentCadHost::TTraceLog::Lines() const
{
    struct TText {
        size_t Block;
        qsizetype Offset;
        qsizetype Size;
        bool Utf16;
    };
    std::vector<TText> texts;
    texts.reserve(size_t(FTexts));
    std::vector<qsizetype> failed = FFailed;
    std::sort(failed.begin(), failed.end());
    size_t nextFailed = 0;
    QStringList lines;
    lines.reserve(FCount);
    size_t block = 0;
    qsizetype at = 0;
    for (const QByteArray &chunk : FRecords) {
        const char *p = chunk.constData();
        const char *end = p + chunk.size();
        while (p < end) {
            const char kind = *p++;
            quint64 value = 0;
            // The reverse of AddRecord: AC gives 44 with more to come, 02 adds 2 shifted by seven,
            // or 256, and the sum is 300.
            for (int shift = 0; p < end; shift += 7) {
                const quint8 group = quint8(*p++);
                value |= quint64(group & 0x7f) << shift;
                if (!(group & 0x80))
                    break;
            }
            TText t;
            if (kind == RepeatedText) {
                // At this point texts holds just the texts that were stored when the record was
                // written, so the distance leads to the same one.
                t = texts[texts.size() - size_t(value)];
            } else {
                const qsizetype size = qsizetype(value);
                // After the last text of a block, at equals the block's size, so the next text
                // that is not empty reaches past the end. That is how the change of block shows.
                if (at + size > FBlocks[block].size()) {
                    ++block;
                    at = 0;
                }
                t = {block, at, size, kind == NewUtf16Text};
                texts.push_back(t);
                at += size;
            }
            const char *from = FBlocks[t.Block].constData() + t.Offset;
            QString text;
            if (t.Utf16) {
                text.resize(t.Size / 2);
                // The code units are copied as bytes because a text can begin at an odd offset,
                // where reading them in place would be misaligned.
                std::memcpy(text.data(), from, size_t(t.Size / 2) * 2);
            } else {
                text = QString::fromUtf8(from, t.Size);
            }
            const qsizetype line = lines.size();
            bool isFailed = false;
            // Takes every entry up to this line, so a line noted more than once still gets one
            // mark.
            while (nextFailed < failed.size() && failed[nextFailed] <= line) {
                isFailed = isFailed || failed[nextFailed] == line;
                ++nextFailed;
            }
            if (isFailed)
                text += QStringLiteral(" !failed");
            lines << text;
        }
    }
    return lines;
}

// FRecent has to go together with the blocks: its entries hold block numbers and offsets, and a
// later Append would follow them into text that is gone.
void TDocumentCadHost::TTraceLog::Clear()
{
    FBlocks.clear();
    FRecords.clear();
    FCount = 0;
    FTexts = 0;
    FFailed.clear();
    FRecent.fill(TRecent{});
}

// Makes a call such as "Document.SendCommand" fail, in any case of letters. Number 2 fails the
// second call in the running count, which includes calls made before; 0 or less fails each one.
// Numbers for the same member add up.
void TDocumentCadHost::FailCall(const QString &aMember, int aCall)
{
    FFailures[aMember.toLower()].insert(aCall < 0 ? 0 : aCall);
}

// ---------------------------------------------------------------------------------------------
// Variables

QVariant TDocumentCadHost::Variable(const QString &aName) const
{
    // Names worked out from the host's state come first, then on the AutoCAD face those the
    // drawing holds, then the stored ones. An unknown name gives an invalid variant.
    const QString name = aName.toUpper();
    if (name == QLatin1String("DWGNAME"))
        return DrawingName();
    if (name == QLatin1String("DWGPREFIX")) {
        const QString folder = DrawingFolder();
        // The prefix ends in a slash so that prefix and name join to a path: "/work" gives
        // "/work/". Without a folder it stays empty, as a single slash would mean the root.
        return folder.isEmpty() ? QString() : folder + QLatin1Char('/');
    }
    // A waiting run sets the lowest bit: a state of 4 reads as 5, and 1 stays 1. Reading it here
    // uses up nothing of the script.
    if (name == QLatin1String("CMDACTIVE"))
        return FCmdActive | (HasPendingRuns() ? 1 : 0);
    if (name == QLatin1String("VIEWCTR"))
        return QVariantList{FView.CentreX, FView.CentreY, 0.0};
    if (name == QLatin1String("VIEWSIZE"))
        return FView.Height;
    if (name == QLatin1String("SCREENSIZE"))
        return QVariantList{double(FView.ScreenWidth), double(FView.ScreenHeight)};
    if (FFace == TCadHostFace::Acad) {
        const QVariant value = CadHostAcadDrawingVariable(*this, name);
        if (value.isValid())
            return value;
    }
    return FVariables.value(name);
}

// Setting the centre keeps the height and setting the height keeps the centre. DWGNAME and
// DWGPREFIX are ignored without an error; on the AutoCAD face a name the drawing accepts is not
// stored in FVariables as well.
void TDocumentCadHost::SetVariable(const QString &aName, const QVariant &aValue)
{
    const QString name = aName.toUpper();
    if (name == QLatin1String("CMDACTIVE"))
        SetCmdActive(aValue.toInt());
    else if (name == QLatin1String("VIEWCTR")) {
        // Coordinates missing from the list, or a value that is no list, count as 0.
        const QVariantList centre = aValue.toList();
        SetView(centre.value(0).toDouble(), centre.value(1).toDouble(), FView.Height);
    } else if (name == QLatin1String("VIEWSIZE"))
        SetView(FView.CentreX, FView.CentreY, aValue.toDouble());
    else if (name != QLatin1String("DWGNAME") && name != QLatin1String("DWGPREFIX") &&
             !(FFace == TCadHostFace::Acad && SetCadHostAcadDrawingVariable(*this, name, aValue)))
        FVariables.insert(name, aValue);
}

// The script is dropped so that the new value holds from the next read on.
void TDocumentCadHost::SetCmdActive(int aValue)
{
    FCmdActive = aValue;
    FCmdActiveScript.clear();
}

// Each client read takes one entry, and an entry without a value makes that read fail. With {1,
// none, 0} the reads give 1, an error and 0; after that FCmdActive answers again.
void TDocumentCadHost::ScriptCmdActive(const std::vector<std::optional<int>> &aReads)
{
    FCmdActiveScript = aReads;
}

void TDocumentCadHost::FailCmdActiveReads(bool aFail)
{
    FCmdActiveFails = aFail;
}

QVariant TDocumentCadHost::CmdActiveRead()
{
    // This test comes first, so reads that fail because of the switch use up no entry of the
    // script.
    if (FCmdActiveFails)
        throw EOleError(QStringLiteral("Error getting system variable CMDACTIVE"));
    int value = FCmdActive;
    if (!FCmdActiveScript.empty()) {
        const std::optional<int> next = FCmdActiveScript.front();
        // The entry is removed before the throw below, so a failing read is used up too and the
        // next one goes on with the following entry.
        FCmdActiveScript.erase(FCmdActiveScript.begin());
        if (!next)
            throw EOleError(QStringLiteral("Error getting system variable CMDACTIVE"));
        value = *next;
    }
    return value | (HasPendingRuns() ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Delayed runs

bool TDocumentCadHost::HasPendingRuns() const
{
    return !FPending.empty();
}

// Runs aRun after the set delay and keeps it in FPending meanwhile, so that CMDACTIVE shows the
// host busy. Without a delay it runs inside this call, and what it throws reaches the caller.
void TDocumentCadHost::Schedule(std::function<void()> aRun)
{
    if (FRunDelayMs <= 0) {
        aRun();
        return;
    }
    auto pending = std::make_unique<TPendingRun>();
    // The callback knows its entry by this address. The object stays put when its unique_ptr moves
    // into FPending and later into FFinished, so the address stays right.
    TPendingRun *raw = pending.get();
    pending->Run = std::move(aRun);
    pending->Timer = WaitClock().CreateTimer(TWaitTimerKind::SingleShot, FRunDelayMs, [this, raw] {
        FFinished.clear(); // runs that ended before: their timers no longer call back
        for (auto it = FPending.begin(); it != FPending.end(); ++it) {
            if (it->get() != raw)
                continue;
            // The run leaves the pending list first: CMDACTIVE shows it ended once it has run,
            // and a run it starts itself waits its own delay.
            FFinished.push_back(std::move(*it));
            // The entry lives on in FFinished because its timer is still calling: destroying it
            // here would destroy this callback while it runs. The erase makes the iterator
            // invalid, so each path below leaves the loop by return.
            FPending.erase(it);
            // A program that ended runs nothing more of what it had taken.
            if (FVanished)
                return;
            raw->Run();
            // The notice from DispatchCore went out when the call that scheduled this run
            // returned, so what the run has drawn needs its own.
            if (FOnCommandRan)
                FOnCommandRan();
            return;
        }
    });
    pending->Timer->Start();
    FPending.push_back(std::move(pending));
}
