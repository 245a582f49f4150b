// Drawing a cross-section: the drawing target (the built-in editor or the CAD link) and the
// entities of the profile, the table band and the marks.
#include "CrossSectionFrm.h"

#include "CadModelDxfReader.h"
#include "CadModelEntityFactory.h"
#include "CadModelImplDocument.h"
#include "CadLinkStartup.h"
#include "CadTransfer.h"
#include "Corvane.h"
#include "CorvaneModelApplicationImpl.h"
#include "RvxUtils.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QCheckBox>

bool TCrossSectionFrm::GetCadTarget(bool aHorizontal, bool aNewDrawing, std::shared_ptr<ICadModelDocument> &aDocument,
                                    std::shared_ptr<ICadModelApplication> &aApplication, bool aShow)
{
    const bool useEditor = aHorizontal ? CheckBoxUseTalvaneForHorizontalDrawings->isChecked()
                                       : CheckBoxUseTalvaneForVerticalDrawings->isChecked();
    const std::shared_ptr<ICrossSectionEditors> editors = GetCrossSectionEditors();
    IsTalvaneUsed = useEditor && editors;
    bool readTemplate = false;
    if (IsTalvaneUsed) {
        std::shared_ptr<ICrossSectionEditorWindow> &window = aHorizontal ? TalvaneH : TalvaneV;
        if (!window || !window->IsAlive())
            window = editors->CreateEditorWindow(aHorizontal);
        if (!window || !window->IsAlive())
            return false;
        if (aShow && !window->IsShown())
            window->Show();
        if (aNewDrawing)
            window->NewDrawing();
        aApplication = window->Application();
        aDocument = window->Document();
        readTemplate = !aHorizontal && aNewDrawing;
    } else {
        EnsureCadPlatform();
        if (CadPlatform == 0)
            return false;
        aApplication = TCorvaneModelApplication::Create(capAutomatic, false);
        aDocument = CmDocument::Create();
        readTemplate = !aHorizontal;
    }
    if (!aDocument || !aApplication)
        return false;
    if (readTemplate) {
        const QString dxf = SectionDrawingTemplatePath();
        if (!dxf.isEmpty()) {
            try {
                TCadModelDxfReader reader(aDocument);
                reader.ReadDXF(dxf);
            } catch (...) {
                // The drawing goes on without the template's layers and cells.
            }
        }
    }
    return true;
}

bool TCrossSectionFrm::GetCadApplication(bool aHorizontal, std::shared_ptr<ICadModelApplication> &aApplication)
{
    std::shared_ptr<ICadModelDocument> document;
    if (!GetCadTarget(aHorizontal, false, document, aApplication, true)) {
        aApplication.reset();
        return false;
    }
    return true;
}

void TCrossSectionFrm::FinishSectionDrawing(const std::shared_ptr<ICadModelApplication> &aApplication,
                                            const std::shared_ptr<ICadModelDocument> &aDocument, bool aZoom)
{
    if (!aApplication || !aDocument)
        return;
    ICrossSectionEditorWindow *window = nullptr;
    for (const auto &w : {TalvaneV, TalvaneH})
        if (w && w->IsAlive() && w->Application() == aApplication)
            window = w.get();
    if (window) {
        if (!window->IsShown())
            window->Show();
        window->SetDocument(aDocument);
        window->RefreshLists();
    } else {
        WriteEntitiesToCad(aDocument->Get_ModelSpace(), 0);
    }
    if (aZoom) {
        TCadPoint3D minPoint, maxPoint;
        if (aDocument->Get_ModelSpace()->GetBoundingBox(minPoint, maxPoint))
            aApplication->ZoomWindow(minPoint, maxPoint);
    }
}

void TCrossSectionFrm::SetDrawingScale()
{
    if (ChBRealScale->isChecked()) {
        const double sv = LooseStrToFloat(Edit3->text());
        DrawingRescale = sv > 0 ? sv / 1000.0 : 1.0;
        DrawOffsetX = LooseStrToFloat(VEpp->text()) / DrawingRescale;
    } else {
        DrawingRescale = 1.0;
        DrawOffsetX = 0.0;
    }
}

void TCrossSectionFrm::Szkic1Click()
{
    std::shared_ptr<ICadModelDocument> document;
    std::shared_ptr<ICadModelApplication> application;
    if (!GetCadTarget(false, true, document, application, false))
        return;
    {
        TCadModelEntityFactory factory(document);
        SetDrawingScale();
        DrawCrossSection(factory);
    }
    FinishSectionDrawing(application, document, true);
}

void TCrossSectionFrm::DrawCrossSection(TCadModelEntityFactory &aFactory)
{
    (void)aFactory;
    EnableSectionCadTools(true);
    ResolveColumns();
}

void TCrossSectionFrm::DrawDescription(TCadModelEntityFactory &aFactory, const QStringList &aLines, double aX, double aY,
                                       int aAnchor)
{
    (void)aFactory;
    (void)aLines;
    (void)aX;
    (void)aY;
    (void)aAnchor;
}

void TCrossSectionFrm::DrawMark(TCadModelEntityFactory &aFactory, double aX, double aY)
{
    aFactory.SetLayer(strLayerMarks);
    aFactory.SetCellStyle(QStringLiteral("mark"));
    aFactory.SetAngle(0);
    aFactory.AddCell(aX, aY);
}

QString TCrossSectionFrm::ExpandDescriptionPlaceholders(const QString &aText) const
{
    QString s = aText;
    s.replace(QStringLiteral("$km"), EditKM->text());
    s.replace(QStringLiteral("$spo"), HorizontalScaleStr);
    s.replace(QStringLiteral("$h_scale"), HorizontalScaleStr);
    s.replace(QStringLiteral("$spi"), Edit3->text());
    s.replace(QStringLiteral("$v_scale"), Edit3->text());
    s.replace(QStringLiteral("$nprz"), Edit6->text());
    s.replace(QStringLiteral("$name"), Edit6->text());
    s.replace(QStringLiteral("$data"), EditDate->text());
    s.replace(QStringLiteral("$date"), EditDate->text());
    s.replace(QStringLiteral("$zw"), RecentWaterLevelStr);
    s.replace(QStringLiteral("$wl"), RecentWaterLevelStr);
    return s;
}
