// A CAD program of our own, played inside this process, for the CAD link to drive: it registers
// its application object (automation), its DDE services and a window entry as the product it
// plays would, and keeps a CAD-model document as its drawing.
//
// The host interprets no CAD language. It recognises the programs and macros the link sends (LISP
// programs by the names they define and the calls they make, BASIC macros by their fixed lines,
// VBA macros by name, key-ins and typed commands by their words), runs what it recognises on its
// drawing and writes the answer files those programs write. Every automation call, DDE execute and
// event of its own goes into an ordered trace; failures are injectable per member and call.
#pragma once

#include "CadHostLisp.h"
#include "TopLevelWindows.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class ICadModelDocument;
class ICadModelEntity;
class ICadModelEntities;
class IAutomationObject;
class IWaitTimer;
class TUstnObject;

/// \brief Which automation model the host shows.
enum class TCadHostFace {
    Acad, ///< the AutoCAD family: platforms 12, 21 (and 11 over DDE)
    Ustn  ///< MicroStation: platform 2 (its key-in and BASIC roads serve 1 as well)
};

/// \brief Extended data as the automation interfaces carry it: group codes and their values (a
/// 1011 value is a point: a list of three doubles). On the AutoCAD face the codes start with 1001
/// and the application id only where a call gives them so; the store keeps the groups after it.
struct TCadHostXData {
    QList<int> Codes;
    QVariantList Values;
    bool operator==(const TCadHostXData &) const = default;
};

/// \brief What MicroStation keeps beside the design file, which its face and key-ins read and
/// change (CadHostUstnElements.cpp).
struct TCadHostUstnState {
    bool Is3D = true;                  ///< the active model's 3D flag
    QHash<QString, QString> ConfigVars; ///< configuration variables, by name as given
    QString CellLibrary;               ///< the attached cell library; empty: none
    QStringList ImportedLineStyles;    ///< "linestyle import todgn" paths, in order
    QString Status;                    ///< the status bar's text (ShowStatus)
    /// \brief Data points given to the running command (xy= key-ins, SendDataPoint): x, y, z.
    std::vector<std::array<double, 3>> DataPoints;

    /// \brief The command running, which takes the data points and resets sent to MicroStation
    /// (CadHostUstnInput.cpp).
    enum class TCommand {
        Default,    ///< the default command: a data point processed again selects the element under it
        None,       ///< no command ("nocommand", "NULL"): data points do nothing
        PlaceFence, ///< "PLACE FENCE ICON": data points place the fence
        PanView,    ///< "PAN VIEW n": a data point centres the view on it
        WindowArea, ///< "WINDOW AREA EXTENDED": two data points give the rectangle the view shows
        ZoomIn      ///< "ZOOM IN EXTENDED n": a data point centres the view, zoomed in by ZoomRatio
    };
    TCommand Command = TCommand::Default;
    /// \brief Points the running command took so far (the fence's, the window area's first corner).
    std::vector<std::array<double, 3>> CommandPoints;
    int FencePlaceMode = 0;    ///< fence.placeMode: 0 block, 1 shape
    bool FenceDefined = false; ///< the design file's fence
    double ZoomRatio = 2;      ///< VIEWCTRL's dialogInfo.p.zoomRatio
    bool Echo = true;          ///< "ECHO" / "NOECHO"
    bool PlacingText = false;  ///< "P,PTEXT" runs: a data point places TextToPlace ("T,text")
    QString TextToPlace;
    /// \brief The last input a macro or the input queue took (SendLastInput processes it again):
    /// a data point at LastPoint, on the element LastHandle (a complex element's header); false: none.
    bool HasLastPoint = false;
    std::array<double, 3> LastPoint{};
    QString LastHandle;
    /// \brief Elements made and not (yet) in the model, by key ("~1", "~2" ...; CadHostUstnGeometry.cpp).
    QHash<QString, std::shared_ptr<ICadModelEntity>> Detached;
    qint64 DetachedCount = 0;
    double AnnotationScale = 1; ///< the active model's annotation scale (AnnotationScaleFactor)
    /// \brief The element object handed out last (CadHostUstnElements.cpp): once nobody else
    /// holds it, the next element handed out is this object again, under its own key.
    std::shared_ptr<IAutomationObject> SpareElement;
    /// \brief SpareElement as a value, once handed out as one (it holds the object as well).
    QVariant SpareElementValue;
    /// \brief Likewise the named object (a line style, a text style) handed out last.
    std::shared_ptr<TUstnObject> SpareNamed;
    QVariant SpareNamedValue;
};

/// \brief One input the user gives the CAD program while one of its commands waits for input.
struct TCadHostInput {
    enum class TKind {
        Point,   ///< a click (a data point): X, Y, Z, and the entity under it
        Reset,   ///< a right click (MicroStation's reset)
        Command, ///< a command typed instead of a click: Text
        Escape   ///< the command was cancelled (Esc; also what the host answers when no one can)
    };
    TKind Kind = TKind::Escape;
    double X = 0, Y = 0, Z = 0;
    /// \brief The entity under the click (the drawing's handle, any case); empty: nothing there.
    QString Handle;
    /// \brief The click hit the component with this index of the complex element Handle (a block
    /// reference's entities); -1: the element itself.
    int Component = -1;
    /// \brief MicroStation's view the click was given in (1..8).
    int View = 1;
    QString Text;

    static TCadHostInput Click(double aX, double aY, double aZ = 0, const QString &aHandle = QString(), int aView = 1)
    {
        TCadHostInput input;
        input.Kind = TKind::Point;
        input.X = aX;
        input.Y = aY;
        input.Z = aZ;
        input.Handle = aHandle;
        input.View = aView;
        return input;
    }
    static TCadHostInput ResetInput() { TCadHostInput input; input.Kind = TKind::Reset; return input; }
    static TCadHostInput Typed(const QString &aText) { TCadHostInput input; input.Kind = TKind::Command; input.Text = aText; return input; }
    static TCadHostInput EscapeInput() { return TCadHostInput(); }
};

/// \brief What a waiting command asks of the user.
struct TCadHostInputRequest {
    enum class TUse {
        Point,  ///< a point
        Corner, ///< the opposite corner of a rectangle from Taken's one point
        Shape,  ///< the next point of a polygon after Taken's
        Entity  ///< an entity: the click's Handle is what is picked
    };
    TUse Use = TUse::Point;
    QString Prompt;
    /// \brief The points the command took so far (drawn as a rubber band by a window).
    std::vector<std::array<double, 3>> Taken;
};

/// \brief The view the host shows: its centre, its size in drawing units and the window's size in
/// pixels.
struct TCadHostView {
    double CentreX = 0, CentreY = 0;
    double Height = 10; ///< AutoCAD's VIEWSIZE
    double Width = 10;  ///< Height times the window's width-to-height ratio
    int ScreenWidth = 1000, ScreenHeight = 1000; ///< SCREENSIZE
    int Number = 1;     ///< MicroStation's view number of the current view
    bool operator==(const TCadHostView &) const = default;
};

/// \brief The product a host plays.
struct TCadHostProduct {
    QString Name;    ///< the application's Name ("AutoCAD", "Bricscad", "ZwCAD", "MicroStation" ...)
    QString Version; ///< the application's Version ("19.1s (LMS Tech)", "08.11.09.357")
    QString Path;    ///< the application's Path (its program folder)
    QString Caption; ///< the window's title; empty: made from the name and the drawing's name
};

class TDocumentCadHost
{
public:
    /// \brief A top-level call of a LISP program that a recogniser took: how many top-level forms
    /// it took (0: not recognised) and what running it does (false: it failed); the run traces
    /// its own event.
    struct TLispMatch {
        int Consumed = 0;
        std::function<bool()> Run;
    };
    /// \brief Recognises a top-level call (forms[at] has the head it was registered under), maybe
    /// together with the forms after it.
    using TLispCallRecogniser =
        std::function<TLispMatch(TDocumentCadHost &, const std::vector<TLispValue> &aForms, size_t aAt)>;
    /// \brief What a function defined by a recognised program does when it is called (by its name
    /// in a later LISP call, or typed as a command for a C:NAME function); false: it failed.
    using TLispFunction = std::function<bool(TDocumentCadHost &, const std::vector<TLispValue> &aArgs)>;
    /// \brief Recognises a (defun NAME ...) form; an empty function: not recognised.
    using TLispDefunRecogniser = std::function<TLispFunction(TDocumentCadHost &, const TLispValue &aDefun)>;
    /// \brief A VBA macro played by the test; false: it failed.
    using TVbaMacro = std::function<bool(TDocumentCadHost &)>;

    /// \brief A host of platform 12, 21 or 2 (1 and 11 are served by 2 and 12 over DDE), with a new
    /// empty drawing; nothing is registered yet. The product's empty fields take the platform's
    /// defaults. Raises std::invalid_argument for any other platform.
    explicit TDocumentCadHost(int aPlatform, TCadHostProduct aProduct = {});
    /// \brief Unregisters; objects the link still holds raise from then on.
    ~TDocumentCadHost();
    TDocumentCadHost(const TDocumentCadHost &) = delete;
    TDocumentCadHost &operator=(const TDocumentCadHost &) = delete;

    int Platform() const { return FPlatform; }
    TCadHostFace Face() const { return FFace; }

    /// \name The product (settable at any time; the window entry follows the caption)
    ///@{
    const TCadHostProduct &Product() const { return FProduct; }
    void SetName(const QString &aName);
    void SetVersion(const QString &aVersion);
    void SetPath(const QString &aPath);
    void SetCaption(const QString &aCaption);
    /// \brief The window title: the caption set, else made from the name and the drawing's name.
    QString Caption() const;
    /// \brief The executable's file name the window stands for: "acad.exe" (12), "icad.exe" (21),
    /// "ustation.exe" (2) unless SetProgram named another; set before Register.
    QString ProgramName() const;
    void SetProgram(const QString &aProgram) { FProgram = aProgram; }
    ///@}

    /// \name The drawing
    ///@{
    std::shared_ptr<ICadModelDocument> Drawing() const { return FDrawing; }
    /// \brief A new empty drawing named aFileName (a full path, or a bare name such as
    /// "Drawing1.dwg" for a drawing never saved).
    void NewDrawing(const QString &aFileName = QStringLiteral("Drawing1.dwg"));
    /// \brief Opens a DXF file as the drawing; raises EDxfReadError when it cannot be read (the
    /// drawing held until then stays).
    void OpenDrawing(const QString &aDxfPath);
    /// \brief The drawing's file: its full path, or the bare name of a drawing never saved.
    QString DrawingFileName() const { return FDrawingFile; }
    /// \brief The highest hexadecimal model-space handle of the drawing as its file was read (0
    /// for a new drawing): a model-space entity above it was drawn or imported afterwards.
    qulonglong OpenedHighestHandle() const { return FOpenedHighest; }
    QString DrawingName() const;   ///< the file name without folder (Name, DWGNAME)
    QString DrawingFolder() const; ///< the folder without its final separator (Path); empty when unsaved
    ///@}

    /// \name The drawing's state both faces and the LISP programs share
    ///@{
    /// \brief The model-space entity with the handle (hexadecimal, any case); null when there is
    /// none or it was erased.
    std::shared_ptr<ICadModelEntity> EntityByHandle(const QString &aHandle) const;
    /// \brief The handles of the model space's entities, in drawing order.
    QStringList EntityHandles() const;
    /// \brief How many handles EntityHandles gives, and the one at an index (empty when the
    /// index is out of range), without building the list.
    int EntityCount() const;
    QString EntityHandleAt(int aIndex) const;
    /// \brief A handle no object of the drawing has, above every model-space handle seen: the
    /// one a newly drawn entity takes.
    QString NewEntityHandle();
    /// \brief As NewEntityHandle: the handle's value, its text put into aText (whose room is used
    /// again); 0 and "" without a drawing.
    qint64 NewEntityHandle(QString &aText);
    /// \brief Tells EntityByHandle of an entity just put into the model space under a handle
    /// NewEntityHandle gave, which no other object of the drawing has: the handle names it until
    /// the drawing changes (nothing when it is no entity of the model space).
    void NoteNewEntity(const QString &aHandle, const std::shared_ptr<ICadModelEntity> &aEntity);
    /// \brief The extended data of an application id on an entity ("" as handle: the drawing
    /// itself, MicroStation's model); nullopt when there is none. The drawing's own "ARVEX" data of
    /// an entity read from a file counts (split in point mode 1).
    std::optional<TCadHostXData> EntityXData(const QString &aHandle, const QString &aAppId) const;
    void SetEntityXData(const QString &aHandle, const QString &aAppId, const TCadHostXData &aData);
    void RemoveEntityXData(const QString &aHandle, const QString &aAppId);
    /// \brief The extended data of aFrom (every application id) becomes aTo's, whose own goes;
    /// aFrom has none afterwards (an element that took another's place or handle).
    void MoveEntityXData(const QString &aFrom, const QString &aTo);
    /// \brief Application ids registered in the drawing (APPID table): "ACAD" in every drawing,
    /// "ARVEX" in one read from a file whose entities carry such data, and those registered since.
    bool IsAppIdRegistered(const QString &aAppId) const;
    void RegisterAppId(const QString &aAppId);
    /// \brief Dictionaries of the named-object dictionary and their records.
    bool HasDictionary(const QString &aName) const;
    void AddDictionary(const QString &aName);
    QStringList DictionaryRecordNames(const QString &aDictionary) const;
    std::optional<TCadHostXData> DictionaryRecord(const QString &aDictionary, const QString &aRecord) const;
    /// \brief Sets a record (its dictionary is added when missing).
    void SetDictionaryRecord(const QString &aDictionary, const QString &aRecord, const TCadHostXData &aData);
    void RemoveDictionaryRecord(const QString &aDictionary, const QString &aRecord);
    /// \brief The pick-first selection (handles, upper case) and the highlighted entities.
    QStringList PickFirstSelection() const { return FPickFirst; }
    void SetPickFirstSelection(const QStringList &aHandles);
    QStringList HighlightedHandles() const { return FHighlighted; }
    void SetHighlighted(const QString &aHandle, bool aOn);
    /// \brief Writes the drawing as DXF through the model's writer, each entity's "ARVEX" data as
    /// its extended data; raises std::runtime_error when it cannot be written.
    void SaveDrawing(const QString &aDxfPath);
    ///@}

    /// \name Registration
    ///@{
    /// \brief Registers the application object under the ProgIDs, the DDE services and the window
    /// entry (a second call re-registers).
    void Register();
    /// \brief Removes every registration (nothing when none).
    void Unregister();
    bool IsRegistered() const { return FRegistered; }
    /// \brief The ProgIDs the host registers its application object (and class) under.
    QStringList ProgIds() const;
    /// \brief The DDE services the host answers: every AutoCAD DDE service name of the link
    /// (AutoCAD face) unless SetDdeServices chose others; "Ustn" (MicroStation face).
    QStringList DdeServices() const;
    /// \brief Chooses the DDE services (AutoCAD face), e.g. one release's; takes effect at Register.
    void SetDdeServices(const QStringList &aServices) { FDdeServices = aServices; }
    /// \brief Chooses the ProgIDs (e.g. MicroStation V7's "MicroStation.Application"); empty: the
    /// product's own. Takes effect at Register.
    void SetProgIds(const QStringList &aProgIds) { FProgIds = aProgIds; }
    /// \brief What Register offers of the program, as a product or an installation may lack some
    /// of it (MicroStation XM answers no DDE and registers no running object): all by default.
    struct TOffers {
        bool RunningObject = true; ///< the application object as the running object of each ProgID
        bool OleClass = true;      ///< a class under each ProgID whose creation gives the application
        bool Dde = true;           ///< the DDE services
    };
    /// \brief Takes effect at Register.
    void SetOffers(const TOffers &aOffers) { FOffers = aOffers; }
    /// \brief How many objects the registered classes created (each traced `Class.Create("ProgID")`).
    int ObjectsCreated() const { return FObjectsCreated; }
    /// \brief MicroStation's product code (MbeSession.msProduct; 100 is the redline product).
    void SetUstnProductCode(int aCode) { FUstnProductCode = aCode; }
    /// \brief "SYSTEM" (AutoCAD face) or "keyin" (MicroStation face).
    QString DdeTopic() const;
    /// \brief The window class of the window entry ("MstnTop", "ZwCADApplicationWindow",
    /// "IntelliCADApplicationWindow", "AcadApplicationWindow").
    QString WindowClassName() const;
    /// \brief The host's window: its window entry, or the window attached; 0 while not registered.
    TWindowHandle Window() const { return FWindow; }
    /// \brief A real window of this process shows the host's drawing: the window entry gives way
    /// to it. From Register on (at once when registered) it carries the caption and the window
    /// class, Window() and HWND give it; Unregister takes its class away again. 0 goes back to a
    /// window entry.
    void AttachWindow(TWindowHandle aWindow);
    TWindowHandle AttachedWindow() const { return FAttachedWindow; }
    /// \brief The application object (made at construction, registered by Register).
    std::shared_ptr<IAutomationObject> Application() const { return FApplication; }
    /// \brief A cell holding this host while it lives, emptied when it goes: what objects made
    /// inside the host keep, so that they never reach a host that has gone.
    const std::shared_ptr<TDocumentCadHost *> &SelfCell() const { return FSelf; }
    /// \brief The DDE execute of a service, as a conversation linked to it gives it; false when
    /// refused (vanished, an injected failure).
    bool DdeExecute(const QString &aService, const QString &aCommand);
    ///@}

    /// \name Variables of the drawing (AutoCAD face)
    ///@{
    /// \brief The value; invalid when the host has no such variable. CMDACTIVE as set, with bit 0
    /// while a delayed command waits to run.
    QVariant Variable(const QString &aName) const;
    /// \brief Sets or adds a variable (DWGNAME and DWGPREFIX follow the drawing and are not set).
    void SetVariable(const QString &aName, const QVariant &aValue);
    /// \brief CMDACTIVE's fixed value (ends a script).
    void SetCmdActive(int aValue);
    /// \brief Successive reads of CMDACTIVE take these values in turn (an empty one: that read
    /// fails); after the last the fixed value holds again.
    void ScriptCmdActive(const std::vector<std::optional<int>> &aReads);
    /// \brief Every read of CMDACTIVE fails (true) or answers again (false).
    void FailCmdActiveReads(bool aFail);
    ///@}

    /// \name The AutoCAD face's drawing objects
    ///@{
    /// \brief The index of the first item of the host's collections (model space, selection
    /// sets, tables) on platform 21: 0 (the default) or 1, as IntelliCAD products differ; platform
    /// 12 always counts from 0.
    void SetItemBase(int aBase) { FItemBase = aBase == 1 ? 1 : 0; }
    int ItemBase() const { return FPlatform == 21 ? FItemBase : 0; } // 21: the IntelliCAD family
    /// \brief On platform 21, points the input members and the viewport give back are `Point`
    /// objects (x, y, z), as the IntelliCAD products whose automation has them give them; off
    /// (the default) and on platform 12: arrays of three numbers.
    void SetPointObjects(bool aObjects) { FPointObjects = aObjects; }
    bool PointObjects() const { return FPlatform == 21 && FPointObjects; }
    /// \brief Entities' SetXData keeps at most this many characters of each string (1000) value,
    /// silently, as a CAD program that truncates does; 0 (the default): whole strings.
    void SetXDataStringLimit(int aChars) { FXDataStringLimit = aChars < 0 ? 0 : aChars; }
    int XDataStringLimit() const { return FXDataStringLimit; }
    /// \brief Whether Document.Import rewrites the handle links (1005) of the merged extended data
    /// to the new handles, as AutoCAD does; default: on platform 12 only (CadHostAcadImport.cpp).
    void SetKeepsXdataLinks(bool aKeeps) { FKeepsXdataLinks = aKeeps; }
    bool KeepsXdataLinks() const { return FKeepsXdataLinks.value_or(FPlatform == 12); }
    /// \brief Document.Import leaves out the file's model-space entity of this number (from 1), as
    /// a CAD program that fails to bring one object in; 0 (the default): none.
    void SetImportDropsObject(int aObject) { FImportDrops = aObject < 0 ? 0 : aObject; }
    int ImportDropsObject() const { return FImportDrops; }
    ///@}

    /// \name LISP variables (what the programs set with setq; Document.GetLispVariable reads them)
    ///@{
    /// \brief The value (upper-case name, case ignored); invalid for nil, a variable never set.
    QVariant LispVariable(const QString &aName) const;
    /// \brief Sets the variable; an invalid value makes it nil again.
    void SetLispVariable(const QString &aName, const QVariant &aValue);
    ///@}

    /// \brief Commands typed on the AutoCAD face's command line that a recogniser plays: Line takes
    /// a typed line (trimmed; empty for an Enter alone) and says whether it took it (else the host
    /// goes on as without it); Cancel hears every cancel.
    struct TTypedCommands {
        std::function<bool(TDocumentCadHost &, const QString &aLine)> Line;
        std::function<void(TDocumentCadHost &)> Cancel;
    };
    void SetTypedCommands(TTypedCommands aCommands) { FTypedCommands = std::move(aCommands); }
    const TTypedCommands &TypedCommands() const { return FTypedCommands; }

    /// \name Input (what a command that waits for the user gets)
    ///@{
    /// \brief Adds an input to the scripted queue: waiting commands take the queue's inputs in order
    /// before they ask the input source.
    void QueueInput(const TCadHostInput &aInput) { FInputQueue.push_back(aInput); }
    void QueueInputs(const std::vector<TCadHostInput> &aInputs);
    /// \brief The inputs still queued.
    size_t QueuedInputCount() const { return FInputQueue.size(); }
    void ClearInputQueue() { FInputQueue.clear(); }
    /// \brief The user at a window showing the drawing: asked (and waited for, the window's own
    /// events running) when the queue is empty. Empty: none.
    using TInputSource = std::function<TCadHostInput(const TCadHostInputRequest &)>;
    void SetInputSource(TInputSource aSource) { FInputSource = std::move(aSource); }
    bool HasInputSource() const { return bool(FInputSource); }
    /// \brief The next input for a waiting command: the queue's first, else the source's answer,
    /// else Escape (no one is there to answer). Traced `Host: input point X,Y,Z [HANDLE]`,
    /// `Host: input reset`, `Host: input command "TEXT"` or `Host: input escape`, with the prompt.
    TCadHostInput NextInput(const TCadHostInputRequest &aRequest);
    ///@}

    /// \name The view
    ///@{
    const TCadHostView &View() const { return FView; }
    /// \brief Centres the view on the point with this height (the width follows the window's
    /// ratio); the window showing the drawing follows.
    void SetView(double aCentreX, double aCentreY, double aHeight);
    /// \brief The smallest view of the window's ratio that shows the rectangle whole.
    void ZoomViewTo(double aX1, double aY1, double aX2, double aY2);
    /// \brief Sets the current view's number (MicroStation's views 1..8).
    void SetViewNumber(int aNumber) { FView.Number = aNumber; }
    /// \brief The window's own zoom or resize: the host's view becomes the window's without
    /// telling the window back.
    void TakeWindowView(const TCadHostView &aView) { FView = aView; }
    /// \brief Called after each change of the view the host made. Empty: none.
    void SetOnViewChanged(std::function<void()> aNotify) { FOnViewChanged = std::move(aNotify); }
    ///@}

    /// \name Message fields
    ///@{
    QString CommandMessage() const { return FCommandMessage; } ///< MicroStation's ShowCommand
    QString PromptMessage() const { return FPromptMessage; }   ///< ShowPrompt; Utility.Prompt
    void SetCommandMessage(const QString &aText) { FCommandMessage = aText; }
    void SetPromptMessage(const QString &aText) { FPromptMessage = aText; }
    ///@}

    /// \name MicroStation's own state (MicroStation face)
    ///@{
    TCadHostUstnState &UstnState() { return FUstnState; }
    const TCadHostUstnState &UstnState() const { return FUstnState; }
    /// \brief Defines a configuration variable (ActiveWorkspace, MbeGetConfigVar).
    void SetConfigVar(const QString &aName, const QString &aValue) { FUstnState.ConfigVars.insert(aName, aValue); }
    ///@}

    /// \name Recognisers
    ///@{
    /// \brief A recogniser of top-level calls with this head (ignoring case); replaces one of the
    /// same name.
    void RegisterLispCall(const QString &aHead, TLispCallRecogniser aRecogniser);
    /// \brief The recogniser registered for the head (empty when none), so that a later one can
    /// hand on the forms it does not take.
    TLispCallRecogniser LispCallRecogniser(const QString &aHead) const;
    /// \brief A recogniser of the (defun NAME ...) of this name (ignoring case; "C:NAME" for a command).
    void RegisterLispDefun(const QString &aName, TLispDefunRecogniser aRecogniser);
    /// \brief A VBA macro by name (ignoring case), as RunMacro or a VBA run key-in names it.
    void RegisterVbaMacro(const QString &aName, TVbaMacro aMacro);
    /// \brief The LISP functions defined by the programs run so far (upper case).
    QStringList DefinedLispFunctions() const;
    /// \brief The VBA projects loaded and not unloaded, as named by the calls.
    QStringList LoadedVbaProjects() const;
    ///@}

    /// \name What the host does with input (the faces and the recognisers use these)
    ///@{
    /// \brief Typed input of the AutoCAD face: runs at once, or after the run delay.
    void TypeInput(const QString &aText);
    /// \brief Key-ins of the MicroStation face: runs at once, or after the run delay.
    void KeyIn(const QString &aText);
    /// \brief A LISP program: true when it was recognised and ran without failing.
    bool RunLispProgram(const QString &aProgram);
    /// \brief A BASIC macro file: false when it cannot be read.
    bool RunBasicMacroFile(const QString &aPath);
    /// \brief A VBA macro by name; false when none is registered under the name or it failed.
    bool RunVbaMacro(const QString &aName);
    /// \brief Writes (aAppend: appends to) an answer file, through a file beside it renamed over
    /// it; traces "Host: file written" or "Host: file not written".
    bool WriteAnswerFile(const QString &aPath, const QByteArray &aBytes, bool aAppend);
    /// \brief A text as the CAD side's files hold it: in the link's code page.
    static QByteArray EncodeFileText(const QString &aText);
    /// \brief A file of the CAD side read as text (in the link's code page); nullopt when it
    /// cannot be read.
    static std::optional<QString> ReadFileText(const QString &aPath);
    ///@}

    /// \name The trace
    ///@{
    QStringList Trace() const { return FTrace.Lines(); }
    void ClearTrace() { FTrace.Clear(); }
    /// \brief Whether property reads are traced (default true); off, the trace holds the commands.
    void SetTracePropertyReads(bool aTrace) { FTracePropertyReads = aTrace; }
    /// \brief Whether calls and events are traced at all (default true). Off, the host keeps no
    /// trace (as a CAD program keeps none); calls still count, fail as set and run alike.
    void SetTraceCalls(bool aTrace) { FTraceCalls = aTrace; }
    bool TracesCalls() const { return FTraceCalls; }
    /// \brief Adds "Host: " + aText.
    void TraceEvent(const QString &aText);
    ///@}

    /// \name Failures and time
    ///@{
    /// \brief The aCall-th call (from 1) of "Object.Member" (ignoring case) fails; 0: every call.
    void FailCall(const QString &aMember, int aCall);
    /// \brief Every object of the host raises from now on and every DDE execute is refused, as
    /// with a program that ended.
    /// Input taken before and still waiting for its run delay never runs.
    void Vanish() { FVanished = true; }
    bool Vanished() const { return FVanished; }
    /// \brief Typed commands, key-ins and macros run this long (on the one clock) after they
    /// arrive; 0 (the default): at once.
    void SetRunDelayMs(int aMs) { FRunDelayMs = aMs < 0 ? 0 : aMs; }
    /// \brief Whether delayed input waits to run.
    bool HasPendingRuns() const;
    ///@}

    /// \brief Called after each command the host ran: every method call and property write of
    /// its objects (failed ones too), every DDE execute and every delayed run, so that a window
    /// showing the drawing shows what the command drew. Property reads and GetVariable change
    /// nothing and call nothing. Empty: none.
    void SetOnCommandRan(std::function<void()> aNotify) { FOnCommandRan = std::move(aNotify); }

    /// \brief An automation call through the host's bookkeeping (trace, injected failures,
    /// vanishing); raises EOleError. Used by the host's objects.
    enum class TCallKind { Read, Write, Method };
    QVariant Dispatch(const QString &aObject, const QString &aMember, TCallKind aKind, QVariantList &aArgs,
                      const std::function<QVariant(QVariantList &)> &aBody);
    /// \brief The body of a call as DispatchCall runs it: a reference to the caller's callable,
    /// which must outlive the call (the host's objects dispatch every call through it, with no
    /// copy of the body).
    class TCallBody
    {
    public:
        template <typename TBody>
        explicit TCallBody(const TBody &aBody)
            : FBody(&aBody), FRun([](const void *aCallable, QVariantList &aArgs) -> QVariant {
                  return (*static_cast<const TBody *>(aCallable))(aArgs);
              })
        {
        }
        QVariant operator()(QVariantList &aArgs) const { return FRun(FBody, aArgs); }

    private:
        const void *FBody;
        QVariant (*FRun)(const void *, QVariantList &);
    };
    /// \brief As Dispatch, with the body by reference.
    QVariant DispatchCall(const QString &aObject, const QString &aMember, TCallKind aKind, QVariantList &aArgs, TCallBody aBody)
    {
        return DispatchCore(aObject, aMember, aKind, aArgs, nullptr, aBody);
    }
    /// \brief A property write as DispatchCall runs it (TCallKind::Write), with the value given
    /// as it is; the body gets an empty list.
    void DispatchWrite(const QString &aObject, const QString &aMember, const QVariant &aValue, TCallBody aBody);

private:
    void BuildObjects();
    void ResetDrawingState();
    void UpdateWindowTitle();
    void Schedule(std::function<void()> aRun);
    void RunTyped(const QString &aText);
    void RunTypedLine(const QString &aLine);
    void RunKeyins(const QString &aText);
    void RunVbaTyped(const QString &aArgument);
    void RegisterBuiltInLisp();
    void Cancel();
    QVariant CmdActiveRead();

    int FPlatform = 0;
    TCadHostFace FFace = TCadHostFace::Acad;
    TCadHostProduct FProduct;
    QString FProgram;
    std::shared_ptr<ICadModelDocument> FDrawing;
    QString FDrawingFile;
    qulonglong FOpenedHighest = 0;
    // The highest model-space handle and how many entities were read for it, so that drawing
    // many entities reads each handle once.
    std::weak_ptr<ICadModelEntities> FHandleSpace;
    int FHandleRead = 0;
    qint64 FHandleHighest = 0;
    // Entities found by handle lately, each with the count of the models' changes (handles and
    // list contents) it was found at: while that count stays, the handle names the same entity of
    // the same drawing and is not looked up again (an element's members ask for it call by call).
    struct TFoundEntity {
        QString Handle; // as asked for
        std::weak_ptr<ICadModelEntity> Entity;
        const void *Owner = nullptr; // the model space it was found in
        quint64 Changes = 0;
        bool Used = false;
    };
    mutable std::array<TFoundEntity, 4> FFound;
    mutable size_t FFoundNext = 0;
    void NoteFoundEntity(const QString &aHandle, const std::shared_ptr<ICadModelEntity> &aEntity, const void *aOwner,
                         quint64 aChanges) const;

    // The objects hold this cell, not the host: it is emptied when the host goes.
    std::shared_ptr<TDocumentCadHost *> FSelf;
    std::shared_ptr<IAutomationObject> FApplication;
    std::shared_ptr<IAutomationObject> FDocument;

    bool FRegistered = false;
    QStringList FRegisteredProgIds;
    QStringList FRegisteredDdeServices;
    QString FRegisteredDdeTopic;
    QStringList FDdeServices;
    QStringList FProgIds;
    TOffers FOffers;
    TOffers FRegisteredOffers;
    int FObjectsCreated = 0;
    int FUstnProductCode = 0;
    TWindowHandle FWindow = 0;
    TWindowHandle FAttachedWindow = 0;
    std::function<void()> FOnCommandRan;

    QHash<QString, QVariant> FVariables; // by upper-case name

    // The drawing's state beside the model: extended data by "HANDLE\nAPPID" (upper case),
    // registered application ids, dictionaries of records, selection and highlight.
    QHash<QString, TCadHostXData> FXData;
    QSet<QString> FXDataRemoved; // "HANDLE\nAPPID" whose data read from the file was removed
    QSet<QString> FAppIds;
    QMap<QString, QMap<QString, TCadHostXData>> FDictionaries; // by name as given
    QStringList FPickFirst;
    QStringList FHighlighted;
    int FCmdActive = 0;
    std::vector<std::optional<int>> FCmdActiveScript;
    bool FCmdActiveFails = false;

    QHash<QString, QVariant> FLispVariables; // by upper-case name
    int FItemBase = 0;
    int FXDataStringLimit = 0;
    std::optional<bool> FKeepsXdataLinks;
    int FImportDrops = 0;
    bool FPointObjects = false;

    std::deque<TCadHostInput> FInputQueue;
    TInputSource FInputSource;
    TCadHostView FView;
    std::function<void()> FOnViewChanged;

    QString FCommandMessage;
    QString FPromptMessage;
    TCadHostUstnState FUstnState;

    QHash<QString, TLispCallRecogniser> FLispCalls;     // by upper-case head
    QHash<QString, TLispDefunRecogniser> FLispDefuns;   // by upper-case name
    QHash<QString, TLispFunction> FLispFunctions;       // defined, by upper-case name
    QHash<QString, TVbaMacro> FVbaMacros;               // by lower-case name
    QStringList FVbaProjects;

    TTypedCommands FTypedCommands;

    // Typed input waiting for its end (a line without CR, an open LISP expression) and the
    // state of a command that waits for its next line.
    QString FTypedPending;
    enum class TAwaiting { Nothing, VbaMacroName, LispModeAnswer };
    TAwaiting FAwaiting = TAwaiting::Nothing;

    // The trace, kept compactly: a long run traces calls by the hundred thousand. Their text goes
    // into large UTF-8 blocks, and each line is a record of a few bytes in a stream beside them: a
    // new text (its size; it follows the text before it), or the text of a line written lately
    // again (the same call on element after element), named by how many texts back it was written.
    class TTraceLog
    {
    public:
        /// \brief Adds a line; returns its number.
        qsizetype Append(const QString &aLine);
        /// \brief The line will read with " !failed" after it.
        void MarkFailed(qsizetype aLine);
        qsizetype Size() const { return FCount; }
        QStringList Lines() const;
        void Clear();

    private:
        enum TRecordKind : char { NewText = 0, NewUtf16Text = 1, RepeatedText = 2 };
        void AddRecord(TRecordKind aKind, quint64 aValue);

        std::vector<QByteArray> FBlocks;  // the texts, one after the other
        std::vector<QByteArray> FRecords; // the lines' records, in chunks
        qsizetype FCount = 0;
        quint64 FTexts = 0;               // texts written
        std::vector<qsizetype> FFailed;   // lines marked failed
        // Plain ASCII texts written lately, by a hash of the text.
        struct TRecent {
            size_t Hash = 0;
            quint64 Text = 0;
            quint32 Block = 0;
            quint32 Offset = 0;
            quint32 Size = 0;
            bool Used = false;
        };
        std::array<TRecent, 64> FRecent{};
    };
    TTraceLog FTrace;
    bool FTracePropertyReads = true;
    bool FTraceCalls = true;
    QHash<QString, QSet<int>> FFailures; // by lower-case "object.member": the calls that fail
    // Calls made so far, by lower-case "object.member" (the kind of an object named with a key in
    // brackets). Its entries stay where they are, so that the pairs met lately keep theirs.
    std::unordered_map<QString, int> FCallCounts;
    // The pairs of object and member names met lately, each with its entry of FCallCounts: the
    // names come from the objects' own strings, call after call, and are found by where they are.
    struct TRecentCall {
        QString Object, Member;
        const QString *Key = nullptr; // the key of FCallCounts
        int *Count = nullptr;
        bool GetVariable = false; // the member is GetVariable, which changes nothing
    };
    std::array<TRecentCall, 256> FRecentCalls;
    size_t FRecentCallNext = 0;
    QVariant DispatchCore(const QString &aObject, const QString &aMember, TCallKind aKind, QVariantList &aArgs,
                          const QVariant *aValue, TCallBody aBody);
    bool FVanished = false;
    // Programs that load files, key-in files and macros that send key-ins may run one another;
    // the depth is bounded so that a file that names itself ends.
    int FNesting = 0;

    int FRunDelayMs = 0;
    struct TPendingRun {
        std::unique_ptr<IWaitTimer> Timer;
        std::function<void()> Run;
    };
    std::vector<std::unique_ptr<TPendingRun>> FPending;
    std::vector<std::unique_ptr<TPendingRun>> FFinished; // kept until the next schedule: a timer may not go while it calls back
};
