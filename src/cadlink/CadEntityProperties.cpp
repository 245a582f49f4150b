/*
 * Reads and changes the properties of drawing entities over automation (points, kind, colour,
 * layer, weight, styles), explodes the last entity and lists layer and block names. Reads try the
 * automation property first; for some properties a failed read falls back on another property or
 * on a LISP text built around the entity's checked handle, whose answer comes back through a
 * variable. The platform, version and automation objects come from shared link state, so most
 * routines need a connection made beforehand. Whether an IntelliCAD program needs the active
 * settings applied to new entities is found out once and remembered until it is reset. Automation
 * failures are mostly caught here and turned into defaults such as 0, -1 or empty text.
 */
#include "CadEntityProperties.h"

#include "CadCommandChannel.h"
#include "CadCommandState.h"
#include "CadEntityObjects.h"
#include "CadLinkEditor.h"
#include "CadLinkStartup.h"
#include "CadPropertyCodes.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "WaitClock.h"

#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <utility>

// The form of a point depends on the program: an object from the application's Library when
// CadIcadPointObjects is set on the IntelliCAD family, otherwise a plain list of three numbers. A
// failing CreatePoint falls through to the list, so the caller gets a usable value either way.
QVariant MakeCadPointVariant(double X, double Y, double Z)
{
    if (CadPlatform == cadIcad && CadIcadPointObjects) {
        try {
            return OleCall(OleGet(CadApplication, QStringLiteral("Library")), QStringLiteral("CreatePoint"), {X, Y, Z});
        } catch (...) {
            // An application without point objects takes the array as the others do.
        }
    }
    return QVariantList{X, Y, Z};
}

// X and Y decide the result; a missing or unreadable Z counts as 0, so a flat point is accepted.
// On false the outputs have still been overwritten, so a caller must not expect its old values to
// survive.
bool ReadUstnPoint3d(const QVariant &aPoint, double &X, double &Y, double &Z)
{
    const QVariantMap map = aPoint.toMap();
    bool okX = false, okY = false, okZ = false;
    X = map.value(QStringLiteral("X")).toDouble(&okX);
    Y = map.value(QStringLiteral("Y")).toDouble(&okY);
    Z = map.value(QStringLiteral("Z")).toDouble(&okZ);
    if (!okZ)
        Z = 0;
    return okX && okY;
}

// Takes the three forms a point arrives in: an automation object with x, y and z, a map with X, Y
// and Z, or a list of numbers. The outputs are set to 0 first and filled only when all parts were
// read, so a bad point gives (0, 0, 0) and never a mixture.
void ReadCadPointVariant(const QVariant &aPoint, double &X, double &Y, double &Z)
{
    X = Y = Z = 0;
    // okZ starts true because a Z may be absent: the list (3, 4) gives (3, 4, 0), while (3, 4,
    // "a") fails on Z and gives (0, 0, 0).
    bool okX = false, okY = false, okZ = true;
    double x = 0, y = 0, z = 0;
    try {
        if (VarIsOleObject(aPoint)) {
            x = OleGet(aPoint, QStringLiteral("x")).toDouble(&okX);
            y = OleGet(aPoint, QStringLiteral("y")).toDouble(&okY);
            z = OleGet(aPoint, QStringLiteral("z")).toDouble(&okZ);
        } else if (aPoint.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = aPoint.toMap();
            x = map.value(QStringLiteral("X")).toDouble(&okX);
            y = map.value(QStringLiteral("Y")).toDouble(&okY);
            if (map.contains(QStringLiteral("Z")))
                z = map.value(QStringLiteral("Z")).toDouble(&okZ);
        } else if (aPoint.canConvert<QVariantList>() && aPoint.typeId() != QMetaType::QString) {
            // Strings are kept out of this branch, so text is never taken apart as if it were a
            // list of coordinates.
            const QVariantList list = aPoint.toList();
            if (list.size() >= 2) {
                x = list.at(0).toDouble(&okX);
                y = list.at(1).toDouble(&okY);
                if (list.size() >= 3)
                    z = list.at(2).toDouble(&okZ);
            }
        }
    } catch (...) {
        return;
    }
    if (okX && okY && okZ) {
        X = x;
        Y = y;
        Z = z;
    }
}

// ---------------------------------------------------------------------------------------------
// Kinds, colours, active settings, properties and table names

int CadLastPickColor = 0;

namespace {

// Whether the IntelliCAD program gives new entities the active settings itself: -1 not found out
// yet, 0 it does, 1 it does not (the link then applies them).
int IcadFixState = -1;

void PropertiesLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

// Writes a property of the object a variant holds; raises EOleError when it holds none.
void PropertySet(const QVariant &aObject, const QString &aName, const QVariant &aValue)
{
    // The null test turns a variant without an object into the same EOleError a refused property
    // would raise, so callers need only one kind of catch.
    const TAutomationRef object = OleObject(aObject);
    if (!object)
        throw EOleError(aName + QStringLiteral(": no object"));
    object->SetProperty(aName, aValue);
}

// A property read as text; false (aValue untouched) when it cannot be read.
bool PropertyTryText(const QVariant &aObject, const QString &aName, QString &aValue)
{
    try {
        aValue = OleGet(aObject, aName).toString();
        return true;
    } catch (...) {
        return false;
    }
}

// "EntityName", else "ObjectName", else empty.
QString PropertyTypeName(const QVariant &aObj)
{
    // The second name is asked for only when reading the first one fails; an "EntityName" that
    // reads as empty text is returned as it is.
    QString name;
    if (!PropertyTryText(aObj, QStringLiteral("EntityName"), name) &&
        !PropertyTryText(aObj, QStringLiteral("ObjectName"), name))
        name.clear();
    return name;
}

// The entity's handle as a LISP string literal, or empty (logged) when it is no handle of the
// platform: nothing else ever enters a LISP text.
QString PropertyLispHandle(const char *aWhere, const QVariant &aObj)
{
    QString handle;
    GetCadEntityHandle(aObj, handle);
    if (!IsCadHandleText(handle, CadPlatform)) {
        PropertiesLog(aWhere, QStringLiteral("\"%1\" is no entity handle; nothing sent").arg(handle));
        return QString();
    }
    return QLatin1Char('"') + handle + QLatin1Char('"');
}

// The LISP road of one group of the entity's list into $USERSI1, read back with GetCadVariable;
// an invalid value when the program did not run (the variable would still hold an older answer).
QVariant PropertyGroupByLisp(const char *aWhere, const QVariant &aObj, int aGroup, bool aEndLine)
{
    // For group 62 and handle 2A5 the program sent is (setq $USERSI1 (cdr(assoc 62 (entget(handent
    // "2A5"))))). The five closing brackets match setq, cdr, assoc, entget and handent; keep them
    // in step when changing the text.
    const QString handle = PropertyLispHandle(aWhere, aObj);
    if (handle.isEmpty())
        return QVariant();
    const int ran = RunLispProgram(QStringLiteral("(setq $USERSI1 (cdr(assoc %1 (entget(handent ").arg(aGroup) + handle +
                                   QStringLiteral(")))))") + (aEndLine ? QStringLiteral("\r") : QString()));
    if (ran != 1)
        return QVariant();
    QVariant value;
    GetCadVariable(QStringLiteral("$USERSI1"), value);
    // A null answer is turned into an invalid variant, because the callers test isValid and would
    // otherwise take null for a value.
    return value.isNull() ? QVariant() : value;
}

// Raises when the document or the property cannot be reached; the callers rely on this and do
// their reading inside a try.
QString PropertyActiveName(const char *aProperty)
{
    return OleGet(OleGet(CadDocument, QLatin1String(aProperty)), QStringLiteral("Name")).toString();
}

QVariant PropertySystemVariable(const QString &aName)
{
    return OleCall(CadDocument, QStringLiteral("GetVariable"), {aName});
}

// The names of a table of the document (items 0 through Count, so that collections counting
// from 0 and from 1 are both read whole); unreadable items are passed over.
QStringList PropertyTableNames(const QString &aTable)
{
    QStringList names;
    try {
        const QVariant table = OleGet(CadDocument, aTable);
        const int count = OleGet(table, QStringLiteral("Count")).toInt();
        // With three items, indexes 0 to 3 are asked for: a collection counting from 0 answers 0,
        // 1 and 2 and fails on 3, one counting from 1 fails on 0 and answers 1, 2 and 3. The inner
        // try lets the loop go on past the index that fails.
        for (int i = 0; i <= count; ++i) {
            try {
                names << OleGet(OleCall(table, QStringLiteral("Item"), {i}), QStringLiteral("Name")).toString();
            } catch (...) {
            }
        }
    } catch (...) {
    }
    return names;
}

// The test of FixIcadEntityProperties on the entity: 1 when its property differs from the
// active value.
int IcadFixStateOf(const QVariant &aObj, const char *aProperty, const QString &aActive)
{
    // The comparison is exact, case included, so a name the program spells differently on the
    // entity counts as a difference.
    return OleGet(aObj, QLatin1String(aProperty)).toString() != aActive ? 1 : 0;
}
int IcadFixStateOf(const QVariant &aObj, const char *aProperty, int aActive)
{
    return OleGet(aObj, QLatin1String(aProperty)).toInt() != aActive ? 1 : 0;
}

// Draws a test text with CELWEIGHT 0 and sees whether it took that weight. The text and the
// variable are put back however the test ends, so that the user's drawing keeps neither.
int IcadFixStateByTestText()
{
    // This stands outside the try: if the variable cannot be set, no text is drawn and the error
    // goes to FixIcadEntityProperties, which then settles on state 0.
    OleCall(CadDocument, QStringLiteral("SetVariable"), {QStringLiteral("CELWEIGHT"), 0});
    QVariant text;
    int state = 0;
    try {
        text = OleCall(CadModelSpace, QStringLiteral("AddText"), {QStringLiteral("."), MakeCadPointVariant(0, 0, 0), 0.1});
        // The active weight is 0 at this moment, so another weight on the new text shows that the
        // program did not hand the active setting on.
        state = OleGet(text, QStringLiteral("LineWeight")).toInt() != 0 ? 1 : 0;
    } catch (...) {
        state = 0;
    }
    // The variant holds an object only once AddText has succeeded, so a failed drawing step leaves
    // nothing to delete.
    if (VarIsOleObject(text)) {
        try {
            OleCall(text, QStringLiteral("Delete"));
        } catch (...) {
        }
    }
    try {
        // Putting back -1 restores the user's value because the one caller comes here only after
        // reading CELWEIGHT as -1. A new caller with another weight would lose it.
        OleCall(CadDocument, QStringLiteral("SetVariable"), {QStringLiteral("CELWEIGHT"), -1});
    } catch (...) {
    }
    return state;
}

} // namespace

// MicroStation elements are asked what they are through their Is... tests; on the AutoCAD family
// the type name decides, with the numeric EntityType as the answer when the name is empty or
// matches nothing. The result is 0 on other platforms and for unmatched elements, and -1 when
// neither name nor number helps.
int CadObjectTypeFromName(const QVariant &aObj)
{
    if (CadPlatform == cadUstn) {
        try {
            // An error in any of these tests ends the whole series and gives 0, since they share
            // one try.
            const auto is = [&aObj](const char *aTest) { return OleCall(aObj, QLatin1String(aTest)).toBool(); };
            if (is("IsLineElement") || is("IsLineStringElement"))
                return cadKind3dPolyline;
            if (is("IsTextElement") || is("IsTextNodeElement"))
                return cadKindText;
            if (is("IsEllipseElement"))
                return cadKindCircle;
        } catch (...) {
        }
        return 0;
    }
    if (CadPlatform != cadAcad && CadPlatform != cadIcad)
        return 0;

    const QString name = PropertyTypeName(aObj).toUpper();
    int code = -1;
    try {
        code = OleGet(aObj, QStringLiteral("EntityType")).toInt();
    } catch (...) {
        code = -1;
    }
    if (name.isEmpty())
        return code;
    // ZwCAD 2010 to 2015 names its two polylines the other way round.
    if (CadPlatform == cadIcad && CadVersion == 215) {
        // These are whole-name comparisons, so other names of this version, such as
        // "ACDBPOLYLINE", still go through the table below.
        if (name == QLatin1String("POLYLINE"))
            return cadKind2dPolyline;
        if (name == QLatin1String("LIGHTWEIGHTPOLYLINE"))
            return cadKindLwPolyline;
    }
    // The first contained text decides: the longer names stand before those they contain.
    static const std::array<std::pair<const char *, int>, 13> kinds{{{"LIGHTWEIGHTPOLYLINE", cadKind2dPolyline},
                                                                     {"ACDB2DPOLYLINE", cadKind2dPolyline},
                                                                     {"3DPOLY", cadKind3dPolyline},
                                                                     {"POLYLINE", cadKindLwPolyline},
                                                                     {"MLINE", cadKindMultiline},
                                                                     {"LINE", cadKindLine},
                                                                     {"MTEXT", cadKindText},
                                                                     {"TEXT", cadKindText},
                                                                     {"BLOCK", cadKindBlockReference},
                                                                     {"IMAGE", cadKindRaster},
                                                                     {"RASTER", cadKindRaster},
                                                                     {"POINT", cadKindPoint},
                                                                     {"CIRCLE", cadKindCircle}}};
    // "ACDB3DPOLYLINE" stops at "3DPOLY"; were "POLYLINE" or "LINE" tried earlier, it would be
    // taken for another kind. Put a new entry before any shorter text it contains.
    for (const auto &[text, kind] : kinds) {
        if (name.contains(QLatin1String(text)))
            return kind;
    }
    return code;
}

// Tries three sources in turn: the plain colour number, then on the IntelliCAD family the
// TrueColor object, then group 62 of the entity's list through LISP. The answer is a colour index
// with 256 for by layer and 0 for by block.
int GetCadEntityColor(const QVariant &aObj)
{
    try {
        return OleGet(aObj, QStringLiteral("color")).toInt();
    } catch (...) {
    }
    // Outside the IntelliCAD family a failed read ends here with 0, not with the -1 of the last
    // fallback.
    if (CadPlatform != cadIcad)
        return 0;
    try {
        const QVariant trueColor = OleGet(aObj, QStringLiteral("TrueColor"));
        switch (OleGet(trueColor, QStringLiteral("ColorMethod")).toInt()) {
        case 192: // by layer
            return 256;
        case 193: // by block
            return 0;
        case 197: // foreground
            return 7;
        default:
            break;
        }
        const int index = OleGet(trueColor, QStringLiteral("ColorIndex")).toInt();
        if (index != 18)
            return index;
        // Some programs answer 18 for a colour they cannot give as an index: it holds only when
        // the entity colour says "by colour index" (195) with index 18.
        const quint32 entityColor = quint32(OleGet(trueColor, QStringLiteral("EntityColor")).toLongLong());
        if ((entityColor >> 24) == 195 && (entityColor & 0xFF) == 18)
            return 18;
    } catch (...) {
    }
    const QVariant value = PropertyGroupByLisp("GetCadEntityColor", aObj, 62, true);
    bool ok = false;
    const int color = value.toInt(&ok);
    // -1 means that no source gave a number; it is not a colour to be set, since SetCadEntityColor
    // reads -1 as by layer.
    return value.isValid() && ok ? color : -1;
}

// Callers may pass -1 for by layer and -2 for by block, which become the indexes 256 and 0; other
// numbers go through unchanged. When both ways of setting fail, the entity keeps its colour and
// the caller is not told.
void SetCadEntityColor(const QVariant &aObj, int aColor)
{
    if (aColor == -1)
        aColor = 256;
    else if (aColor == -2)
        aColor = 0;
    try {
        PropertySet(aObj, QStringLiteral("color"), aColor);
        return;
    } catch (...) {
    }
    try {
        const QVariant trueColor = OleGet(aObj, QStringLiteral("TrueColor"));
        PropertySet(trueColor, QStringLiteral("ColorIndex"), aColor);
        // The changed colour object is assigned back to the entity, so the result does not depend
        // on the entity noticing a change to an object it handed out.
        PropertySet(aObj, QStringLiteral("TrueColor"), trueColor);
    } catch (...) {
    }
}

// Each setting has its own try, so a property the entity refuses does not keep the following ones
// from being applied.
void ApplyActiveCadProperties(const QVariant &aObj)
{
    try {
        PropertySet(aObj, QStringLiteral("Layer"), PropertyActiveName("ActiveLayer"));
    } catch (...) {
    }
    try {
        PropertySet(aObj, QStringLiteral("LineType"), PropertyActiveName("ActiveLinetype"));
    } catch (...) {
    }
    try {
        PropertySet(aObj, QStringLiteral("LineWeight"), PropertySystemVariable(QStringLiteral("CELWEIGHT")));
    } catch (...) {
    }
    try {
        const QString color = PropertySystemVariable(QStringLiteral("CECOLOR")).toString();
        if (color == QLatin1String("BYLAYER")) {
            SetCadEntityColor(aObj, -1);
        } else {
            bool ok = false;
            const int index = color.toInt(&ok);
            // A text that is no number, "BYBLOCK" among them, is set as 0, by block; "3" is set as
            // index 3.
            SetCadEntityColor(aObj, ok ? index : 0);
        }
    } catch (...) {
    }
    try {
        // Reading TextString is only a test: it raises for an entity without text and so skips the
        // next line. Without it, other entities with a "stylename", such as multilines, could be
        // offered a text style.
        OleGet(aObj, QStringLiteral("TextString"));
        PropertySet(aObj, QStringLiteral("stylename"), PropertyActiveName("ActiveTextStyle"));
    } catch (...) {
    }
}

void FixIcadEntityProperties(const QVariant &aObj)
{
    if (CadPlatform != cadIcad)
        return;
    // The first entity passed in settles the question for the later ones. Only an active setting
    // that differs from the default can show anything: with layer "WALLS" active, an entity found
    // on "0" gives state 1. Layer, line type and weight are tried in that order, and the test text
    // is drawn only when all three are at their defaults.
    if (IcadFixState == -1) {
        try {
            const QString layer = PropertyActiveName("ActiveLayer");
            if (layer != QLatin1String("0")) {
                IcadFixState = IcadFixStateOf(aObj, "Layer", layer);
            } else {
                const QString lineType = PropertyActiveName("ActiveLinetype");
                if (lineType.compare(QLatin1String("ByLayer"), Qt::CaseInsensitive) != 0) {
                    IcadFixState = IcadFixStateOf(aObj, "LineType", lineType);
                } else {
                    const int weight = PropertySystemVariable(QStringLiteral("CELWEIGHT")).toInt();
                    IcadFixState = weight != -1 ? IcadFixStateOf(aObj, "LineWeight", weight) : IcadFixStateByTestText();
                }
            }
        } catch (...) {
            // A failure is remembered too: state 0 leaves entities as they are and is not tested
            // again before a reset.
            IcadFixState = 0;
        }
    }
    if (IcadFixState == 1)
        ApplyActiveCadProperties(aObj);
}

void ResetFixIcadEntityProperties()
{
    // The next FixIcadEntityProperties tests again; needed when the answer may no longer hold, for
    // instance with another program.
    IcadFixState = -1;
}

// Fills the record in steps that build on each other: the type name gives the kind, later steps
// may overrule it, and the upper-case name is used again for the line style. A property that
// cannot be read gets a default and does not stop the rest.
void GetCadEntityProperties(const QVariant &aObj, TCadEntityProperties &Props)
{
    Props = TCadEntityProperties();

    // 1. The type name; IntelliCAD names some entities "UnknownType": their DXF name tells.
    QString typeName = PropertyTypeName(aObj);
    if (typeName == QLatin1String("UnknownType")) {
        int entityType = 0;
        try {
            entityType = OleGet(aObj, QStringLiteral("EntityType")).toInt();
        } catch (...) {
            entityType = 0;
        }
        // LISP is used only when the entity type is 0 or unreadable; an unusable handle comes back
        // empty and skips the program.
        const QString handle = entityType == 0 ? PropertyLispHandle("GetCadEntityProperties", aObj) : QString();
        if (!handle.isEmpty()) {
            RunLispProgram(QStringLiteral("(setq rvxtmpstr (cdr(assoc 0 (entget(handent ") + handle +
                           QStringLiteral(")))))"));
            // The pause gives the program time to run the LISP text before its variable is read.
            // If that read fails, the name stays "UnknownType", which matches none of the kinds
            // below.
            WaitClock().Sleep(100);
            try {
                typeName = OleCall(CadDocument, QStringLiteral("GetLispVariable"), {QStringLiteral("rvxtmpstr")})
                               .toString();
            } catch (...) {
            }
        }
    }

    // 2. The kind name: "SPLINE" before "LINE", which it contains.
    const QString upperName = typeName.toUpper();
    if (!upperName.isEmpty()) {
        static const std::array<std::pair<const char *, const char *>, 8> kinds{
            {{"SPLINE", "Spline"}, {"LINE", "Line"}, {"TEXT", "Text"}, {"BLOCK", "Symbol"}, {"POINT", "Point"},
             {"CIRCLE", "Circle"}, {"ELLIPSE", "Ellipse"}, {"ARC", "Arc"}}};
        for (const auto &[text, kind] : kinds) {
            if (upperName.contains(QLatin1String(text))) {
                Props.KindName = QLatin1String(kind);
                break;
            }
        }
    } else {
        try {
            // The numeric type is used only when no name could be read; numbers not listed leave
            // the kind empty.
            switch (OleGet(aObj, QStringLiteral("EntityType")).toInt()) {
            case 21:
            case 22:
                Props.KindName = QStringLiteral("Line");
                break;
            case 33:
                Props.KindName = QStringLiteral("Text");
                break;
            case 6:
                Props.KindName = QStringLiteral("Symbol");
                break;
            case 24:
                Props.KindName = QStringLiteral("Point");
                break;
            case 7:
                Props.KindName = QStringLiteral("Circle");
                break;
            default:
                break;
            }
        } catch (...) {
        }
    }

    // 3. Block name and text.
    if (PropertyTryText(aObj, QStringLiteral("name"), Props.BlockName))
        Props.KindName = QStringLiteral("Symbol");
    // This comes after the block name on purpose: an entity that answers to both "name" and
    // "TextString" ends up as "Text".
    if (PropertyTryText(aObj, QStringLiteral("TextString"), Props.Text))
        Props.KindName = QStringLiteral("Text");

    // 4. Weight and colour in MicroStation's terms.
    try {
        Props.Weight = LineWeightToUstnWeight(OleGet(aObj, QStringLiteral("LineWeight")).toInt());
    } catch (...) {
        Props.Weight = -1;
    }
    // The colour is kept in CadLastPickColor as the CAD program gives it, because the next line
    // stores only the converted MicroStation number in the record.
    CadLastPickColor = GetCadEntityColor(aObj);
    Props.Color = AciToUstnColor(CadLastPickColor);

    // 5. Height and width.
    try {
        Props.Height = OleGet(aObj, QStringLiteral("Height")).toDouble();
    } catch (...) {
        Props.Height = 0;
    }
    // Width comes from the height: 2.5 with a scale factor of 0.8 gives 2.0. Without a readable
    // factor the width equals the height, and without a height it is left at its initial value.
    if (Props.Height > 0) {
        try {
            Props.Width = OleGet(aObj, QStringLiteral("ScaleFactor")).toDouble() * Props.Height;
        } catch (...) {
            Props.Width = Props.Height;
        }
    }

    // 6. Layer.
    if (!PropertyTryText(aObj, QStringLiteral("Layer"), Props.Layer)) {
        const QVariant layer = PropertyGroupByLisp("GetCadEntityProperties", aObj, 8, false);
        Props.Layer = layer.isValid() ? layer.toString() : QString();
    }

    // 7. Line style: a multiline's style, else the line type.
    if (upperName.contains(QLatin1String("MLINE")))
        PropertyTryText(aObj, QStringLiteral("stylename"), Props.LineStyle);
    // "0" stands for continuous and "-1" for by layer; a line type that cannot be read also gives
    // "-1". Other line types keep their own name, and a multiline style already found is not
    // overwritten.
    if (Props.LineStyle.isEmpty()) {
        QString lineType;
        if (!PropertyTryText(aObj, QStringLiteral("LineType"), lineType))
            Props.LineStyle = QStringLiteral("-1");
        else if (lineType.compare(QLatin1String("CONTINUOUS"), Qt::CaseInsensitive) == 0)
            Props.LineStyle = QStringLiteral("0");
        else if (lineType.compare(QLatin1String("BYLAYER"), Qt::CaseInsensitive) == 0)
            Props.LineStyle = QStringLiteral("-1");
        else
            Props.LineStyle = lineType;
    }

    // 8. Text style.
    if (!PropertyTryText(aObj, QStringLiteral("stylename"), Props.TextStyle))
        Props.TextStyle.clear();
}

void ExplodeLastCadEntity()
{
    bool done = false;
    if (CadUseOle && (CadPlatform == cadAcad || CadPlatform == cadIcad)) {
        try {
            // Must run before the index is worked out, because it sets CadIcadItemBase. With 12
            // entities the last one is at index 11 when counting from 0 and at 12 when counting
            // from 1.
            DetectIcadItemIndexBase();
            const int count = OleGet(CadModelSpace, QStringLiteral("Count")).toInt();
            const int index = count - 1 + CadIcadItemBase;
            const QVariant item = OleCall(CadModelSpace, QStringLiteral("Item"), {index});
            // Remembered before exploding, as it is the only way to tell afterwards whether the
            // same entity still stands at this index.
            const QString handle = OleGet(item, QStringLiteral("Handle")).toString();
            if (CadVersion == 218) {
                SendCadCommandEx(QStringLiteral("_EXPLODE\r_L\r\r"), true);
            } else {
                try {
                    OleCall(item, QStringLiteral("Explode"));
                } catch (...) {
                }
            }
            // Success is judged by the drawing, not by the call, whose errors were swallowed
            // above. A different handle at the old index means that parts took the entity's place;
            // the same handle with a higher count means that parts were added and the original is
            // still there.
            const QVariant after = OleCall(CadModelSpace, QStringLiteral("Item"), {index});
            if (OleGet(after, QStringLiteral("Handle")).toString() != handle) {
                done = true;
            } else if (OleGet(CadModelSpace, QStringLiteral("Count")).toInt() > count) {
                // The parts were added behind it: the exploded entity itself goes.
                OleCall(item, QStringLiteral("Delete"));
                done = true;
            }
        } catch (...) {
        }
    }
    // Reached without automation, after an automation error, or when neither sign of success was
    // seen; the program's own command then works on the last entity.
    if (!done)
        RunLispProgram(QStringLiteral("(command \"_.EXPLODE\" \"_L\")"));
}

void GetCadLayerNames(bool aSort, QString &Names)
{
    Names.clear();
    EnsureCadPlatform();
    // The return value tells whether this call opened the connection; only then is it closed again
    // below, so a connection the caller already had stays open.
    const bool opened = ConnectCad();
    QStringList names;
    if (CadPlatform == cadRvxCad) {
        if (const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor()) {
            try {
                names = editor->EditorLayerNames();
            } catch (...) {
                names.clear();
            }
        }
    } else if (CadUseOle && (CadPlatform == cadAcad || CadPlatform == cadIcad)) {
        names = PropertyTableNames(QStringLiteral("Layers"));
    } else if (CadUseOle && CadPlatform == cadUstn) {
        ConnectCadOle(); // the design file may have changed since the connection
        try {
            const QVariant levels = OleGet(OleGet(CadApplication, QStringLiteral("ActiveDesignFile")), QStringLiteral("Levels"));
            const int count = OleGet(levels, QStringLiteral("Count")).toInt();
            // Levels are read from 1 to Count, unlike the AutoCAD tables, which are asked for
            // index 0 as well.
            for (int i = 1; i <= count; ++i) {
                try {
                    names << OleGet(OleCall(levels, QStringLiteral("Item"), {i}), QStringLiteral("Name")).toString();
                } catch (...) {
                }
            }
        } catch (...) {
        }
    }
    if (opened)
        DisconnectCad();
    if (aSort) {
        names.sort(Qt::CaseInsensitive);
        // Empty names sort to the front and would leave blank lines there, which the trimming
        // removes. The unsorted list keeps the program's order and any empty names.
        Names = names.join(QStringLiteral("\r\n")).trimmed();
    } else {
        Names = names.join(QStringLiteral("\r\n"));
    }
}

// Unlike GetCadLayerNames, this opens no connection: the caller must already have one with
// automation on the AutoCAD or IntelliCAD family, otherwise the list is empty.
void GetCadBlockNames(QString &Names)
{
    Names.clear();
    if (!CadUseOle || (CadPlatform != cadAcad && CadPlatform != cadIcad))
        return;
    QStringList names;
    for (const QString &name : PropertyTableNames(QStringLiteral("Blocks"))) {
        // Model and paper space and anonymous blocks are no blocks a user inserts.
        if (!name.startsWith(QLatin1Char('*')))
            names << name;
    }
    Names = names.join(QStringLiteral("\r\n"));
}
