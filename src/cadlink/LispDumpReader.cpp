// The AutoLISP entity dump into CAD-model entities.
#include "LispDumpReader.h"

#include "CadLinkSettings.h"
#include "CadModelImpl.h"
#include "CadModelToolsEx.h"
#include "CadTypesTools.h"
#include "DebugLog.h"
#include "DxfObjectCoordinates.h"
#include "Lang.h"

#include <QFileInfo>

#include <cmath>
#include <numbers>

namespace {

// A code line that is no number counts as this code, which no pair has.
constexpr int UnreadableCode = -1000;

// Codes of the pairs the reader uses.
enum TLispGroup : int
{
    lgXData = -3,
    lgEntityName = -1,
    lgType = 0,
};

// The text alignment of a TEXT or ATTRIB from its horizontal (72) and vertical (73 or 74) codes.
int CombinedAlignment(int aH, int aV, int aCurrent)
{
    static const int table[3][4] = {{0, 12, 9, 6}, {1, 13, 10, 7}, {2, 14, 11, 8}};
    if (aH == 4)
        return 10;
    if (aH < 0 || aH > 2)
        return 0;
    if (aV < 0 || aV > 3)
        return aCurrent;
    return table[aH][aV];
}

// The extended data of the system's own application, joined into one attribute string: the
// strings and handles in order, a point after "[" written into the brackets.
QString OurXData(QString aValue)
{
    static const QString prefix = QStringLiteral("((ARVEX (1000 . ");
    aValue.remove(0, prefix.size());
    aValue.replace(QLatin1String("(1005 . "), QLatin1String("(1000 . "));
    aValue.remove(QLatin1String(") (1000 . "));
    const qsizetype end = aValue.indexOf(QLatin1String("))) "));
    if (end >= 0)
        aValue.truncate(end);
    else
        aValue.chop(3);
    aValue.replace(QLatin1String("[) (1011 "), QLatin1String("["));
    aValue.replace(QLatin1String(") (1011 "), QLatin1String(" "));
    return QString(aValue.constData(), aValue.size()); // no capacity kept from the long line
}

// The older attribute tool's "{" name value "}" groups as name=value items.
QString OldToolXData(QString aValue, qsizetype aPrefixLength)
{
    aValue.remove(0, aPrefixLength);
    aValue.replace(QLatin1String("(1005 . "), QLatin1String("(1000 . "));
    aValue.replace(QLatin1String(") (1002 . }) (1002 . {) (1000 . "), QLatin1String(";"));
    aValue.replace(QLatin1String(") (1000 . "), QLatin1String("="));
    aValue.remove(QLatin1String(") (1002 . })))"));
    return QString(aValue.constData(), aValue.size());
}

} // namespace

TLispDumpReader::TLispDumpReader(TDumpLineReader &aF) : F(aF) {}

bool TLispDumpReader::ReadPair(int &aCode, QString &aValue)
{
    if (F.Eof())
        return false;
    const QString code = F.ReadLine();
    // A code at the very end without its value ends the dump.
    if (F.Eof())
        return false;
    FRawValue = F.ReadLine();
    aValue = FRawValue.trimmed();
    if (!DumpTextToInt(code, aCode))
        aCode = UnreadableCode;
    return true;
}

void TLispDumpReader::Skip(const QString &aWhat, qint64 aLine)
{
    ++FSkipped;
    DebugLog(QStringLiteral("AutoLISP dump \"%1\", line %2: entity skipped, %3")
                 .arg(F.FileName())
                 .arg(aLine)
                 .arg(aWhat));
}

void TLispDumpReader::ReadEntity(const QString &TypeName, const std::shared_ptr<ICadModelEntity> &Entity)
{
    const bool isVertex = TypeName == QLatin1String("VERTEX");
    const bool isText = TypeName == QLatin1String("TEXT");
    const bool isMText = TypeName == QLatin1String("MTEXT");
    const bool isAttrib = TypeName == QLatin1String("ATTRIB");
    const bool isInsert = TypeName == QLatin1String("INSERT");
    const bool isArc = TypeName == QLatin1String("ARC");
    const bool isCircle = TypeName == QLatin1String("CIRCLE");
    const bool isLwPolyline = TypeName == QLatin1String("LWPOLYLINE");
    const bool isPolyline = TypeName == QLatin1String("POLYLINE");
    const bool isMLine = TypeName == QLatin1String("MLINE");
    const bool isSpline = TypeName == QLatin1String("SPLINE");
    const bool isFace = TypeName == QLatin1String("3DFACE");
    const bool isLine = TypeName == QLatin1String("LINE");
    const bool isPoint = TypeName == QLatin1String("POINT");

    auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(Entity);
    auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(Entity);
    auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(Entity);
    auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(Entity);
    auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Entity);
    auto polyarc = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(Entity);
    auto placed = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(Entity);

    if (!isVertex) {
        Entity->Set_Color(256);
        Entity->Set_Linetype(QStringLiteral("BYLAYER"));
        Entity->Set_Lineweight(-1);
    }
    FElevation = 0.0;
    FExtrusion[0] = FExtrusion[1] = 0.0;
    FExtrusion[2] = 1.0;

    int code = 0;
    QString value;
    auto fail = [&]() {
        throw ELispDumpValueError(TranslateUserMsg(QStringLiteral("msgLispDumpBadValue"),
                                                   QStringLiteral("Plik zrzutu \"%1\", wiersz %2: grupa %3 nie jest liczbą: \"%4\""))
                                      .arg(F.FileName())
                                      .arg(F.LineNumber())
                                      .arg(code)
                                      .arg(value),
                                  F.FileName(), F.LineNumber());
    };
    auto number = [&]() {
        double v = 0.0;
        if (!DumpTextToFloat(value, v))
            fail();
        return v;
    };
    auto integer = [&]() {
        int v = 0;
        if (!DumpTextToInt(value, v))
            fail();
        return v;
    };
    // A point value: two or three numbers in parentheses; Z is the elevation when not given.
    auto readPoint = [&](TCadPoint3D &aPoint) {
        if (!value.startsWith(QLatin1Char('(')))
            return false;
        QString inner = value.mid(1);
        if (inner.endsWith(QLatin1Char(')')))
            inner.chop(1);
        const QStringList parts = inner.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        double c[3] = {0.0, 0.0, FElevation};
        if (parts.size() < 2 || parts.size() > 3)
            fail();
        for (qsizetype i = 0; i < parts.size(); ++i)
            if (!DumpTextToFloat(parts[i], c[i]))
                fail();
        aPoint = TCadPoint3D{c[0], c[1], c[2]};
        return true;
    };

    QString mtextChunks;
    int h = 0, v = 0, attachment = 0;
    bool seenText = false;

    while (ReadPair(code, value)) {
        if (code == lgEntityName)
            break;
        switch (code) {
        case 1:
            if (text) {
                // Blanks where AutoCAD cut a long text into chunks belong to the text.
                QString s = isMText && !mtextChunks.isEmpty() ? mtextChunks + FRawValue : value;
                s.remove(QLatin1String("%%u"));
                text->Set_TextString(s);
                seenText = true;
            }
            break;
        case 3:
            // A long MTEXT comes in chunks of group 3 ahead of its group 1.
            if (isMText)
                mtextChunks += FRawValue;
            break;
        case 2:
            if (symbol)
                symbol->Set_Name(value);
            else if (isAttrib)
                Entity->Set_XDataString(value);
            else if (isMLine)
                Entity->Set_Linetype(value);
            break;
        case 5:
            if (!isVertex)
                Entity->Set_Handle(value);
            break;
        case 6:
            if (!isVertex)
                Entity->Set_Linetype(value);
            break;
        case 8:
            if (!isVertex)
                Entity->Set_LayerName(value);
            break;
        case 10:
        case 11:
        case 12:
        case 13: {
            TCadPoint3D p;
            if (!readPoint(p))
                break;
            if (isLine || isLwPolyline || isVertex || (isSpline && code <= 11) || (isMLine && code == 11)) {
                if (vertices)
                    vertices->AppendVertex(p);
            } else if (isFace) {
                if (code < 13) {
                    vertices->AppendVertex(p);
                } else {
                    // The fourth corner adds a vertex only where it is not a repeated one.
                    const int count = vertices->Get_VertexCount();
                    if (count > 0 && !SameCadPoint3D(p, vertices->Get_Vertex(0)) &&
                        !SameCadPoint3D(p, vertices->Get_Vertex(count - 1)))
                        vertices->AppendVertex(p);
                }
            } else if (isInsert || isPoint || isCircle || isArc) {
                if (placed)
                    placed->Set_InsertionPoint(p);
            } else if ((isText || isAttrib || (isMText && code == 10)) && (p.X != 0.0 || p.Y != 0.0)) {
                if (placed)
                    placed->Set_InsertionPoint(p);
            }
            break;
        }
        case 38:
            if (isLwPolyline)
                FElevation = number();
            break;
        case 40:
            if (text)
                text->Set_Height(number());
            else if (circle)
                circle->Set_Radius(number());
            break;
        case 41:
            if (symbol) {
                const double scale = number();
                symbol->Set_XScale(scale);
                symbol->Set_YScale(scale);
                symbol->Set_ZScale(scale);
            } else if (text && (isText || isAttrib)) {
                const double factor = number();
                if (factor > 0)
                    text->Set_ScaleFactor(factor);
            }
            break;
        case 42:
            if (symbol) {
                symbol->Set_YScale(number());
            } else if (isLwPolyline || isVertex) {
                double bulge = 0.0;
                if (polyarc && polyarc->Get_VertexCount() > 0 && DumpTextToFloat(value, bulge))
                    polyarc->SetBulge(polyarc->Get_VertexCount() - 1, bulge);
            }
            break;
        case 43:
            if (symbol)
                symbol->Set_ZScale(number());
            break;
        case 48: {
            const double scale = number();
            if (scale > 0)
                Entity->Set_LinetypeScale(scale);
            break;
        }
        case 50:
            if (symbol)
                symbol->Set_Rotation(number());
            else if (text)
                text->Set_Rotation(number());
            else if (arc)
                arc->Set_StartAngle(number());
            break;
        case 51:
            if (arc) {
                const double start = arc->Get_StartAngle();
                const double end = number();
                arc->Set_SweepAngle(end - start + (end < start ? 2.0 * std::numbers::pi : 0.0));
            }
            break;
        case 62:
            if (!isVertex) {
                int color = 0;
                Entity->Set_Color(qint16(DumpTextToInt(value, color) ? color : 256));
            }
            break;
        case 70:
            if ((isLwPolyline || isPolyline) && vertices)
                vertices->Set_Closed((integer() & 1) != 0);
            break;
        case 71:
            if (isMLine && vertices)
                vertices->Set_Closed((integer() & 2) != 0);
            else if (isMText)
                attachment = integer();
            break;
        case 72:
            if (isText || isAttrib)
                h = integer();
            break;
        case 73:
            if (isText)
                v = integer();
            break;
        case 74:
            if (isAttrib)
                v = integer();
            break;
        case 90:
            if (isMText && text)
                text->Set_Mask(integer() >= 1);
            break;
        case 210: {
            TCadPoint3D p;
            const double elevation = FElevation;
            FElevation = 1.0;
            const bool given = readPoint(p);
            FElevation = elevation;
            if (given) {
                FExtrusion[0] = p.X;
                FExtrusion[1] = p.Y;
                FExtrusion[2] = p.Z;
            }
            break;
        }
        case 370:
            if (!isVertex) {
                int weight = 0;
                Entity->Set_Lineweight(DumpTextToInt(value, weight) ? weight : -1);
            }
            break;
        case lgXData: {
            static const QString ourPrefix = QStringLiteral("((ARVEX (1000 . ");
            const QString oldPrefix = QStringLiteral("((") + CadOldAttributeAppId +
                                      QStringLiteral(" (1002 . {) (1000 . ");
            if (value.startsWith(ourPrefix, Qt::CaseInsensitive))
                Entity->Set_XDataString(OurXData(value));
            else if (value.startsWith(oldPrefix))
                Entity->Set_XDataString(OldToolXData(value, oldPrefix.size()));
            break;
        }
        default: break;
        }
    }

    if (text) {
        if (isMText) {
            if (!seenText && !mtextChunks.isEmpty()) {
                mtextChunks.remove(QLatin1String("%%u"));
                text->Set_TextString(mtextChunks);
            }
            if (attachment >= 1 && attachment <= 9)
                text->Set_Alignment(attachment + 5);
        } else if (isText || isAttrib) {
            text->Set_Alignment(CombinedAlignment(h, v, text->Get_Alignment()));
        }
    }

    // An entity seen from below lies where the DXF reader puts it: a polyline, circle or arc is
    // mirrored (X and Z turn over, arcs run the other way); texts and block references are
    // placed through their object coordinate system.
    const bool fromBelow = FExtrusion[2] < 0;
    if (isLwPolyline && fromBelow && vertices) {
        for (int i = 0; i < vertices->Get_VertexCount(); ++i) {
            TCadPoint3D p = vertices->Get_Vertex(i);
            p.X = -p.X;
            p.Z = -p.Z;
            vertices->Set_Vertex(i, p);
            if (polyarc)
                polyarc->SetBulge(i, -polyarc->GetBulge(i));
        }
    } else if ((isCircle || isArc) && fromBelow && circle) {
        TCadPoint3D c = circle->Get_InsertionPoint();
        c.X = -c.X;
        c.Z = -c.Z;
        circle->Set_InsertionPoint(c);
        if (arc) {
            const double sweep = arc->Get_SweepAngle();
            arc->Set_StartAngle(std::numbers::pi - arc->Get_StartAngle());
            arc->Set_SweepAngle(-sweep);
        }
    } else if (isText || isAttrib || isMText || isInsert) {
        const TDxfOcs ocs = DxfOcsFromExtrusion(FExtrusion[0], FExtrusion[1], FExtrusion[2]);
        auto rotated = std::dynamic_pointer_cast<ICadModelRotatedEntity>(Entity);
        if (!ocs.World && rotated) {
            TCadPoint3D p = rotated->Get_InsertionPoint();
            double degrees = rotated->Get_Rotation() * 180.0 / std::numbers::pi;
            if (isInsert) {
                double xScale = symbol->Get_XScale();
                DxfOcsPlaceInsert(ocs, p.X, p.Y, p.Z, degrees, xScale);
                symbol->Set_XScale(xScale);
            } else {
                // An MTEXT's point is in world coordinates already; its rotation is not.
                if (!isMText)
                    DxfOcsToWorld(ocs, p.X, p.Y, p.Z);
                degrees = DxfOcsAngleToWorld(ocs, degrees);
            }
            rotated->Set_InsertionPoint(p);
            rotated->Set_Rotation(degrees * std::numbers::pi / 180.0);
        }
    }
}

std::shared_ptr<ICadModelEntities> TLispDumpReader::ReadAll()
{
    FSkipped = 0;
    auto E = std::make_shared<CmEntities>();
    std::shared_ptr<ICadModelEntity> lastEntity;
    std::shared_ptr<ICadModelSymbolEntity> lastInsert;
    bool firstEntity = true;
    // The VERTEXes of a 2D polyline seen from below are mirrored as it is.
    bool mirrorVertices = false;

    int code = 0;
    QString V;
    while (ReadPair(code, V)) {
        if (code != lgType)
            continue;
        const qint64 line = F.LineNumber();
        if (V == QLatin1String("VERTEX")) {
            if (firstEntity)
                return nullptr; // no dump of entities starts with a vertex
            if (!lastEntity) {
                Skip(QStringLiteral("a VERTEX without its polyline"), line);
                continue;
            }
            // Read aside, so that a vertex that cannot be read leaves the polyline as it was.
            auto vertex = std::make_shared<CmPolyarcEntity>();
            try {
                ReadEntity(V, vertex);
            } catch (const ELispDumpValueError &e) {
                Skip(e.Message(), line);
                continue;
            }
            auto target = std::dynamic_pointer_cast<ICadModelVertexListEntity>(lastEntity);
            auto targetArcs = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(lastEntity);
            for (int i = 0; target && i < vertex->Get_VertexCount(); ++i) {
                TCadPoint3D p = vertex->Get_Vertex(i);
                double bulge = vertex->GetBulge(i);
                if (mirrorVertices) {
                    p.X = -p.X;
                    p.Z = -p.Z;
                    bulge = -bulge;
                }
                target->AppendVertex(p);
                if (targetArcs && bulge != 0.0)
                    targetArcs->SetBulge(targetArcs->Get_VertexCount() - 1, bulge);
            }
            continue;
        }
        firstEntity = false;

        std::shared_ptr<ICadModelEntity> entity;
        if (V == QLatin1String("ATTRIB")) {
            if (!lastInsert) {
                Skip(QStringLiteral("an ATTRIB without its block reference"), line);
                continue;
            }
            auto attribute = std::make_shared<CmTextEntity>();
            try {
                ReadEntity(V, attribute);
            } catch (const ELispDumpValueError &e) {
                Skip(e.Message(), line);
                continue;
            }
            lastInsert->GetAttributes()->AddObj(attribute, true);
            continue;
        }
        if (V == QLatin1String("MLINE") || V == QLatin1String("LINE") || V == QLatin1String("SPLINE")) {
            entity = std::make_shared<CmPolylineEntity>();
        } else if (V == QLatin1String("POLYLINE") || V == QLatin1String("LWPOLYLINE")) {
            entity = std::make_shared<CmPolyarcEntity>();
        } else if (V == QLatin1String("INSERT")) {
            entity = std::make_shared<CmSymbolEntity>();
        } else if (V == QLatin1String("CIRCLE")) {
            entity = std::make_shared<CmCircleEntity>();
        } else if (V == QLatin1String("TEXT") || V == QLatin1String("MTEXT")) {
            entity = std::make_shared<CmTextEntity>();
        } else if (V == QLatin1String("3DFACE")) {
            auto face = std::make_shared<CmPolylineEntity>();
            face->Set_Closed(true);
            face->Set_PolyType(6);
            entity = face;
        } else if (V == QLatin1String("POINT")) {
            entity = std::make_shared<CmInsertionPointEntity>();
        } else if (V == QLatin1String("ARC")) {
            entity = std::make_shared<CmArcEntity>();
        } else {
            continue; // a kind the model does not take: its pairs are passed over
        }

        try {
            ReadEntity(V, entity);
        } catch (const ELispDumpValueError &e) {
            Skip(e.Message(), line);
            // What follows it (its VERTEXes or ATTRIBs) has nothing to belong to.
            lastEntity.reset();
            if (V == QLatin1String("INSERT"))
                lastInsert.reset();
            mirrorVertices = false;
            continue;
        }
        if (V == QLatin1String("POINT")) {
            auto point = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(entity);
            const TCadPoint3D p = point->Get_InsertionPoint();
            if (p.X == 0.0 && p.Y == 0.0 && p.Z == 0.0) {
                auto bare = std::make_shared<CmEntity>();
                bare->CopyPropertiesFromEntity(entity);
                bare->Set_Handle(entity->Get_Handle());
                bare->Set_XDataString(entity->Get_XDataString());
                entity = bare;
            }
        }
        E->AddObj(entity, true);
        lastEntity = entity;
        if (V == QLatin1String("INSERT"))
            lastInsert = std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity);
        mirrorVertices = V == QLatin1String("POLYLINE") && LastExtrusionZ() < 0;
    }

    if (E->Get_Count() == 0)
        return nullptr;
    // Polylines without arcs become plain polylines.
    for (int i = 0; i < E->Get_Count(); ++i) {
        std::shared_ptr<ICadModelEntity> joined;
        ConvertComplexToPolyline(E->Item(i), false, joined, 0.0001);
        if (joined)
            E->Replace(i, joined);
    }
    return E;
}

void ReadLispDumpFile(const QString &FileName, std::shared_ptr<ICadModelEntities> &Entities, int *aSkipped)
{
    Entities.reset();
    if (aSkipped)
        *aSkipped = 0;
    if (!QFileInfo(FileName).isFile())
        return;
    try {
        TDumpLineReader F(FileName);
        TLispDumpReader reader(F);
        Entities = reader.ReadAll();
        if (aSkipped)
            *aSkipped = reader.SkippedEntities();
    } catch (const std::exception &e) {
        Entities.reset();
        DebugLog(QStringLiteral("ReadLispDumpFile: %1").arg(QString::fromStdString(e.what())));
    }
}

void ReadLispDumpEntity(TDumpLineReader &F, const QString &TypeName, const std::shared_ptr<ICadModelEntity> &Entity)
{
    TLispDumpReader reader(F);
    reader.ReadEntity(TypeName, Entity);
}
