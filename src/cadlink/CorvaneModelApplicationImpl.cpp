#include "CorvaneModelApplicationImpl.h"

#include "CadLinkEditor.h"
#include "CadLinkStartup.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "Lang.h"

bool GetCadModelApplication(std::shared_ptr<ICadModelApplication> &Application,
                            TCvnCadApplicationPurpose /*Purpose*/)
{
    Application.reset();
    EnsureCadPlatform();
    if (CadPlatform == cadNone)
        return false;
    if (CadPlatform == cadRvxCad) {
        // The editor's application serves every purpose and needs no connection.
        Application = CadLinkEditorApplication();
        CadLinkActive = Application != nullptr;
        return CadLinkActive;
    }
    // The application over a running CAD program arrives with the transfers into the drawing;
    // until then no platform but the editor gives one. A connection opened here is closed again.
    const bool opened = ConnectCad();
    if (opened && CadConnected)
        DisconnectCad();
    return false;
}

bool GetClosedPolygonEntity(const std::shared_ptr<ICadModelApplication> &Application, const QString &Prompt,
                            std::shared_ptr<ICadModelEntity> &Entity)
{
    Entity.reset();
    if (!Application)
        return false;
    for (;;) {
        std::shared_ptr<ICadModelEntity> picked;
        if (!Application->GetEntity(Prompt, picked) || !picked)
            return false;
        const auto vertexList = std::dynamic_pointer_cast<ICadModelVertexListEntity>(picked);
        if (vertexList && vertexList->Get_Closed()) {
            Entity = picked;
            return true;
        }
        Application->Prompt(QString(),
                            TranslateUserMsg(QStringLiteral("msgInvalidElement"), QStringLiteral("Nieprawidłowy element.")) +
                                QLatin1Char(' ') +
                                TranslateUserMsg(QStringLiteral("msgClosedPolylineRequired"),
                                                 QStringLiteral("Wymagana polilinia zamknięta (poligon).")));
    }
}
