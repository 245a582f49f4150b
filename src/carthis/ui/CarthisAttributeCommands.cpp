// The main window's attribute commands (one entity's attributes, the layer tables, the object
// search) and the windows the analysis commands end in: attribute tables, the queries window,
// the layer chooser and the text report.
#include "CarthisMain.h"

#include "AtrybutyF.h"
#include "CadTableView.h"
#include "CarthisAnalysisCommands.h"
#include "CorvaneModelApplicationImpl.h"
#include "EntityQueriesView.h"
#include "FindObjects.h"
#include "FindObjectsForm.h"
#include "KvoGeoportalUtils.h"
#include "Lang.h"
#include "TxtReport.h"
#include "VelmoraApplication.h"

#include <QAction>

namespace {

// Drops the mnemonic marks from the menu text, so "&Parcels" gives "Parcels". A null sender, or
// one that is not a QAction, gives an empty string.
QString CommandCaption(QObject *aSender)
{
    const auto *action = qobject_cast<QAction *>(aSender);
    return action ? action->text().remove(QLatin1Char('&')) : QString();
}

} // namespace

// Ties menu actions to their handlers by looking up each name in fItems, and enables an action
// only once it has a handler.
void TCarthisFrm::BindAttributeTableItems()
{
    // The object search offers the attribute names met in this run.
    StartAttributeNameCollection();
    // The handlers share one signature, so a new command needs only a row here with its name in
    // fItems and a method taking the sender.
    const std::pair<const char *, void (TCarthisFrm::*)(QObject *)> items[] = {
        {"MenuItemObjectAttributes", &TCarthisFrm::MenuItemObjectAttributesClick},
        {"MenuItemObjectAttributeTables", &TCarthisFrm::MenuItemObjectAttributeTablesClick},
        {"MenuItemFindByAttributes", &TCarthisFrm::MenuItemFindByAttributesClick},
        {"MenuItemParcelsInBuffer", &TCarthisFrm::MenuItemParcelsInBufferClick},
        {"MenuItemListObjectsOnTheParcel", &TCarthisFrm::MenuItemListObjectsOnTheParcelClick},
        {"MenuItemListParcelsObjectsLocated", &TCarthisFrm::MenuItemListParcelsObjectsLocatedClick},
        {"MenuItemListNetworksOwners", &TCarthisFrm::MenuItemListNetworksOwnersClick},
        {"MenuItemSelectionNetworksWithoutOwners", &TCarthisFrm::MenuItemSelectionNetworksWithoutOwnersClick},
        {"MenuItemListNetworkSections", &TCarthisFrm::MenuItemListNetworkSectionsClick},
        {"MenuItemGMLParcelInfo", &TCarthisFrm::MenuItemGMLParcelInfoClick},
        {"MenuItemGMLListOfParcels", &TCarthisFrm::MenuItemGMLListOfParcelsClick},
    };
    for (const auto &[name, handler] : items) {
        // A name without an action is skipped, and an action already in fHandlers keeps its
        // earlier handler. A second pass therefore connects nothing twice, and one click never
        // runs a command of this table twice.
        QAction *item = fItems[QLatin1String(name)];
        if (!item || fHandlers.count(item))
            continue;
        fHandlers[item] = handler;
        item->setEnabled(true);
        // The member pointer is copied into the lambda because the loop's binding ends with each
        // pass. The action goes along as the sender, which is where CommandCaption reads the
        // caption from. With this as the context object, the connection ends with the form.
        connect(item, &QAction::triggered, this, [this, item, handler = handler] { (this->*handler)(item); });
    }
}

// Gathers what an analysis command needs: the CAD application, the language and the callbacks that
// open its windows. The handlers build it anew for each run, so a change of application or
// language is picked up by the next command.
TAnalysisContext TCarthisFrm::AnalysisContext()
{
    TAnalysisContext ctx;
    GetCadModelApplication(ctx.App, capAutomatic);
    ctx.Language = LanguageName();
    ctx.Views.ShowTable = [](const std::shared_ptr<ICadModelEntities> &aEntities, const QString &aTitle) {
        TfrmCadTableView::ShowCadTableViewForEntities(aEntities, aTitle, true);
    };
    // aLayer goes in as the chooser's starting value and comes back as the choice. An empty answer
    // overwrites it too and returns false, so a caller must test the result before using the
    // layer.
    ctx.Views.SelectLayer = [](const std::shared_ptr<ICadModelEntities> &, const QString &aTitle, QString &aLayer) {
        aLayer = TfrmEntityQueriesView::ShowCadTableViewLayersSelector(aTitle, aLayer);
        return !aLayer.isEmpty();
    };
    // The view lives on the stack and exec holds the call until it is closed, so the queries must
    // be set before that and the command resumes only afterwards.
    ctx.Views.ShowQueries = [](const QString &aTitle, const QStringList &aQueries, const TEntitiesQueryProc &aQuery,
                               const std::shared_ptr<ICadModelEntities> &aSource) {
        TfrmEntityQueriesView view;
        view.SetQueries(aTitle, aQueries, aSource, aQuery);
        view.exec();
    };
    // This is the only callback that uses the form, so the context must not be used after the form
    // is gone. When TextReport is set it receives the text and no report window opens.
    ctx.Views.ShowReport = [this](const QString &aText) {
        if (TextReport)
            TextReport(aText);
        else
            ShowTextReport(aText, true);
    };
    // The parcels of the picked area, downloaded in the program's wait window.
    ctx.Views.DownloadParcels = [](const std::shared_ptr<ICadModelEntity> &aArea) {
        EnsureParcelProgressWindow();
        return TKvoGeoportal::DownloadParcelsInArea(aArea);
    };
    return ctx;
}

void TCarthisFrm::MenuItemObjectAttributesClick(QObject *)
{
    TAtrybutyFrm::EntityInfo();
}

void TCarthisFrm::MenuItemObjectAttributeTablesClick(QObject *)
{
    std::shared_ptr<ICadModelApplication> app;
    // The call must succeed and also yield an application before its active document is asked for;
    // otherwise the command ends without opening a table.
    if (GetCadModelApplication(app, capAutomatic) && app)
        TfrmEntityQueriesView::ShowObjectAttributeTables(app->Get_ActiveDocument(), 16);
}

void TCarthisFrm::MenuItemFindByAttributesClick(QObject *)
{
    RunFindObjects();
}

void TCarthisFrm::MenuItemParcelsInBufferClick(QObject *Sender)
{
    ParcelsInPickedPolygon(AnalysisContext(), CommandCaption(Sender));
}

void TCarthisFrm::MenuItemListObjectsOnTheParcelClick(QObject *)
{
    // The context is a temporary that lives until this call returns, so anything needed later has
    // to be copied from it.
    ObjectsInPickedPolygon(AnalysisContext());
}

void TCarthisFrm::MenuItemListParcelsObjectsLocatedClick(QObject *Sender)
{
    ParcelsUnderPickedObject(AnalysisContext(), CommandCaption(Sender));
}

void TCarthisFrm::MenuItemListNetworksOwnersClick(QObject *)
{
    ListNetworkOwners(AnalysisContext());
}

void TCarthisFrm::MenuItemSelectionNetworksWithoutOwnersClick(QObject *)
{
    ListNetworksWithoutOwners(AnalysisContext());
}

void TCarthisFrm::MenuItemListNetworkSectionsClick(QObject *)
{
    ListNetworkSections(AnalysisContext());
}

void TCarthisFrm::MenuItemGMLParcelInfoClick(QObject *)
{
    ShowParcelInfo(AnalysisContext(), nullptr);
}

void TCarthisFrm::MenuItemGMLListOfParcelsClick(QObject *Sender)
{
    // The caption depends on the sender being the menu action; calling the handler with null
    // passes an empty caption.
    ListParcelsAndSubjects(AnalysisContext(), CommandCaption(Sender));
}
