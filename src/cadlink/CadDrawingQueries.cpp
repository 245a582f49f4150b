#include "CadDrawingQueries.h"

#include "CadLinkEditor.h"
#include "CadLinkStartup.h"
#include "Corvane.h"

namespace {

// The extents of the editor's drawing: MinY, MinX, MaxY, MaxX; false for an empty drawing.
bool CadDrawingEditorExtents(double &aMinY, double &aMinX, double &aMaxY, double &aMaxX)
{
    const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
    if (!application)
        return false;
    const std::shared_ptr<ICadModelDocument> document = application->Get_ActiveDocument();
    const std::shared_ptr<ICadModelEntities> modelSpace = document ? document->Get_ModelSpace() : nullptr;
    TCadPoint3D low{}, high{};
    if (!modelSpace || !modelSpace->GetBoundingBox(low, high))
        return false;
    aMinY = low.Y;
    aMinX = low.X;
    aMaxY = high.Y;
    aMaxX = high.X;
    return true;
}

} // namespace

QString GetCadDrawingFileName()
{
    EnsureCadPlatform();
    QString fileName;
    if (CadPlatform == cadRvxCad) {
        if (const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor()) {
            try {
                fileName = editor->EditorDrawingFileName();
            } catch (...) {
                fileName.clear();
            }
        }
        return fileName;
    }
    if (CadPlatform != cadUstn && CadPlatform != cadAcad && CadPlatform != cadIcad)
        return fileName;
    const bool opened = ConnectCad();
    if (CadUseOle) {
        try {
            if (CadPlatform == cadUstn)
                fileName = OleGet(OleGet(CadApplication, QStringLiteral("ActiveDesignFile")), QStringLiteral("FullName"))
                               .toString();
            else
                fileName = OleGet(CadDocument, QStringLiteral("FullName")).toString();
        } catch (...) {
            fileName.clear();
        }
    }
    if (opened)
        DisconnectCad();
    return fileName;
}

bool IsCadDrawing3D()
{
    const bool opened = ConnectCad();
    bool result = true;
    if (CadPlatform == cadUstn && CadUseOle) {
        try {
            result = OleGet(OleGet(CadApplication, QStringLiteral("ActiveModelReference")), QStringLiteral("Is3D"))
                         .toBool();
        } catch (...) {
            result = true;
        }
    }
    if (opened)
        DisconnectCad();
    return result;
}

bool GetDrawingSamplePoint(double &Northing, double &Easting)
{
    EnsureCadPlatform();
    if (CadPlatform == cadNone)
        return false;
    const bool opened = ConnectCad();
    Northing = 0;
    Easting = 0;
    double minY = 0, minX = 0, maxY = 0, maxX = 0;
    // The automation roads of the CAD programs come with the drawing's extents over the link.
    if (CadPlatform == cadRvxCad && CadDrawingEditorExtents(minY, minX, maxY, maxX)) {
        if (maxY == 0 && maxX == 0) {
            Northing = minY;
            Easting = minX;
        } else {
            Northing = (minY + maxY) / 2;
            Easting = (minX + maxX) / 2;
        }
    }
    if (opened)
        DisconnectCad();
    return Northing != 0 || Easting != 0;
}
