// The main window's cross-section wizard: the CAD selection and the drawing's layers handed to
// the wizard, which makes the sections in a hidden section window.
#include "CarthisMain.h"

#include "CadEntityProperties.h"
#include "CadLinkServices.h"
#include "CrossSectionMultiple.h"
#include "CrossSectionsCreatorView.h"

#include <QRegularExpression>

void TCarthisFrm::MenuItemCrossSectionWizardClick(QObject *)
{
    // The section window is the wizard's host unless one was registered before (tests record).
    if (!GetCrossSectionWizardHost())
        RegisterCrossSectionWizardHost();
    std::shared_ptr<ICadModelApplication> app;
    CadLinkServices().GetCadModelApplication(app, capAutomatic);
    const std::shared_ptr<ICadModelDocument> document = app ? app->Get_ActiveDocument() : nullptr;
    std::shared_ptr<ICadModelEntitiesCollection> selection;
    std::shared_ptr<ICadModelEntities> space;
    if (document)
    {
        selection = document->Get_ActiveSelectionSet();
        space = document->Get_ModelSpace();
    }
    QString names;
    GetCadLayerNames(false, names);
    RunCrossSectionWizard(fGeoTables.get(), selection, space,
                          names.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts));
}
