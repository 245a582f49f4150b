// The built-in editor of one program as the drawing target of another program of the same user.
//
// Carthis publishes its editor as a running object (RunningObjects.h) under
// RunningEditorProgId; Brenlow registers a RemoteCadLinkEditor as its link's editor (platform
// 50), which reaches that object through GetActiveOleObject. Exactly the calls Brenlow's link
// makes on the editor cross the process boundary: a point pick, a data point, a centred zoom, a
// window zoom, a prompt, the box of an entity found by handle, selecting entities by handle
// (their highlight in the editor), emptying the selection and the selected texts. Every other
// call of the remote application raises EOleError.
#pragma once

#include "AutomationRuntime.h"
#include "CadLinkEditor.h"

#include <QString>
#include <QStringList>

#include <memory>

class TRunningObjectServer;

/// \brief The ProgID of the published editor.
inline const QString RunningEditorProgId = QStringLiteral("Carthis.Editor");

/// \brief The methods the published editor answers, in the order above.
QStringList RunningEditorMethods();

/// \brief The automation object that answers RunningEditorMethods over aEditor's application.
TAutomationRef CreateRunningEditorObject(std::shared_ptr<ICadLinkEditor> aEditor);

/// \brief Publishes aEditor under aProgId; null (logged) when the channel cannot listen.
std::unique_ptr<TRunningObjectServer> PublishRunningEditor(std::shared_ptr<ICadLinkEditor> aEditor,
                                                           const QString &aProgId = RunningEditorProgId);

/// \brief The editor another program published under aProgId, for SetCadLinkEditor. Its
/// application is absent while no such program runs (the link then says the editor is not
/// running); a program that ends is noticed at the next call.
std::shared_ptr<ICadLinkEditor> CreateRemoteCadLinkEditor(const QString &aProgId = RunningEditorProgId);
