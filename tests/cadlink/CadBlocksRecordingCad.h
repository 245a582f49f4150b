// The recording CAD program of the block, cell and group tests: the command-state recorder
// (CadStateTestSupport.h) with the members these routines use on each face. Blocks the drawing
// defines, block references and cells are traced objects named by what they stand for; the model
// space grows with every reference inserted, by automation or by a typed insert of a defined block.
#pragma once

#include "CadStateTestSupport.h"

#include "CadActiveProps.h"
#include "CadBlocks.h"
#include "CadCreatedEntities.h"
#include "CadDrawLines.h"

#include <QSet>

namespace cadblockstest {

using namespace cadstatetest;

/// \brief The platforms of the tables, beyond those of the command-state recorder.
enum class TBlocksColumn { Ustn7, Ustn, UstnDde, Acad, AcadDde, AcadR14, Icad, TurboCad, DesignCad, CorelDraw, Editor };

inline const char *BlocksColumnName(TBlocksColumn aColumn)
{
    switch (aColumn) {
    case TBlocksColumn::Ustn7: return "Ustn7";
    case TBlocksColumn::Ustn: return "Ustn";
    case TBlocksColumn::UstnDde: return "UstnDde";
    case TBlocksColumn::Acad: return "Acad";
    case TBlocksColumn::AcadDde: return "AcadDde";
    case TBlocksColumn::AcadR14: return "AcadR14";
    case TBlocksColumn::Icad: return "Icad";
    case TBlocksColumn::TurboCad: return "TurboCad";
    case TBlocksColumn::DesignCad: return "DesignCad";
    case TBlocksColumn::CorelDraw: return "CorelDraw";
    case TBlocksColumn::Editor: return "Editor";
    }
    return "?";
}

class CadBlocksTestBase : public CadStateTest
{
public:
    using CadStateTest::Cad;
    using CadStateTest::Trace;

protected:
    void TearDown() override
    {
        ResetCadCreatedEntities();
        SetCadCreatedEntityCollector({});
        Other.reset();
        CadStateTest::TearDown();
    }

    /// \brief A fresh link on the column's platform with the recorder running; the blocks the
    /// drawing defines are Defined.
    void Use(TBlocksColumn aColumn)
    {
        switch (aColumn) {
        case TBlocksColumn::Ustn7: UseColumn(TStateColumn::Ustn7); break;
        case TBlocksColumn::Ustn: UseColumn(TStateColumn::Ustn); break;
        case TBlocksColumn::UstnDde: UseColumn(TStateColumn::UstnDde); break;
        case TBlocksColumn::Acad: UseColumn(TStateColumn::Acad); break;
        case TBlocksColumn::AcadDde: UseColumn(TStateColumn::AcadDde); break;
        case TBlocksColumn::AcadR14: UseColumn(TStateColumn::AcadR14); break;
        case TBlocksColumn::Icad: UseColumn(TStateColumn::Icad); break;
        case TBlocksColumn::DesignCad: UseColumn(TStateColumn::DesignCad); break;
        case TBlocksColumn::TurboCad:
        case TBlocksColumn::CorelDraw:
        case TBlocksColumn::Editor: UseColumn(TStateColumn::Editor); break;
        }
        ResetCadCreatedEntities();
        SetCadCreatedEntityCollector({});
        CadBlockFolder.clear();
        CadActiveAngle = 0;
        // As the start of the link leaves them on the AutoCAD family; IntelliCAD rows ask for more.
        CadIcadPointObjects = false;
        CadVersion = 0;
        Defined = {QStringLiteral("TREE")};
        Items = 0;
        LoadedLisp.clear();
        Other.reset();
        if (aColumn == TBlocksColumn::TurboCad || aColumn == TBlocksColumn::CorelDraw) {
            SetCadLinkEditor(nullptr);
            CadPlatform = aColumn == TBlocksColumn::TurboCad ? cadTurboCad : cadCorelDraw;
            CadUseOle = true;
            Cad->Document->Value(QStringLiteral("ActiveView"), OleVariant(Named(QStringLiteral("View"))));
            Other = std::make_shared<TAutomationObject>();
            Other->Value(aColumn == TBlocksColumn::TurboCad ? QStringLiteral("ActiveDrawing")
                                                            : QStringLiteral("ActiveDocument"),
                         OleVariant(Cad->Document));
            RegisterActiveObject(aColumn == TBlocksColumn::TurboCad ? QStringLiteral("TurboCAD.Application")
                                                                    : QStringLiteral("CorelDRAW.Application"),
                                 Other);
        }
        AddMembers();
    }

    /// \brief A traced object with a name.
    std::shared_ptr<TAutomationObject> Named(const QString &aName)
    {
        auto object = std::make_shared<TAutomationObject>();
        object->Value(QStringLiteral("Name"), aName);
        return object;
    }

    /// \brief A traced method of an object (named aTraceName in the trace) that answers aAnswer.
    void Traced(const std::shared_ptr<TAutomationObject> &aObject, const QString &aTraceName, const char *aMember,
                std::function<QVariant(QVariantList &)> aAnswer = {})
    {
        aObject->Method(QLatin1String(aMember), [this, aTraceName, aMember, aAnswer](QVariantList &aArgs) {
            Cad->Call(aTraceName, aMember, aArgs);
            return aAnswer ? aAnswer(aArgs) : QVariant();
        });
    }

    /// \brief An entity of the drawing (a collected line): Name, handle, MicroStation's ID, and
    /// a copy of it (Clone) named "copy of NAME".
    QVariant Entity(const QString &aName, const QString &aHandle)
    {
        auto entity = Named(aName);
        entity->Value(QStringLiteral("handle"), aHandle);
        Traced(entity, aName, "Clone", [this, aName](QVariantList &) { return OleVariant(Named(QStringLiteral("copy of ") + aName)); });
        return OleVariant(entity);
    }

    /// \brief A block reference or a cell: traced, named aName, with its box and handle "2A".
    QVariant Placed(const QString &aName)
    {
        auto placed = Named(aName);
        placed->Value(QStringLiteral("handle"), QStringLiteral("2A"));
        for (const char *member : {"Update", "Delete", "ScaleUniform", "RotateAboutZ", "ResetCellRange", "Redraw"})
            Traced(placed, aName, member);
        placed->Setter(QStringLiteral("Level"), [this, aName](const QVariant &aValue) {
            Trace << aName + QStringLiteral(".Level := ") + StateTraceValue(aValue);
        });
        placed->Method(QStringLiteral("GetBoundingBox"), [](QVariantList &aOut) {
            aOut = QVariantList{QVariantList{195.0, 95.0, 0.0}, QVariantList{205.0, 105.0, 1.0}};
            return QVariant();
        });
        placed->Value(QStringLiteral("Range"),
                      QVariantMap{{QStringLiteral("Low"), QVariantMap{{QStringLiteral("X"), 195.0}, {QStringLiteral("Y"), 95.0}, {QStringLiteral("Z"), 0.0}}},
                                  {QStringLiteral("High"), QVariantMap{{QStringLiteral("X"), 205.0}, {QStringLiteral("Y"), 105.0}, {QStringLiteral("Z"), 1.0}}}});
        return OleVariant(placed);
    }

    /// \brief The trace with the test's temporary folder written "$TMP/".
    std::string TraceText() const
    {
        QString text = Trace.join(QLatin1Char('\n'));
        text.replace(TempFolder, QStringLiteral("$TMP/"));
        static const QRegularExpression unique(QStringLiteral("lisp/\\d+"));
        text.replace(unique, QStringLiteral("lisp/$U"));
        return text.toStdString();
    }

    QStringList LoadedLisp; ///< the LISP programs the program loaded, as their files held them
    QSet<QString> Defined;  ///< blocks (cells) the drawing (library) has, upper case
    int Items = 0;          ///< entities in the model space
    std::shared_ptr<TAutomationObject> Other; ///< TurboCAD's or CorelDRAW's application

private:
    void AddMembers()
    {
        // The AutoCAD face: the model space counts what was inserted; blocks by name or index.
        Cad->ModelSpace->Getter(QStringLiteral("Count"), [this] { return QVariant(Items); });
        Cad->ModelSpace->Method(QStringLiteral("Item"), [this](QVariantList &aArgs) {
            const int index = aArgs.value(0).toInt() - Cad->ItemBase;
            if (index < 0 || index >= Items)
                throw EOleError(QStringLiteral("Index out of range"));
            auto entity = Named(QStringLiteral("Entity%1").arg(index));
            entity->Value(QStringLiteral("handle"), QString::number(index + 0x20, 16).toUpper());
            return OleVariant(entity);
        });
        Traced(Cad->ModelSpace, QStringLiteral("ModelSpace"), "InsertBlock", [this](QVariantList &aArgs) {
            const QString name = aArgs.value(1).toString();
            if (!Defined.contains(name.toUpper()) && !QFileInfo(name).isFile())
                throw EOleError(QStringLiteral("Block not found"));
            ++Items;
            // A block file brings its definition, named after the file.
            if (QFileInfo(name).isFile())
                Defined.insert(QFileInfo(name).completeBaseName().toUpper());
            return Placed(QStringLiteral("Ref[%1]").arg(QFileInfo(name).fileName()));
        });
        auto blocks = Named(QStringLiteral("Blocks"));
        blocks->Getter(QStringLiteral("Count"), [this] { return QVariant(int(Defined.size())); });
        Traced(blocks, QStringLiteral("Blocks"), "Item", [this](QVariantList &aArgs) {
            QStringList names(Defined.begin(), Defined.end());
            names.sort();
            const QVariant key = aArgs.value(0);
            QString name;
            if (key.typeId() == QMetaType::Int) {
                if (key.toInt() < 0 || key.toInt() >= names.size())
                    throw EOleError(QStringLiteral("Index out of range"));
                name = names.at(key.toInt());
            } else if (Defined.contains(key.toString().toUpper())) {
                name = key.toString().toUpper();
            } else {
                throw EOleError(QStringLiteral("Key not found"));
            }
            auto block = Named(name);
            Traced(block, QStringLiteral("Block[%1]").arg(name), "Delete");
            return OleVariant(block);
        });
        Cad->Document->Value(QStringLiteral("Blocks"), OleVariant(blocks));
        auto groups = Named(QStringLiteral("Groups"));
        Traced(groups, QStringLiteral("Groups"), "Add", [this](QVariantList &aArgs) {
            auto group = Named(QStringLiteral("Group[%1]").arg(aArgs.value(0).toString()));
            Traced(group, QStringLiteral("Group"), "AppendItems");
            return OleVariant(group);
        });
        Cad->Document->Value(QStringLiteral("Groups"), OleVariant(groups));
        Traced(Cad->Document, QStringLiteral("Document"), "HandleToObject",
               [this](QVariantList &aArgs) { return Entity(QStringLiteral("E[%1]").arg(aArgs.value(0).toString()), aArgs.value(0).toString()); });
        // A typed insert of a defined block places a reference.
        Cad->OnCommand = [this](const QString &aText) {
            static const QRegularExpression load(QStringLiteral("\\(load \"([^\"]+)\"\\)"));
            if (const auto match = load.match(aText); match.hasMatch())
                LoadedLisp << ReadCadFileText(match.captured(1) + QStringLiteral(".lsp")); // load adds it
            const QStringList pieces = aText.split(QLatin1Char('\r'));
            if (pieces.size() > 1 && (pieces.at(0).endsWith(QLatin1String("_-INSERT")) ||
                                      pieces.at(0).endsWith(QLatin1String("(command \"_INSERT\")"))) &&
                (Defined.contains(pieces.at(1).toUpper()) || QFileInfo(pieces.at(1)).isFile()))
                ++Items;
        };

        // The MicroStation face: cells from the attached library, elements in the active model.
        Traced(Cad->App, QStringLiteral("Application"), "CreateCellElement3", [this](QVariantList &aArgs) {
            if (!Defined.contains(aArgs.value(0).toString().toUpper()))
                throw EOleError(QStringLiteral("Cell not found"));
            return Placed(QStringLiteral("Cell[%1]").arg(aArgs.value(0).toString()));
        });
        Traced(Cad->App, QStringLiteral("Application"), "CreateCellElement1",
               [this](QVariantList &) { return Placed(QStringLiteral("Cell")); });
        Traced(Cad->App, QStringLiteral("Application"), "DLongToString",
               [](QVariantList &aArgs) { return QVariant(aArgs.value(0).toString()); });
        auto settings = Named(QStringLiteral("ActiveSettings"));
        settings->Value(QStringLiteral("Level"), OleVariant(Named(QStringLiteral("Level[Drzewa]"))));
        Cad->App->Value(QStringLiteral("ActiveSettings"), OleVariant(settings));
        Traced(Cad->Model, QStringLiteral("Model"), "AddElement", [this](QVariantList &) { ++Items; return QVariant(); });
        Traced(Cad->Model, QStringLiteral("Model"), "RemoveElement", [this](QVariantList &) { --Items; return QVariant(); });
        auto cache = Named(QStringLiteral("Cache"));
        cache->Getter(QStringLiteral("Count"), [this] { return QVariant(Items); });
        Traced(cache, QStringLiteral("Cache"), "GetLastValidElement", [this](QVariantList &) {
            auto element = Named(QStringLiteral("LastElement"));
            element->Value(QStringLiteral("ID"), 4711);
            return OleVariant(element);
        });
        Cad->Model->Value(QStringLiteral("GraphicalElementCache"), OleVariant(cache));

        // TurboCAD's graphics.
        auto graphics = Named(QStringLiteral("Graphics"));
        Traced(graphics, QStringLiteral("Graphics"), "AddBlockInsertion");
        Cad->Document->Value(QStringLiteral("Graphics"), OleVariant(graphics));
    }
};

} // namespace cadblockstest
