// The recording CAD program of the state tests with the members the drawing commands call: the
// AutoCAD face's model space (lines, polylines, multilines, points, ellipses and what the new
// entities take), IntelliCAD's points objects, MicroStation V8's element creation, and the
// scripted TurboCAD, DesignCAD and CorelDRAW objects. Every call is one trace line.
#pragma once

#include "CadStateTestSupport.h"

namespace caddrawtest {

using namespace cadstatetest;

enum class TDrawColumn {
    Ustn7,     ///< 1, key-ins and macros over MbeSendCommand
    Ustn,      ///< 2 over automation
    UstnDde,   ///< 2 without automation
    Acad,      ///< 12 over automation
    AcadDde,   ///< 12 without automation
    AcadR14,   ///< 11
    Icad,      ///< 21 over automation, arrays of numbers
    IcadPoints,///< 21 over automation with the Library's points objects
    TurboCad,  ///< 31
    DesignCad, ///< 41
    Corel,     ///< 60
    Editor     ///< 50
};

/// \brief Trace lines as one text, so that a failed comparison shows them line by line.
inline std::string TraceText(const QStringList &aLines)
{
    return aLines.join(QLatin1Char('\n')).toStdString();
}

inline const char *DrawColumnName(TDrawColumn aColumn)
{
    static const char *const names[] = {"Ustn7",     "Ustn",     "UstnDde",   "Acad",  "AcadDde", "AcadR14",
                                        "Icad",      "IcadPoints", "TurboCad", "DesignCad", "Corel", "Editor"};
    return names[int(aColumn)];
}

/// \brief A link on a column's platform, the recording program answering the drawing members.
class CadDrawTest : public CadStateTest
{
protected:
    void TearDown() override
    {
        CorelWindow.reset();
        CadStateTest::TearDown();
    }

    void UseDrawColumn(TDrawColumn aColumn)
    {
        CorelWindow.reset();
        Created = 0;
        switch (aColumn) {
        case TDrawColumn::Ustn7:
            UseColumn(TStateColumn::Ustn7);
            break;
        case TDrawColumn::Ustn:
            UseColumn(TStateColumn::Ustn);
            break;
        case TDrawColumn::UstnDde:
            UseColumn(TStateColumn::UstnDde);
            break;
        case TDrawColumn::Acad:
            UseColumn(TStateColumn::Acad);
            break;
        case TDrawColumn::AcadDde:
            UseColumn(TStateColumn::AcadDde);
            break;
        case TDrawColumn::AcadR14:
            UseColumn(TStateColumn::AcadR14);
            break;
        case TDrawColumn::Icad:
        case TDrawColumn::IcadPoints:
            UseColumn(TStateColumn::Icad);
            CadIcadPointObjects = aColumn == TDrawColumn::IcadPoints;
            break;
        case TDrawColumn::TurboCad:
            UseColumn(TStateColumn::TurboCad);
            RegisterActiveObject(QStringLiteral("TurboCAD.Application"), Cad->App);
            break;
        case TDrawColumn::DesignCad:
            UseColumn(TStateColumn::DesignCad);
            break;
        case TDrawColumn::Corel:
            UseColumn(TStateColumn::TurboCad);
            CadPlatform = cadCorelDraw;
            CorelWindow = std::make_unique<QWindow>();
            CorelWindow->setTitle(QStringLiteral("CorelDRAW X5 - rysunek"));
            CorelWindow->resize(200, 100);
            CorelWindow->show();
            RegisterActiveObject(QStringLiteral("CorelDRAW.Application.15"), Cad->App);
            break;
        case TDrawColumn::Editor:
            UseColumn(TStateColumn::Editor);
            break;
        }
        AddDrawMembers();
    }

    /// \brief A traced method that answers Empty.
    void Traced(const std::shared_ptr<TAutomationObject> &aObject, const QString &aName, const char *aMember)
    {
        TStateRecordingCad *cad = Cad.get();
        aObject->Method(QLatin1String(aMember), [cad, aName, aMember](QVariantList &aArgs) {
            cad->Call(aName, aMember, aArgs);
            return QVariant();
        });
    }

    /// \brief A traced property write.
    void TracedSetter(const std::shared_ptr<TAutomationObject> &aObject, const QString &aName, const char *aProperty)
    {
        TStateRecordingCad *cad = Cad.get();
        const QByteArray member = QByteArray(aProperty) + '=';
        aObject->Setter(QLatin1String(aProperty), [cad, aName, member](const QVariant &aNew) {
            cad->Call(aName, member.constData(), {aNew});
        });
    }

    /// \brief A new entity named after its kind and number ("Line1"), with a handle, Update and the
    /// members the routines call on new entities.
    std::shared_ptr<TAutomationObject> NewEntity(const QString &aKind)
    {
        ++Created;
        const QString name = aKind + QString::number(Created);
        auto entity = std::make_shared<TAutomationObject>();
        entity->Value(QStringLiteral("Name"), name);
        entity->Value(QStringLiteral("Handle"), QStringLiteral("A%1").arg(Created));
        entity->Value(QStringLiteral("ID"), 100 + Created);
        for (const char *member : {"Update", "SetBulge", "AddVertex", "Redraw"})
            Traced(entity, name, member);
        for (const char *property : {"closed", "StartAngle", "EndAngle", "MLineScale", "Justification"})
            TracedSetter(entity, name, property);
        return entity;
    }

    /// \brief A traced method creating an entity of that kind.
    void Creates(const std::shared_ptr<TAutomationObject> &aObject, const QString &aName, const char *aMember,
                 const QString &aKind)
    {
        TStateRecordingCad *cad = Cad.get();
        aObject->Method(QLatin1String(aMember), [this, cad, aName, aMember, aKind](QVariantList &aArgs) {
            cad->Call(aName, aMember, aArgs);
            return OleVariant(NewEntity(aKind));
        });
    }

    void AddDrawMembers()
    {
        TStateRecordingCad *cad = Cad.get();
        // The AutoCAD face.
        Creates(Cad->ModelSpace, QStringLiteral("ModelSpace"), "AddLine", QStringLiteral("Line"));
        Creates(Cad->ModelSpace, QStringLiteral("ModelSpace"), "AddPolyLine", QStringLiteral("Polyline"));
        Creates(Cad->ModelSpace, QStringLiteral("ModelSpace"), "AddMLine", QStringLiteral("MLine"));
        Creates(Cad->ModelSpace, QStringLiteral("ModelSpace"), "AddPoint", QStringLiteral("Point"));
        Creates(Cad->ModelSpace, QStringLiteral("ModelSpace"), "AddPointEntity", QStringLiteral("Point"));
        Creates(Cad->ModelSpace, QStringLiteral("ModelSpace"), "AddEllipse", QStringLiteral("Ellipse"));
        Traced(Cad->Document, QStringLiteral("Document"), "SetVariable");
        Cad->Library->Method(QStringLiteral("CreatePoints"), [this, cad](QVariantList &aArgs) {
            cad->Call(QStringLiteral("Library"), "CreatePoints", aArgs);
            return OleVariant(NewPoints());
        });

        // The MicroStation face.
        Creates(Cad->App, QStringLiteral("Application"), "CreateLineElement2", QStringLiteral("LineElement"));
        Creates(Cad->App, QStringLiteral("Application"), "CreateArcElement2", QStringLiteral("ArcElement"));
        Cad->App->Method(QStringLiteral("Matrix3dFromAxisAndRotationAngle"), [cad](QVariantList &aArgs) {
            cad->Call(QStringLiteral("Application"), "Matrix3dFromAxisAndRotationAngle", aArgs);
            return QVariant(QStringLiteral("Matrix"));
        });
        Cad->App->Method(QStringLiteral("DLongToString"), [](QVariantList &aArgs) { return aArgs.value(0).toString(); });
        Traced(Cad->Model, QStringLiteral("Model"), "AddElement");

        // TurboCAD: the drawing's graphics.
        auto graphics = std::make_shared<TAutomationObject>();
        for (const char *member : {"AddLineSingle", "AddDot", "AddLineRectangle", "AddEllipseRotatedEllipse"})
            Traced(graphics, QStringLiteral("Graphics"), member);
        graphics->Method(QStringLiteral("AddLineMultiple"), [this, cad](QVariantList &aArgs) {
            cad->Call(QStringLiteral("Graphics"), "AddLineMultiple", aArgs);
            auto polyline = NewEntity(QStringLiteral("Graphic"));
            auto vertices = std::make_shared<TAutomationObject>();
            Traced(vertices, QStringLiteral("Vertices"), "Add");
            polyline->Value(QStringLiteral("Vertices"), OleVariant(vertices));
            return OleVariant(polyline);
        });
        auto drawing = std::make_shared<TAutomationObject>();
        drawing->Value(QStringLiteral("Graphics"), OleVariant(graphics));
        drawing->Value(QStringLiteral("ActiveView"), OleVariant(std::make_shared<TAutomationObject>()));
        Cad->App->Value(QStringLiteral("ActiveDrawing"), OleVariant(drawing));

        // DesignCAD: silent mode, commands and their points.
        TracedSetter(Cad->Document, QStringLiteral("Document"), "SilentMode");
        for (const char *command : {"Line", "PointMark"}) {
            auto object = std::make_shared<TAutomationObject>();
            Traced(object, QLatin1String(command), "Draw");
            Cad->Document->Value(QLatin1String(command), OleVariant(object));
        }
        auto points = std::make_shared<TAutomationObject>();
        Traced(points, QStringLiteral("CmdPoints"), "SetCommandPoint");
        Cad->Document->Value(QStringLiteral("CmdPoints"), OleVariant(points));

        // CorelDRAW: the active layer and shape.
        auto layer = std::make_shared<TAutomationObject>();
        Traced(layer, QStringLiteral("ActiveLayer"), "CreateLineSegment");
        auto shape = std::make_shared<TAutomationObject>();
        TracedSetter(shape, QStringLiteral("ActiveShape"), "Selected");
        Cad->Document->Value(QStringLiteral("ActiveLayer"), OleVariant(layer));
        Cad->Document->Value(QStringLiteral("ActiveShape"), OleVariant(shape));
    }

    /// \brief IntelliCAD's points object: Add appends a point, Item(i) counts from ItemBase (an
    /// index outside raises), a point's x, y and z writes are traced.
    std::shared_ptr<TAutomationObject> NewPoints()
    {
        TStateRecordingCad *cad = Cad.get();
        auto points = std::make_shared<TAutomationObject>();
        points->Value(QStringLiteral("Name"), QStringLiteral("Points"));
        auto count = std::make_shared<int>(0);
        points->Method(QStringLiteral("Add"), [cad, count](QVariantList &aArgs) {
            cad->Call(QStringLiteral("Points"), "Add", aArgs);
            ++*count;
            return QVariant();
        });
        points->Method(QStringLiteral("Item"), [this, cad, count](QVariantList &aArgs) {
            const int index = aArgs.value(0).toInt() - PointsItemBase;
            cad->Call(QStringLiteral("Points"), "Item", aArgs, index < 0 || index >= *count);
            auto point = std::make_shared<TAutomationObject>();
            for (const char *axis : {"x", "y", "z"})
                TracedSetter(point, QStringLiteral("Point"), axis);
            return OleVariant(point);
        });
        return points;
    }

    /// The index IntelliCAD's points objects count from.
    int PointsItemBase = 0;
    int Created = 0;
    std::unique_ptr<QWindow> CorelWindow;
};

} // namespace caddrawtest
