/*
 * Carries the editor across program borders: one half serves an ICadLinkEditor as an automation
 * object, the other wraps such an object as an ICadLinkEditor again. Calls go out by method name,
 * and points, boxes and texts travel as plain lists of values, so both halves must agree on names,
 * argument counts and the order of fields. Members that have no served method throw EOleError on
 * the calling side. The serving side asks the editor for its application on each call, and the
 * calling side looks the object up on first use and again after the connection is lost.
 */
#include "CadLinkRunningEditor.h"

#include "CadModelImplDocument.h"
#include "DebugLog.h"
#include "RunningObjects.h"

namespace {

// Turns a missing editor or a closed window into an EOleError, so that the served methods can use
// the result without a null check.
std::shared_ptr<ICadModelApplication> RunningEditorApplication(const std::shared_ptr<ICadLinkEditor> &aEditor)
{
    const std::shared_ptr<ICadModelApplication> application = aEditor ? aEditor->EditorApplication() : nullptr;
    if (!application)
        throw EOleError(QStringLiteral("The editor's window is closed"));
    return application;
}

// Reads one number from a list of arguments or of answer fields. An index past the end gives an
// invalid variant, which fails the conversion like a wrong type does. The message counts from 1: a
// bad value at index 0 is reported as argument 1.
double RunningEditorNumber(const QVariantList &aArgs, int aIndex)
{
    bool ok = false;
    const double value = aArgs.value(aIndex).toDouble(&ok);
    if (!ok)
        throw EOleError(QStringLiteral("Type mismatch (argument %1)").arg(aIndex + 1));
    return value;
}

// Has to run before a served method reads its arguments with at(), which must not be given an
// index outside the list.
void RunningEditorArgCount(const QVariantList &aArgs, int aCount)
{
    if (aArgs.size() != aCount)
        throw EOleError(QStringLiteral("Invalid number of parameters"));
}

// ---------------------------------------------------------------------------------------------
// The calling side

[[noreturn]] void RemoteEditorNotMarshalled(const char *aName)
{
    // The throw is unconditional and the function is marked noreturn, which is why overrides that
    // return a value can consist of this call alone.
    throw EOleError(QStringLiteral("Member not found: %1").arg(QString::fromLatin1(aName)));
}

// The application as the calling program sees it: supported members become calls by name on
// FObject, the others throw. There is no document behind it, so code that starts from
// Get_ActiveDocument cannot work with this application.
class TRemoteEditorApplication : public ICadModelApplication
{
public:
    explicit TRemoteEditorApplication(TAutomationRef aObject) : FObject(std::move(aObject)) {}

    // Takes the list by value, so callers can pass a braced list directly.
    QVariant Call(const QString &aName, QVariantList aArgs = {}) { return FObject->Invoke(aName, aArgs); }

    std::shared_ptr<ICadModelDocument> Get_ActiveDocument() override { RemoteEditorNotMarshalled("ActiveDocument"); }
    void Set_ActiveDocument(const std::shared_ptr<ICadModelDocument> &) override
    {
        RemoteEditorNotMarshalled("ActiveDocument");
    }
    void Update() override { RemoteEditorNotMarshalled("Update"); }
    void Quit() override { RemoteEditorNotMarshalled("Quit"); }
    void ZoomExtents() override { RemoteEditorNotMarshalled("ZoomExtents"); }
    void ZoomCenter(const TCadPoint3D &Center, double ZoomFactor) override
    {
        Call(QStringLiteral("ZoomCenter"), {Center.X, Center.Y, Center.Z, ZoomFactor});
    }
    void ZoomWindow(const TCadPoint3D &LowerLeft, const TCadPoint3D &UpperRight) override
    {
        // Only X and Y are sent, and the serving side fills in Z as 0: corners (1, 2, 5) and (3,
        // 4, 5) travel as 1, 2, 3, 4 and arrive as (1, 2, 0) and (3, 4, 0).
        Call(QStringLiteral("ZoomWindow"), {LowerLeft.X, LowerLeft.Y, UpperRight.X, UpperRight.Y});
    }
    bool GetPoint(const QString &Prompt, TCadPoint3D &CadPoint) override
    {
        return GetPoint(Prompt, CadPoint.X, CadPoint.Y, CadPoint.Z);
    }
    bool GetPoint(const QString &Prompt, double &x, double &y, double &z) override
    {
        // The answer is the success flag followed by X, Y and Z. An answer that is no list
        // converts to an empty one and counts as no point, and on false the outputs stay
        // untouched.
        const QVariantList answer = Call(QStringLiteral("GetPoint"), {Prompt}).toList();
        if (answer.size() != 4 || !answer.at(0).toBool())
            return false;
        x = RunningEditorNumber(answer, 1);
        y = RunningEditorNumber(answer, 2);
        z = RunningEditorNumber(answer, 3);
        return true;
    }
    bool GetEntity(const QString &, std::shared_ptr<ICadModelEntity> &, TCadPoint3D &) override
    {
        RemoteEditorNotMarshalled("GetEntity");
    }
    bool GetEntity(const QString &, std::shared_ptr<ICadModelEntity> &, double &, double &, double &) override
    {
        RemoteEditorNotMarshalled("GetEntity");
    }
    bool GetEntity(const QString &, std::shared_ptr<ICadModelEntity> &) override { RemoteEditorNotMarshalled("GetEntity"); }
    // Sends an empty caption, because the served method insists on two arguments.
    void Prompt(const QString &aPrompt) override { Prompt(QString(), aPrompt); }
    void Prompt(const QString &aCommandDesc, const QString &aPrompt) override
    {
        Call(QStringLiteral("Prompt"), {aCommandDesc, aPrompt});
    }
    void SendDataPoint(double x, double y, double z) override { Call(QStringLiteral("SendDataPoint"), {x, y, z}); }
    bool GetRect(const QString &, TCadPoint3D &, TCadPoint3D &) override { RemoteEditorNotMarshalled("GetRect"); }
    bool GetRect(const QString &, double &, double &, double &, double &) override
    {
        RemoteEditorNotMarshalled("GetRect");
    }
    bool GetShape(const QString &, TCadPoint3DArray &) override { RemoteEditorNotMarshalled("GetShape"); }
    // The selected texts, rebuilt as a document of texts with their layers and handles.
    std::shared_ptr<ICadModelDocument> GetSelectedEntitiesDocument() override
    {
        // Each item holds X, Y, Z, layer, handle, text and height, in the order the serving side
        // packs them. For example 10, 20, 0, "Walls", "2F", "Room 1", 2.5 becomes the text "Room
        // 1" at (10, 20, 0) with height 2.5 on layer "Walls".
        const QVariantList texts = Call(QStringLiteral("GetSelectedEntitiesDocument")).toList();
        const std::shared_ptr<CmDocument> document = CmDocument::Create();
        const std::shared_ptr<ICadModelEntities> space = document->Get_ModelSpace();
        for (const QVariant &item : texts) {
            const QVariantList fields = item.toList();
            if (fields.size() != 7)
                throw EOleError(QStringLiteral("Type mismatch (selected text)"));
            const auto text = space->AddText(fields.at(5).toString(),
                                             TCadPoint3D{RunningEditorNumber(fields, 0), RunningEditorNumber(fields, 1),
                                                         RunningEditorNumber(fields, 2)},
                                             RunningEditorNumber(fields, 6));
            text->Set_LayerName(fields.at(3).toString());
            // Replaces the new text's handle with the one from the editor's drawing, so that it
            // can be passed back to SelectEditorEntitiesByHandles or EditorEntityBox.
            text->Set_Handle(fields.at(4).toString());
        }
        return document;
    }
    std::shared_ptr<ICadModelDocument> GetEmptyDocument() override { RemoteEditorNotMarshalled("GetEmptyDocument"); }
    std::shared_ptr<ICadModelEntities> GetEmptyEntities() override { RemoteEditorNotMarshalled("GetEmptyEntities"); }

private:
    TAutomationRef FObject;
};

// The editor of another program, found under FProgId. Operations go through Remote, which connects
// when needed and throws when nothing is published, whereas EditorApplication answers null in that
// case.
class TRemoteCadLinkEditor : public ICadLinkEditor
{
public:
    explicit TRemoteCadLinkEditor(QString aProgId) : FProgId(std::move(aProgId)) {}

    std::shared_ptr<ICadModelApplication> EditorApplication() override
    {
        // A lost connection drops the wrapper too, since it holds its own reference to the old
        // object. The lookup below then runs in the same call, so a restarted program is found at
        // once.
        if (FObject && !RunningObjectConnected(FObject)) {
            FObject.reset();
            FApplication.reset();
        }
        if (!FObject) {
            try {
                // A failed lookup leaves FObject empty, so the next call tries again. While the
                // connection lasts, the same wrapper is returned each time.
                FObject = GetActiveOleObject(FProgId);
            } catch (const EOleError &) {
                return nullptr; // no program publishes the editor
            }
            FApplication = std::make_shared<TRemoteEditorApplication>(FObject);
        }
        return FApplication;
    }
    // Windows of another program are raised by the window manager, not by us.
    void RaiseEditorWindow() override {}
    QString EditorDrawingFileName() override { RemoteEditorNotMarshalled("EditorDrawingFileName"); }
    void ShowEditorPrompt(const QString &aCaption, const QString &aText) override
    {
        Remote().Prompt(aCaption, aText);
    }
    void ImportEntities(const std::shared_ptr<ICadModelEntities> &, bool, qint64) override
    {
        RemoteEditorNotMarshalled("ImportEntities");
    }
    bool SetEditorUndoMark() override { RemoteEditorNotMarshalled("SetEditorUndoMark"); }
    bool EditorUndoBack() override { RemoteEditorNotMarshalled("EditorUndoBack"); }
    QStringList EditorLayerNames() override { RemoteEditorNotMarshalled("EditorLayerNames"); }
    int SelectEditorEntitiesByHandles(const QStringList &aHandles) override
    {
        // The whole handle list is one argument, not one argument per handle; the serving side
        // accepts exactly one.
        return Remote().Call(QStringLiteral("SelectByHandles"), {aHandles}).toInt();
    }
    void ClearEditorSelection() override { Remote().Call(QStringLiteral("ClearSelection")); }
    bool EditorView(double &, double &, double &, double &) override { RemoteEditorNotMarshalled("EditorView"); }
    // Replaces the inherited way through the active document, which would throw here. An empty
    // list means that the drawing has no such entity and leaves the outputs untouched; otherwise
    // six numbers give the minimum corner, then the maximum.
    bool EditorEntityBox(const QString &aHandle, TCadPoint3D &aMin, TCadPoint3D &aMax) override
    {
        const QVariantList box = Remote().Call(QStringLiteral("HandleToObject"), {aHandle}).toList();
        if (box.isEmpty())
            return false;
        if (box.size() != 6)
            throw EOleError(QStringLiteral("Type mismatch (box)"));
        aMin = TCadPoint3D{RunningEditorNumber(box, 0), RunningEditorNumber(box, 1), RunningEditorNumber(box, 2)};
        aMax = TCadPoint3D{RunningEditorNumber(box, 3), RunningEditorNumber(box, 4), RunningEditorNumber(box, 5)};
        return true;
    }

private:
    TRemoteEditorApplication &Remote()
    {
        // Called for its effect of refreshing FApplication. The member is then used instead of the
        // result, because Call exists only on the concrete class.
        EditorApplication();
        if (!FApplication)
            throw EOleError(QStringLiteral("Operation unavailable (%1)").arg(FProgId));
        return *FApplication;
    }

    QString FProgId;
    // Set and cleared together with FApplication; EditorApplication relies on both being present
    // or both absent.
    TAutomationRef FObject;
    std::shared_ptr<TRemoteEditorApplication> FApplication;
};

} // namespace

// These names must match the ones registered in CreateRunningEditorObject and the ones the calling
// side invokes; a new method has to be added in all three places.
QStringList RunningEditorMethods()
{
    return {QStringLiteral("GetPoint"),       QStringLiteral("SendDataPoint"),  QStringLiteral("ZoomCenter"),
            QStringLiteral("ZoomWindow"),     QStringLiteral("Prompt"),         QStringLiteral("HandleToObject"),
            QStringLiteral("SelectByHandles"), QStringLiteral("ClearSelection"),
            QStringLiteral("GetSelectedEntitiesDocument")};
}

// Each handler captures its own shared pointer, so the editor lives at least as long as the
// object. The application is not captured but fetched per call, so that a window closed in the
// meantime gives an error instead of a stale object.
TAutomationRef CreateRunningEditorObject(std::shared_ptr<ICadLinkEditor> aEditor)
{
    auto object = std::make_shared<TAutomationObject>();
    object->Method(QStringLiteral("GetPoint"), [aEditor](QVariantList &aArgs) -> QVariant {
        RunningEditorArgCount(aArgs, 1);
        double x = 0, y = 0, z = 0;
        const bool ok = RunningEditorApplication(aEditor)->GetPoint(aArgs.at(0).toString(), x, y, z);
        // The coordinates are sent even when the pick failed, which keeps the answer at four
        // fields; the caller checks the flag first.
        return QVariantList{ok, x, y, z};
    });
    object->Method(QStringLiteral("SendDataPoint"), [aEditor](QVariantList &aArgs) -> QVariant {
        RunningEditorArgCount(aArgs, 3);
        RunningEditorApplication(aEditor)->SendDataPoint(RunningEditorNumber(aArgs, 0), RunningEditorNumber(aArgs, 1),
                                                         RunningEditorNumber(aArgs, 2));
        return QVariant();
    });
    object->Method(QStringLiteral("ZoomCenter"), [aEditor](QVariantList &aArgs) -> QVariant {
        RunningEditorArgCount(aArgs, 4);
        RunningEditorApplication(aEditor)->ZoomCenter(
            TCadPoint3D{RunningEditorNumber(aArgs, 0), RunningEditorNumber(aArgs, 1), RunningEditorNumber(aArgs, 2)},
            RunningEditorNumber(aArgs, 3));
        return QVariant();
    });
    object->Method(QStringLiteral("ZoomWindow"), [aEditor](QVariantList &aArgs) -> QVariant {
        RunningEditorArgCount(aArgs, 4);
        RunningEditorApplication(aEditor)->ZoomWindow(
            TCadPoint3D{RunningEditorNumber(aArgs, 0), RunningEditorNumber(aArgs, 1), 0},
            TCadPoint3D{RunningEditorNumber(aArgs, 2), RunningEditorNumber(aArgs, 3), 0});
        return QVariant();
    });
    object->Method(QStringLiteral("Prompt"), [aEditor](QVariantList &aArgs) -> QVariant {
        RunningEditorArgCount(aArgs, 2);
        RunningEditorApplication(aEditor)->Prompt(aArgs.at(0).toString(), aArgs.at(1).toString());
        return QVariant();
    });
    object->Method(QStringLiteral("HandleToObject"), [aEditor](QVariantList &aArgs) -> QVariant {
        RunningEditorArgCount(aArgs, 1);
        // The result is dropped on purpose: the call throws for a null editor or a closed window,
        // which would otherwise be a null access or look like an unknown handle.
        RunningEditorApplication(aEditor);
        TCadPoint3D minPoint, maxPoint;
        // Despite the method's name the answer is the entity's box, or an empty list when there is
        // none, as entities themselves do not travel.
        if (!aEditor->EditorEntityBox(aArgs.at(0).toString(), minPoint, maxPoint))
            return QVariantList();
        return QVariantList{minPoint.X, minPoint.Y, minPoint.Z, maxPoint.X, maxPoint.Y, maxPoint.Z};
    });
    object->Method(QStringLiteral("SelectByHandles"), [aEditor](QVariantList &aArgs) -> QVariant {
        RunningEditorArgCount(aArgs, 1);
        RunningEditorApplication(aEditor);
        return aEditor->SelectEditorEntitiesByHandles(aArgs.at(0).toStringList());
    });
    object->Method(QStringLiteral("ClearSelection"), [aEditor](QVariantList &aArgs) -> QVariant {
        RunningEditorArgCount(aArgs, 0);
        RunningEditorApplication(aEditor);
        aEditor->ClearEditorSelection();
        return QVariant();
    });
    object->Method(QStringLiteral("GetSelectedEntitiesDocument"), [aEditor](QVariantList &aArgs) -> QVariant {
        RunningEditorArgCount(aArgs, 0);
        const std::shared_ptr<ICadModelDocument> document = RunningEditorApplication(aEditor)->GetSelectedEntitiesDocument();
        const std::shared_ptr<ICadModelEntities> space = document ? document->Get_ModelSpace() : nullptr;
        QVariantList texts;
        // Without a document or model space the loop does not start and the answer is an empty
        // list.
        for (int i = 0; space && i < space->Get_Count(); ++i) {
            const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(space->Item(i));
            // Selected entities other than texts are left out, so the answer can be shorter than
            // the selection.
            if (!text)
                continue;
            const TCadPoint3D origin = text->Get_InsertionPoint();
            // The explicit QVariant keeps each text as one nested item. Appending the bare list
            // would add its fields one by one, so two texts would give 14 items instead of 2 items
            // of 7 fields.
            texts.append(QVariant(QVariantList{origin.X, origin.Y, origin.Z, text->Get_LayerName(), text->Get_Handle(),
                                               text->Get_TextString(), text->Get_Height()}));
        }
        return texts;
    });
    return object;
}

// The caller owns the returned server. Null means that listening failed, which is logged but not
// thrown, so the caller has to check the result.
std::unique_ptr<TRunningObjectServer> PublishRunningEditor(std::shared_ptr<ICadLinkEditor> aEditor,
                                                           const QString &aProgId)
{
    auto server = std::make_unique<TRunningObjectServer>(aProgId, CreateRunningEditorObject(std::move(aEditor)),
                                                         RunningEditorMethods());
    if (!server->Listen()) {
        DebugLog(QStringLiteral("The editor is not published as %1").arg(aProgId));
        return nullptr;
    }
    return server;
}

// Does not connect yet, so it succeeds even when no program publishes aProgId; the lookup happens
// on first use.
std::shared_ptr<ICadLinkEditor> CreateRemoteCadLinkEditor(const QString &aProgId)
{
    return std::make_shared<TRemoteCadLinkEditor>(aProgId);
}
