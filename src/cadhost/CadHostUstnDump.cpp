// MicroStation's element dump on the host: the in-process library's export "cvnDumpProc" writes
// the automation form, and the link's BASIC element-dump macro, played as a whole program, writes
// the macro's form. Both walk the host's elements as the element face sees them.
//
// The two forms differ in their line ends and numbers: the automation writer ends every line with
// CR LF and writes reals in a fixed 23-character scientific field; the macro prints each record
// with one Print statement (a lone CR between its lines, CR LF after it) and numbers as BASIC
// prints them, with a blank where a minus would stand and one after every number.
#include "CadHostObjects_p.h"
#include "CadHostUstnElements_p.h"

#include "AutomationRuntime.h"
#include "CadEntityXdata.h"
#include "CadModelIntf.h"
#include "CadTypesTools.h"
#include "DocumentCadHost.h"
#include "InvariantNumbers.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <charconv>
#include <cmath>
#include <optional>

namespace {

// The types the automation writer's scan of a whole model takes.
const QSet<int> &DumpScannedTypes()
{
    // The scan of mode 0 filters by this set; the selection and the single element of
    // DumpJobElements are written whatever their type. Types 1, 13 and 34 have a name in
    // DumpBasicTypeName but are left out here, so a model scan passes over them.
    static const QSet<int> types{2, 3, 4, 6, 7, 11, 12, 14, 15, 16, 17, 22, 35, 36, 37};
    return types;
}

// A design file keeps an element every 256 bytes on the host (CadHostUstnFilePosition).
constexpr qint64 DumpElementSize = 256;

// The element types as the macro's ElemTypeName$ names them.
QString DumpBasicTypeName(int aType)
{
    // A type without a name gives an empty string. The macro form then still prints the TypeName
    // record, with an empty value, so the records after it keep their places.
    switch (aType) {
    case 1: return QStringLiteral("CellLibraryHdr");
    case 2: return QStringLiteral("CellHeader");
    case 3: return QStringLiteral("Line");
    case 4: return QStringLiteral("LineString");
    case 6: return QStringLiteral("Shape");
    case 7: return QStringLiteral("TextNode");
    case 11: return QStringLiteral("Curve");
    case 12: return QStringLiteral("ComplexString");
    case 13: return QStringLiteral("Conic");
    case 14: return QStringLiteral("ComplexShape");
    case 15: return QStringLiteral("Ellipse");
    case 16: return QStringLiteral("Arc");
    case 17: return QStringLiteral("Text");
    case 22: return QStringLiteral("PointString");
    case 34: return QStringLiteral("SharedCellDefinition");
    case 35: return QStringLiteral("SharedCell");
    case 36: return QStringLiteral("MultiLine");
    case 37: return QStringLiteral("Tag");
    default: return QString();
    }
}

// The same four types as the isCell function in the macro's text. In the macro form they carry a
// CellName, a rotation and an origin; the automation form tests for types 2 and 35 itself.
bool DumpIsCell(int aType)
{
    return aType == 1 || aType == 2 || aType == 34 || aType == 35;
}

// A value line must stay one line: a line break inside would shift every record after it.
const QString &DumpOneLine(const QString &aText, const char *aKey)
{
    // The exception is raised while the text is being built. In the automation dump it ends the
    // whole dump, since one call writes all elements; in the macro dump DumpAddMacroElement
    // catches it and drops that one element.
    if (aText.contains(QLatin1Char('\r')) || aText.contains(QLatin1Char('\n')))
        throw EOleError(QStringLiteral("The element's %1 holds a line break and cannot be dumped").arg(QLatin1String(aKey)));
    return aText;
}

// Guards the number writers below against infinity and NaN, which have no digits or exponent to
// print. The key is used for the message alone, so a failed dump tells which value stopped it.
double DumpFinite(double aValue, const char *aKey)
{
    if (!std::isfinite(aValue))
        throw EOleError(QStringLiteral("The element's %1 is no number and cannot be dumped").arg(QLatin1String(aKey)));
    return aValue;
}

// ---------------------------------------------------------------------------------------------
// The automation form

// A blank or a minus, one digit, a point, 14 digits, "E", the exponent's sign and four digits.
QString DumpAutomationReal(double aValue, const char *aKey)
{
    // This check has to come first: for infinity or NaN to_chars writes a word without an "e", and
    // the search for the exponent below would find no position to cut at.
    const double value = DumpFinite(aValue, aKey);
    // The longest text is one digit, a point, 14 digits and an exponent such as "e+308", 21
    // characters, so 64 leave ample room and the error code of to_chars needs no look.
    char buffer[64];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
    const std::string text(buffer, r.ptr);
    const size_t e = text.find('e');
    int exponent = 0;
    // from_chars reads a minus but not a plus, so a plus is stepped over. With 1234.5 the text is
    // "1.23450000000000e+03", the exponent is read as 3, and the result becomes "
    // 1.23450000000000E+0003", 23 characters long.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    // The sign comes from the comparison and the digits from the absolute value, so a negative
    // zero is written with a blank like a plain zero.
    QString result = value < 0 ? QStringLiteral("-") : QStringLiteral(" ");
    result += QString::fromLatin1(text.data(), qsizetype(e)) + QLatin1Char('E') + (exponent < 0 ? QLatin1Char('-') : QLatin1Char('+'));
    result += QString::number(std::abs(exponent)).rightJustified(4, QLatin1Char('0'));
    return result;
}

// Builds the automation form in memory. One object must serve the whole dump, because the cell
// names it remembers decide whether a later cell still gets its components.
class TAutomationDump
{
public:
    explicit TAutomationDump(bool aFullInfo) : FFullInfo(aFullInfo) {}

    // Writes an element and, by recursion, its components one level deeper. The level is repeated
    // after both StartElement and EndElement, so a reader can pair them without counting.
    void WriteElement(int aLevel, const TCadHostUstnDumpElement &aElement)
    {
        Line(QStringLiteral("StartElement"));
        Line(QString::number(aLevel));
        // The answer of WriteElementInfo, not the Complex flag alone, decides on the components: a
        // named cell met before keeps its header records but gets no nested elements.
        if (WriteElementInfo(aElement))
            for (const TCadHostUstnDumpElement &component : aElement.Components)
                WriteElement(aLevel + 1, component);
        Line(QStringLiteral("EndElement"));
        Line(QString::number(aLevel));
    }

    QString Text() const { return FText; }

private:
    void Line(const QString &aText)
    {
        FText += aText;
        FText += QStringLiteral("\r\n");
    }
    // A record is two lines, the key and then its value. The value passes DumpOneLine because a
    // reader that goes by line pairs would lose step after a broken value.
    void Record(const char *aKey, const QString &aValue)
    {
        Line(QLatin1String(aKey));
        Line(DumpOneLine(aValue, aKey));
    }
    void Real(const char *aKey, double aValue)
    {
        Line(QLatin1String(aKey));
        Line(DumpAutomationReal(aValue, aKey));
    }
    // The key is written once and followed by three bare number lines for x, y and z, so a point
    // takes four lines and not three key and value pairs.
    void Point(const char *aKey, const std::array<double, 3> &aPoint)
    {
        Line(QLatin1String(aKey));
        for (const double v : aPoint)
            Line(DumpAutomationReal(v, aKey));
    }
    void Rotation(const std::array<double, 9> &aMatrix)
    {
        // The nine values follow the key row by row, then the angle in radians. The second row of
        // the identity is (0, 1): atan2 gives a quarter turn, and taking a quarter turn off leaves
        // 0. The result is not brought into one range: the second row (-0.707, -0.707) gives -135
        // degrees less 90, which is -225 degrees.
        Line(QStringLiteral("RotationMatrix"));
        for (const double v : aMatrix)
            Line(DumpAutomationReal(v, "RotationMatrix"));
        // The angle of the matrix's second row, a quarter turn back.
        Real("Rotation", std::atan2(aMatrix[4], aMatrix[3]) - M_PI / 2);
    }
    void Axes(double aPrimary, double aSecondary)
    {
        Real("PrimaryAxis", aPrimary);
        Real("SecondaryAxis", aSecondary);
    }

    // Writes the records of one element in the fixed order of the form and returns whether its
    // components are to follow. Without full info, symbology, text size and font, and the measures
    // of arcs and ellipses are left out, while type, cell data and points stay.
    bool WriteElementInfo(const TCadHostUstnDumpElement &aElement)
    {
        const int type = aElement.Type;
        bool components = aElement.Complex;
        Record("Type", QString::number(type));
        Record("TypeName", QStringLiteral("?"));
        Record("Props", QStringLiteral("0"));
        if (FFullInfo) {
            // Here FilePos holds the element's id, the number its hexadecimal handle stands for,
            // and not the FilePos field: handle 1F gives 31. Dump mode 4 takes that same decimal
            // number to find the element again.
            Record("FilePos", QString::number(aElement.Id));
            // A cell header shows the symbology of its first component.
            const TCadHostUstnDumpElement &source = type == 2 && !aElement.Components.empty() ? aElement.Components.front() : aElement;
            // The header's own level steps in when the first component names none, so a cell does
            // not lose its level through a component without one.
            Record("LevelName", source.LevelName.isEmpty() ? aElement.LevelName : source.LevelName);
            Record("Color", QString::number(source.Color));
            Record("Wt", QString::number(source.Weight));
            // A missing style name is written as "0", the name DumpElementFrom also uses for an
            // element without a line style.
            Record("Style", source.Style.isEmpty() ? QStringLiteral("0") : source.Style);
            // The exact comparison works because DumpElementFrom puts exactly 1.0 for a scale that
            // is zero or negative. The record is therefore absent for an unscaled style, and a
            // reader has to take 1 when it is missing.
            if (source.StyleScale != 1.0)
                Real("StyleScale", source.StyleScale);
            Record("Cplx", aElement.Complex ? QStringLiteral("1") : QStringLiteral("0"));
            if (!aElement.XData.isEmpty())
                Record("XData", aElement.XData);
        }
        if (type == 2 || type == 35) {
            // The name has to be looked up before it is inserted, or even the first cell of a name
            // would seem written already. Of two cells named DOOR the first gets its components
            // and the second just the header, rotation and scales. The comparison heeds case, and
            // cells nested as components use the same set.
            Record("CellName", aElement.CellName);
            // A cell's geometry is written once per name; an unnamed cell always carries it.
            components = aElement.CellName.isEmpty() || !FCellNames.contains(aElement.CellName);
            // The name is stored before the components are written, so a cell of the same name
            // nested inside this one is written as a header alone. An unnamed cell puts an empty
            // string in the set, which does no harm because the test above asks for an empty name
            // first.
            FCellNames.insert(aElement.CellName);
            Rotation(aElement.Rotation);
            Axes(aElement.XScale, aElement.YScale);
        }
        if (type == 2 || type == 35 || type == 37 || type == 7 || type == 17 || type == 15 || type == 16)
            Point("Origin", aElement.Origin);
        if (type == 3) {
            Point("StartPoint", aElement.Start);
            Point("EndPoint", aElement.End);
        }
        // PtCount is written even when it is 0 for these types, except for type 36, which has the
        // record just when it has vertices.
        if (type == 4 || type == 6 || type == 11 || type == 22 || (type == 36 && !aElement.Vertices.empty())) {
            Record("PtCount", QString::number(aElement.Vertices.size()));
            for (const std::array<double, 3> &vertex : aElement.Vertices)
                Point("Vertex", vertex);
        }
        // An empty text leaves out the String record altogether, whereas the macro form prints it
        // with an empty value.
        if (type == 17) {
            if (!aElement.Text.isEmpty())
                Record("String", aElement.Text);
            if (FFullInfo) {
                Real("ChWidth", aElement.TextWidth);
                Real("ChHeight", aElement.TextHeight);
                Record("Font", QString::number(aElement.Font));
                Record("FontName", aElement.FontName);
                Record("Justification", QString::number(aElement.Justification));
                Rotation(aElement.Rotation);
            }
        }
        // Arcs take their axes, angles and rotation in full info alone; the short form knows them
        // by type and origin.
        if (FFullInfo && type == 16) {
            Axes(aElement.PrimaryAxis, aElement.SecondaryAxis);
            Real("StartAngle", aElement.StartAngle);
            Real("SweepAngle", aElement.SweepAngle);
            Rotation(aElement.Rotation);
        }
        if (FFullInfo && type == 15) {
            Axes(aElement.PrimaryAxis, aElement.SecondaryAxis);
            Rotation(aElement.Rotation);
        }
        return components;
    }

    bool FFullInfo;
    // Names of the cells whose headers are written so far. It lasts as long as the dump object, so
    // it spans the top-level elements as well as nested ones.
    QSet<QString> FCellNames;
    QString FText;
};

// ---------------------------------------------------------------------------------------------
// The macro's form

// A number as Print writes it after a ";": a blank where a minus would stand, and one after it.
QString DumpBasicNumber(double aValue, const char *aKey)
{
    return CadHostUstnBasicNumber(DumpFinite(aValue, aKey)) + QLatin1Char(' ');
}

// Builds the macro's form in memory. Unlike TAutomationDump it carries nothing from one element to
// the next, so every cell is written with its components and elements may be dumped one at a time
// and joined.
class TBasicDump
{
public:
    explicit TBasicDump(bool aV8) : FV8(aV8) {}

    // Writes the outer StartElement and EndElement pair; ShowComponent brackets what lies deeper.
    // A caller must use this method and not ShowComponent, or the top element would stand without
    // its pair.
    void ProcessElement(int aLevel, const TCadHostUstnDumpElement &aElement)
    {
        Print({QStringLiteral("StartElement"), DumpBasicNumber(aLevel, "StartElement")});
        ShowComponent(aLevel, aElement);
        Print({QStringLiteral("EndElement"), DumpBasicNumber(aLevel, "EndElement")});
    }

    QString Text() const { return FText; }

private:
    // One Print statement: its parts separated by a lone CR, the line ended by CR LF.
    void Print(const QStringList &aParts)
    {
        FText += aParts.join(QLatin1Char('\r'));
        FText += QStringLiteral("\r\n");
    }
    void Number(const char *aKey, double aValue) { Print({QLatin1String(aKey), DumpBasicNumber(aValue, aKey)}); }
    void String(const char *aKey, const QString &aValue) { Print({QLatin1String(aKey), DumpOneLine(aValue, aKey)}); }
    void Point(const QString &aKey, const std::array<double, 3> &aPoint)
    {
        // Held in a local because the three number calls take a bare pointer to the key and need
        // it alive until the statement ends.
        const QByteArray key = aKey.toLatin1();
        Print({aKey, DumpBasicNumber(aPoint[0], key.constData()), DumpBasicNumber(aPoint[1], key.constData()),
               DumpBasicNumber(aPoint[2], key.constData())});
    }
    void Rotation(const std::array<double, 9> &aMatrix)
    {
        // The matrix and the angle come from a single Print statement in the macro, so the twelve
        // parts (two keys, nine values and the angle) are joined by lone CRs and just the last is
        // followed by CR LF.
        QStringList parts{QStringLiteral("RotationMatrix")};
        for (const double v : aMatrix)
            parts << DumpBasicNumber(v, "RotationMatrix");
        // Atn2 of the first row: the angle of (m0, m1).
        parts << QStringLiteral("Rotation") << DumpBasicNumber(std::atan2(aMatrix[1], aMatrix[0]), "Rotation");
        // The macro calls Atn2 with x first, as Atn2(rm(0, 0), rm(0, 1)), while std::atan2 takes y
        // first; hence the swapped order of m1 and m0 above. For the first row (0, 1) both give a
        // quarter turn.
        Print(parts);
    }

    // An element and, for a header, its components one level deeper, all in one walk.
    void ShowComponent(int aLevel, const TCadHostUstnDumpElement &aElement)
    {
        ShowElemInfo(aElement);
        // Both tests are needed: a header with no components must not open a bracket one level
        // deeper, as there would be no element to put in it.
        if (aElement.Complex && !aElement.Components.empty()) {
            Print({QStringLiteral("StartElement"), DumpBasicNumber(aLevel + 1, "StartElement")});
            for (size_t i = 0; i < aElement.Components.size(); ++i) {
                // Siblings are parted by closing and reopening the bracket, as the macro's loop
                // does. A header at level 0 with two components gives StartElement 0, the header,
                // StartElement 1, the first, EndElement 1, StartElement 1, the second, EndElement
                // 1, EndElement 0.
                if (i > 0) {
                    Print({QStringLiteral("EndElement"), DumpBasicNumber(aLevel + 1, "EndElement")});
                    Print({QStringLiteral("StartElement"), DumpBasicNumber(aLevel + 1, "StartElement")});
                }
                ShowComponent(aLevel + 1, aElement.Components[i]);
            }
            Print({QStringLiteral("EndElement"), DumpBasicNumber(aLevel + 1, "EndElement")});
        }
    }

    void ShowElemInfo(const TCadHostUstnDumpElement &aElement)
    {
        // The records below keep the order of the Print statements in the macro's ShowElemInfo, on
        // which a reader of the dump may depend. A new record belongs at the place its statement
        // has there.
        const int type = aElement.Type;
        Number("Type", type);
        String("TypeName", DumpBasicTypeName(type));
        Number("Props", 0);
        // This form writes the position in the design file, not the id that the automation form
        // puts under the same key. Converting to double for the printer is exact for whole numbers
        // up to 2 to the power 53.
        Number("FilePos", double(aElement.FilePos));
        // The fixed size agrees with the spacing of the file positions, so adding Size to FilePos
        // gives the position of the next top-level element, which is how the macro's own walk
        // steps on.
        Number("Size", double(DumpElementSize));
        Number("Class", 0);
        Number("GGroup", 0);
        Number("Level", aElement.LevelNumber);
        // The two branches answer to DumpMacroLevelV8 and DumpMacroLevelV7: the V7 text prints the
        // constants 0 and an empty name, so a level name known to the host must not show up there.
        if (FV8) {
            Number("LevelCode", aElement.LevelNumber);
            String("LevelName", aElement.LevelName);
        } else {
            Number("LevelCode", 0);
            String("LevelName", QString());
        }
        Number("Color", aElement.Color);
        Number("Wt", aElement.Weight);
        Number("Style", aElement.StyleNumber);
        Number("Cplx", aElement.Complex ? 1 : 0);
        if (DumpIsCell(type)) {
            String("CellName", aElement.CellName);
            Rotation(aElement.Rotation);
        }
        // CadHostUstnDumpElementOf fills the range for the element it is asked for, and just when
        // the entity has a bounding box; DumpElementFrom sets none for components.
        if (aElement.HasRange) {
            Point(QStringLiteral("RangeLow"), aElement.RangeLow);
            Point(QStringLiteral("RangeHigh"), aElement.RangeHigh);
        }
        if (DumpIsCell(type) || type == 7 || type == 17 || type == 15 || type == 16 || type == 37)
            Point(QStringLiteral("Origin"), aElement.Origin);
        if (type == 3) {
            Point(QStringLiteral("StartPoint"), aElement.Start);
            Point(QStringLiteral("EndPoint"), aElement.End);
        }
        // A copy, so that a line without vertices can be given its two ends. Such a line prints
        // StartPoint and EndPoint and then PtCount 2 with the same two points as Vertex records,
        // since the macro asks every element for its points.
        std::vector<std::array<double, 3>> points = aElement.Vertices;
        if (type == 3 && points.empty())
            points = {aElement.Start, aElement.End};
        // With no points there is no PtCount at all, as in the macro's "If n > 0"; the automation
        // form would write a count of 0 for a line string.
        if (!points.empty() && (type == 3 || type == 4 || type == 6 || type == 11 || type == 22 || type == 36)) {
            Number("PtCount", double(points.size()));
            for (const std::array<double, 3> &vertex : points)
                Point(QStringLiteral("Vertex"), vertex);
        }
        // Text nodes share the size, font, justification and rotation records with texts, but
        // String and the field count belong to type 17 alone. An empty text still prints String
        // here.
        if (type == 17 || type == 7) {
            Number("ChWidth", aElement.TextWidth);
            Number("ChHeight", aElement.TextHeight);
            Number("Font", aElement.Font);
            String("FontName", aElement.FontName);
            Number("Justification", aElement.Justification);
            if (type == 17) {
                String("String", aElement.Text);
                // A count of 0 tells the reader that no EDF records follow.
                Number("EDFields", 0);
            }
            Rotation(aElement.Rotation);
        }
        // Arcs and ellipses share axes and rotation; the two angles stand between them for arcs
        // alone, so the order of the tests must stay as it is.
        if (type == 16 || type == 15) {
            Number("PrimaryAxis", aElement.PrimaryAxis);
            Number("SecondaryAxis", aElement.SecondaryAxis);
            if (type == 16) {
                Number("StartAngle", aElement.StartAngle);
                Number("SweepAngle", aElement.SweepAngle);
            }
            Rotation(aElement.Rotation);
        }
    }

    bool FV8;
    QString FText;
};

} // namespace

// All elements go through one TAutomationDump, so a cell name written with the first element
// suppresses the components of a like-named cell in the last. Splitting the list over several
// calls would change the text.
QString CadHostUstnDumpAutomationText(const std::vector<TCadHostUstnDumpElement> &aElements, bool aFullInfo)
{
    TAutomationDump dump(aFullInfo);
    for (const TCadHostUstnDumpElement &element : aElements)
        dump.WriteElement(0, element);
    return dump.Text();
}

// The text for a list equals the joined texts of its elements, because TBasicDump keeps no state
// between them. DumpAddMacroElement relies on this and passes one element per call.
QString CadHostUstnDumpBasicText(const std::vector<TCadHostUstnDumpElement> &aElements, bool aV8)
{
    TBasicDump dump(aV8);
    for (const TCadHostUstnDumpElement &element : aElements)
        dump.ProcessElement(0, element);
    return dump.Text();
}

// ---------------------------------------------------------------------------------------------
// The host's elements

namespace {

// A name's place in a table of the drawing, from 1; 0 when the table lacks it.
template <class TTable>
int DumpPlaceIn(const std::shared_ptr<TTable> &aTable, const QString &aName)
{
    // A missing table ends the loop at once and gives 0. Places count from 1 so that 0 stays free
    // for "not found"; the first entry with the name wins, and case is ignored.
    for (int i = 0; aTable && i < aTable->Get_Count(); ++i)
        if (aTable->Item(i)->Get_Name().compare(aName, Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

// The dump's element from the element form: the level's and the line style's numbers are their
// places in the drawing's tables (0 for a solid line), components sit at the positions after
// their header's.
TCadHostUstnDumpElement DumpElementFrom(TDocumentCadHost &aHost, const TCadHostUstnGeometry &aGeometry, qint64 aFilePos)
{
    TCadHostUstnDumpElement element;
    element.Type = aGeometry.Type;
    element.FilePos = aFilePos;
    element.LevelName = aGeometry.Level;
    // The number is 0 both for an element without a level and for a level the drawing's table
    // lacks; the name is kept as it is in either case.
    element.LevelNumber = aGeometry.Level.isEmpty() ? 0 : DumpPlaceIn(aHost.Drawing()->Get_Layers(), aGeometry.Level);
    element.Color = aGeometry.Color;
    element.Weight = aGeometry.LineWeight;
    element.Style = aGeometry.LineStyle.isEmpty() ? QStringLiteral("0") : aGeometry.LineStyle;
    // The style "0" is not looked up, so it gets 0 even if the linetype table should hold an entry
    // of that name.
    element.StyleNumber = element.Style == QLatin1String("0") ? 0 : DumpPlaceIn(aHost.Drawing()->Get_Linetypes(), element.Style);
    // A scale of zero or less counts as not set. Exactly 1.0 is stored, which the automation
    // writer tests for to leave out StyleScale.
    element.StyleScale = aGeometry.LineStyleScale > 0 ? aGeometry.LineStyleScale : 1.0;
    element.Complex = aGeometry.IsComplex();
    // Arcs and ellipses are placed by their centre, so both writers can print one Origin field for
    // all types.
    element.Origin = aGeometry.Type == 15 || aGeometry.Type == 16 ? aGeometry.Centre : aGeometry.Origin;
    element.Start = aGeometry.StartPoint;
    element.End = aGeometry.EndPoint;
    element.Vertices = aGeometry.Vertices;
    element.Rotation = aGeometry.Rotation;
    element.PrimaryAxis = aGeometry.PrimaryRadius;
    element.SecondaryAxis = aGeometry.SecondaryRadius;
    element.StartAngle = aGeometry.StartAngle;
    element.SweepAngle = aGeometry.SweepAngle;
    element.CellName = aGeometry.CellName;
    element.XScale = aGeometry.Scale[0];
    element.YScale = aGeometry.Scale[1];
    element.Text = aGeometry.Text;
    element.TextWidth = aGeometry.TextWidth;
    element.TextHeight = aGeometry.TextHeight;
    element.Font = aGeometry.FontNumber;
    element.FontName = aGeometry.FontName;
    element.Justification = aGeometry.Justification;
    // Components are numbered on from the header by ones: a header at 512 has components at 513
    // and 514. As these are no multiples of the element size, DumpHandleAtFilePos finds no element
    // there.
    qint64 position = aFilePos;
    for (const TCadHostUstnGeometry &component : aGeometry.Components)
        element.Components.push_back(DumpElementFrom(aHost, component, ++position));
    return element;
}

// The element's "ARVEX" data joined as the link joins an XDatum array.
QString DumpXDataText(TDocumentCadHost &aHost, const QString &aHandle)
{
    // An element without this data gives an empty text, and the automation writer then leaves out
    // its XData record.
    const std::optional<TCadHostXData> data = aHost.EntityXData(aHandle, QStringLiteral("ARVEX"));
    if (!data)
        return QString();
    QVariantList datums;
    // Codes and values are parallel lists; the loop stops at the shorter one, so a code without a
    // value is dropped instead of being read past the end.
    for (qsizetype i = 0; i < data->Codes.size() && i < data->Values.size(); ++i) {
        QVariantMap datum{{QStringLiteral("Type"), data->Codes.at(i)}};
        // Code 1011 is a position in DXF extended data, so its value becomes a point; the other
        // codes pass as text. A coordinate missing from the list counts as 0, because value()
        // answers an absent index with an empty variant.
        if (data->Codes.at(i) == 1011) {
            const QVariantList xyz = data->Values.at(i).toList();
            datum.insert(QStringLiteral("Value"), CadHostUstnPoint3d(xyz.value(0).toDouble(), xyz.value(1).toDouble(),
                                                                     xyz.value(2).toDouble()));
        } else
            datum.insert(QStringLiteral("Value"), data->Values.at(i).toString());
        datums << QVariant(datum);
    }
    QString text;
    XDatumArrayToText(QVariant(datums), text);
    return text;
}

} // namespace

TCadHostUstnDumpElement CadHostUstnDumpElementOf(TDocumentCadHost &aHost, const QString &aHandle)
{
    // Turns a handle into the dump's element, for the library's job as well as for the macro.
    // Failure is an EOleError, and the callers differ in how they take it: the model scan and the
    // macro pass over the element, while the selection and the single element of the job fail as a
    // whole.
    const std::shared_ptr<ICadModelEntity> entity = aHost.EntityByHandle(aHandle);
    if (!entity)
        throw EOleError(QStringLiteral("Element %1 is not in the model").arg(aHandle));
    bool ok = false;
    // The handle is read as a hexadecimal number, so 1F gives the id 31. A handle that is no such
    // number, or is zero, is refused because the id has to lead back to the element.
    const qint64 id = aHandle.toLongLong(&ok, 16);
    if (!ok || id <= 0)
        throw EOleError(QStringLiteral("The element's handle %1 gives no id").arg(aHandle));
    TCadHostUstnDumpElement element = DumpElementFrom(aHost, CadHostUstnGeometryOf(aHost, entity), CadHostUstnFilePosition(aHost, aHandle));
    // Id and XData are set here and not in DumpElementFrom, as they are looked up by the handle of
    // the entity, which the components of a geometry do not bring with them.
    element.Id = id;
    element.XData = DumpXDataText(aHost, aHandle);
    TCadPoint3D low, high;
    // HasRange is set on success alone, so an entity without a box leaves out the range records
    // and does not report a box at the origin.
    if (entity->GetBoundingBox(low, high)) {
        element.HasRange = true;
        element.RangeLow = {low.X, low.Y, low.Z};
        element.RangeHigh = {high.X, high.Y, high.Z};
    }
    return element;
}

// ---------------------------------------------------------------------------------------------
// The library's dump job

namespace {

// The elements a dump mode takes: 0 the scan of the model, 1 the selection, 4 the element of the
// id. An element that cannot be written fails the whole dump, as a failed enumeration does.
std::vector<TCadHostUstnDumpElement> DumpJobElements(TDocumentCadHost &aHost, int aMode, const QString &aId)
{
    std::vector<TCadHostUstnDumpElement> elements;
    switch (aMode) {
    case 0:
        // The scan sees elements only: an entity with no element form is passed over.
        for (const QString &handle : aHost.EntityHandles()) {
            // Declared outside the try block so that it is still there for the type test; it stays
            // empty when the element cannot be built, and the entity is then passed over.
            std::optional<TCadHostUstnDumpElement> element;
            try {
                element = CadHostUstnDumpElementOf(aHost, handle);
            } catch (const EOleError &) {
            }
            if (element && DumpScannedTypes().contains(element->Type))
                elements.push_back(std::move(*element));
        }
        break;
    case 1:
        // Handles of the selection that are no longer in the drawing are skipped, but an entity
        // that is there and has no element form lets the exception through and fails the dump.
        for (const QString &handle : aHost.PickFirstSelection())
            if (aHost.EntityByHandle(handle))
                elements.push_back(CadHostUstnDumpElementOf(aHost, handle));
        break;
    case 4: {
        // At most 18 digits keep the number below the limit of a 64-bit integer, so the conversion
        // below cannot overflow. Signs, letters and an empty id fail the pattern.
        static const QRegularExpression decimal(QStringLiteral("^\\d{1,18}$"));
        const QString id = aId.trimmed();
        // The inverse of the id in the FilePos record: "31" becomes the handle "1F". Anything but
        // a decimal number gives an empty handle and so ends in the same error as an unknown
        // element.
        const QString handle = decimal.match(id).hasMatch() ? QString::number(id.toLongLong(), 16).toUpper() : QString();
        if (handle.isEmpty() || !aHost.EntityByHandle(handle))
            throw EOleError(QStringLiteral("cvnDumpProc: no element %1").arg(aId.left(40)));
        elements.push_back(CadHostUstnDumpElementOf(aHost, handle));
        break;
    }
    default:
        // Reached for modes such as 2 and 3, and after the short form's 10 is taken off, so 12 is
        // reported here as 2.
        throw EOleError(QStringLiteral("cvnDumpProc: no dump mode %1").arg(aMode));
    }
    return elements;
}

} // namespace

void CadHostDumpJob(TDocumentCadHost &aHost, const QString &aParameterPath)
{
    // CR LF stands first in the alternation so that it counts as one break; taken as two, it would
    // put an empty line after each line and shift the parameters.
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|\r|\n"));
    const std::optional<QString> parameters = TDocumentCadHost::ReadFileText(aParameterPath);
    if (!parameters)
        throw EOleError(QStringLiteral("cvnDumpProc: cannot read the parameter file %1").arg(aParameterPath));
    const QStringList lines = parameters->split(lineBreaks);
    const QString dumpPath = lines.value(1);
    const QString refFileId = lines.value(2);
    const QString promptOrId = lines.value(3);
    bool modeRead = false;
    int mode = lines.value(4).trimmed().toInt(&modeRead);
    // An old dump never passes for a new one.
    if (!dumpPath.isEmpty() && QFileInfo(dumpPath).isFile())
        QFile::remove(dumpPath);
    // Stays false on every path but a completed write. Failures after this point are traced and
    // reported as 0 in the answer file, not thrown to the caller.
    bool written = false;
    // These checks come after the old dump has been removed, so a refused job leaves no dump from
    // an earlier run at the path.
    if (aHost.Face() != TCadHostFace::Ustn) {
        aHost.TraceEvent(QStringLiteral("element dump not written: no MicroStation"));
    } else if (lines.size() < 5 || !modeRead || dumpPath.isEmpty()) {
        aHost.TraceEvent(QStringLiteral("element dump not written: the parameter file %1 holds no dump path and mode").arg(aParameterPath));
    } else {
        // Adding 10 to a mode asks for the short form: 4 dumps one element with full info, and 14
        // dumps the same element without it.
        const bool fullInfo = mode < 10;
        if (!fullInfo)
            mode -= 10;
        // The text is complete before the file is written. An element that fails, even the last,
        // therefore ends the job with nothing yet on the disk.
        try {
            // A reference file's id cannot be served by the host's single drawing, so it is
            // refused. Dumping the active model in its place would pass off the wrong elements as
            // the reference's.
            if (!refFileId.isEmpty())
                throw EOleError(QStringLiteral("cvnDumpProc: no reference attachment %1").arg(refFileId.left(40)));
            const QString text = CadHostUstnDumpAutomationText(DumpJobElements(aHost, mode, promptOrId), fullInfo);
            written = aHost.WriteAnswerFile(dumpPath, TDocumentCadHost::EncodeFileText(text), false);
            aHost.TraceEvent(written ? QStringLiteral("element dump \"%1\"").arg(dumpPath)
                                     : QStringLiteral("element dump not written: cannot write \"%1\"").arg(dumpPath));
        } catch (const EOleError &e) {
            // No partial dump is left behind.
            aHost.TraceEvent(QStringLiteral("element dump not written: ") + e.Message());
        }
    }
    // The pick point (untouched outside a pick) and whether the dump is there.
    QString result;
    // The answer has four lines: three coordinates, all zero here, and then the flag. The
    // coordinates are written even when the dump failed, so the flag keeps its line.
    for (int i = 0; i < 3; ++i)
        result += InvariantFloatToStrF(0.0, 8) + QStringLiteral("\r\n");
    // The flag asks for a reported write and for the file itself, so a 1 means that the dump can
    // be opened.
    result += (written && QFileInfo(dumpPath).isFile() ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral("\r\n");
    // This file is the job's only answer, so failing to write it is thrown and not just traced.
    if (!aHost.WriteAnswerFile(aParameterPath + QStringLiteral("_out"), TDocumentCadHost::EncodeFileText(result), false))
        throw EOleError(QStringLiteral("cvnDumpProc: cannot write %1_out").arg(aParameterPath));
}

// ---------------------------------------------------------------------------------------------
// The link's BASIC element-dump macro, recognised by its fixed lines

namespace {

// The macro's lines, blanks and case aside: {S} a BASIC string literal, {N} a number, {R} the
// reference file's number (", N") or nothing.
const char *const DumpMacroHead[] = {
    R"(Function ElemTypeName$(elemType As Integer))",
    R"(Select Case elemType)",
};
// These lines follow the Case pairs of the type names. DumpMacroForms appends the tables in the
// order of the program's text, so a line moved or split here stops the macro from being
// recognised.
const char *const DumpMacroFunctions[] = {
    R"(Case Else)",
    R"(ElemTypeName$ = "")",
    R"(End Select)",
    R"(End Function)",
    R"(Function isCell(elemType As Integer) As Integer)",
    R"(isCell = 0)",
    R"(If elemType = MBE_CellLibraryHdr Or elemType = MBE_CellHeader Or elemType = MBE_SharedCellDefinition Or elemType = MBE_SharedCell Then isCell = 1)",
    R"(End Function)",
    R"(Function Atn2(x As Double, y As Double) As Double)",
    R"(If x = 0 Then)",
    R"(Atn2 = Sgn(y) * 2 * Atn(1))",
    R"(ElseIf x > 0 Then)",
    R"(Atn2 = Atn(y / x))",
    R"(ElseIf y < 0 Then)",
    R"(Atn2 = Atn(y / x) - 4 * Atn(1))",
    R"(Else)",
    R"(Atn2 = Atn(y / x) + 4 * Atn(1))",
    R"(End If)",
    R"(End Function)",
    R"(Sub ShowRotation(elem As MbeElement))",
    R"(Dim rm(2, 2) As Double)",
    R"(If elem.getRotation(rm) = MBE_Success Then)",
    R"(Print #1, "RotationMatrix"; Chr$(13); rm(0, 0); Chr$(13); rm(0, 1); Chr$(13); rm(0, 2); Chr$(13); rm(1, 0); Chr$(13); rm(1, 1); Chr$(13); rm(1, 2); Chr$(13); rm(2, 0); Chr$(13); rm(2, 1); Chr$(13); rm(2, 2); Chr$(13); "Rotation"; Chr$(13); Atn2(rm(0, 0), rm(0, 1)))",
    R"(End If)",
    R"(End Sub)",
    R"(Sub ShowPoint(key As String, pnt As MbePoint))",
    R"(Print #1, key; Chr$(13); pnt.x; Chr$(13); pnt.y; Chr$(13); pnt.z)",
    R"(End Sub)",
    R"(Sub ShowElemInfo(elem As MbeElement, nestLevel As Integer))",
    R"(On Error Resume Next)",
    R"(Dim elemType As Integer)",
    R"(Dim pnt As MbePoint)",
    R"(Dim pnts() As MbePoint)",
    R"(Dim rng As MbeRange)",
    R"(Dim i As Integer)",
    R"(Dim n As Integer)",
    R"(Dim s As String)",
    R"(Dim d1 As Double)",
    R"(Dim d2 As Double)",
    R"(Dim fnt As Integer)",
    R"(Dim edf() As MbeEDField)",
    R"(Dim tag As New MbeTag)",
    R"(Dim txt As New MbeElement)",
    R"(elemType = elem.type)",
    R"(Print #1, "Type"; Chr$(13); elemType)",
    R"(Print #1, "TypeName"; Chr$(13); ElemTypeName$(elemType))",
    R"(Print #1, "Props"; Chr$(13); elem.properties)",
    R"(Print #1, "FilePos"; Chr$(13); elem.componentFilePos)",
    R"(Print #1, "Size"; Chr$(13); elem.fileSize)",
    R"(Print #1, "Class"; Chr$(13); elem.class)",
    R"(Print #1, "GGroup"; Chr$(13); elem.graphicGroup)",
    R"(Print #1, "Level"; Chr$(13); elem.level)",
};
// These two lines and the two below are what tells a V8 macro from a V7 one; the form found passes
// the difference on to TBasicDump as its flag.
const char *const DumpMacroLevelV8[] = {
    R"(Print #1, "LevelCode"; Chr$(13); elem.levelCode)",
    R"(Print #1, "LevelName"; Chr$(13); elem.levelName)",
};
const char *const DumpMacroLevelV7[] = {
    R"(Print #1, "LevelCode"; Chr$(13); 0)",
    R"(Print #1, "LevelName"; Chr$(13); "")",
};
// The last line opens the dump file and holds the first {S} of the program. It comes before every
// body, so the dump path is capture 0 whichever form matches.
const char *const DumpMacroProcess[] = {
    R"(Print #1, "Color"; Chr$(13); elem.color)",
    R"(Print #1, "Wt"; Chr$(13); elem.weight)",
    R"(Print #1, "Style"; Chr$(13); elem.style)",
    R"(If elem.isHeader Then)",
    R"(Print #1, "Cplx"; Chr$(13); 1)",
    R"(Else)",
    R"(Print #1, "Cplx"; Chr$(13); 0)",
    R"(End If)",
    R"(If isCell(elemType) = 1 Then)",
    R"(Print #1, "CellName"; Chr$(13); elem.cellName)",
    R"(ShowRotation elem)",
    R"(n = elem.getCellBox(pnts))",
    R"(For i = 0 To n - 1)",
    R"(ShowPoint "CellBox" + LTrim$(Str$(i + 1)), pnts(i))",
    R"(Next i)",
    R"(End If)",
    R"(If elem.getRange(rng) = MBE_Success Then)",
    R"(ShowPoint "RangeLow", rng.low)",
    R"(ShowPoint "RangeHigh", rng.high)",
    R"(End If)",
    R"(If elem.getOrigin(pnt) = MBE_Success Then ShowPoint "Origin", pnt)",
    R"(If elem.getStartPoint(pnt) = MBE_Success Then ShowPoint "StartPoint", pnt)",
    R"(If elem.getEndPoint(pnt) = MBE_Success Then ShowPoint "EndPoint", pnt)",
    R"(n = elem.getPoints(pnts))",
    R"(If n > 0 Then)",
    R"(Print #1, "PtCount"; Chr$(13); n)",
    R"(For i = 0 To n - 1)",
    R"(ShowPoint "Vertex", pnts(i))",
    R"(Next i)",
    R"(End If)",
    R"(If elemType = MBE_Text Or elemType = MBE_TextNode Then)",
    R"(If elem.getTextSize(d1, d2) = MBE_Success Then)",
    R"(Print #1, "ChWidth"; Chr$(13); d1)",
    R"(Print #1, "ChHeight"; Chr$(13); d2)",
    R"(End If)",
    R"(If elem.getFont(fnt) = MBE_Success Then)",
    R"(Print #1, "Font"; Chr$(13); fnt)",
    R"(Print #1, "FontName"; Chr$(13); MbeFontName$(fnt))",
    R"(End If)",
    R"(If elem.getJustification(n) = MBE_Success Then Print #1, "Justification"; Chr$(13); n)",
    R"(If elem.getString(s) = MBE_Success Then)",
    R"(Print #1, "String"; Chr$(13); s)",
    R"(n = elem.getEDFields(edf))",
    R"(Print #1, "EDFields"; Chr$(13); n)",
    R"(For i = 0 To n - 1)",
    R"(Print #1, "EDF"; Chr$(13); i + 1)",
    R"(Print #1, "EDFStart"; Chr$(13); edf(i).start)",
    R"(Print #1, "EDFLength"; Chr$(13); edf(i).len)",
    R"(Print #1, "EDFJust"; Chr$(13); edf(i).just)",
    R"(Next i)",
    R"(End If)",
    R"(ShowRotation elem)",
    R"(End If)",
    R"(If elemType = MBE_Tag Then)",
    R"(If tag.fromElement(elem) = MBE_Success Then)",
    R"(Print #1, "TagsetName"; Chr$(13); tag.tagSetName)",
    R"(Print #1, "TagName"; Chr$(13); tag.tagName)",
    R"(Print #1, "TagValue"; Chr$(13); tag.value)",
    R"(If tag.getTextElement(txt) = MBE_Success Then ProcessElement nestLevel + 1, txt)",
    R"(End If)",
    R"(End If)",
    R"(If elemType = MBE_Arc Or elemType = MBE_Ellipse Then)",
    R"(Print #1, "PrimaryAxis"; Chr$(13); elem.primaryAxis)",
    R"(Print #1, "SecondaryAxis"; Chr$(13); elem.secondaryAxis)",
    R"(If elemType = MBE_Arc Then)",
    R"(Print #1, "StartAngle"; Chr$(13); elem.startAngle)",
    R"(Print #1, "SweepAngle"; Chr$(13); elem.sweepAngle)",
    R"(End If)",
    R"(ShowRotation elem)",
    R"(End If)",
    R"(If elemType = MBE_Cone Then)",
    R"(Print #1, "TopRadius"; Chr$(13); elem.topRadius)",
    R"(If elem.getTopOrigin(pnt) = MBE_Success Then ShowPoint "TopOrigin", pnt)",
    R"(Print #1, "BottomRadius"; Chr$(13); elem.bottomRadius)",
    R"(If elem.getBottomOrigin(pnt) = MBE_Success Then ShowPoint "BottomOrigin", pnt)",
    R"(ShowRotation elem)",
    R"(End If)",
    R"(If elem.getCentroid(pnt) = MBE_Success Then ShowPoint "Centroid", pnt)",
    R"(End Sub)",
    R"(Sub ProcessElement(nestLevel As Integer, inElem As MbeElement))",
    R"(Dim status As Integer)",
    R"(Dim comp As New MbeElement)",
    R"(Print #1, "StartElement"; Chr$(13); nestLevel)",
    R"(Do)",
    R"(ShowElemInfo inElem, nestLevel)",
    R"(If inElem.isHeader Then)",
    R"(comp = inElem)",
    R"(If comp.nextComponent = MBE_Success Then ProcessElement nestLevel + 1, comp)",
    R"(status = inElem.nextElement)",
    R"(Else)",
    R"(status = inElem.nextComponent)",
    R"(End If)",
    R"(If status <> MBE_Success Then Exit Do)",
    R"(Print #1, "EndElement"; Chr$(13); nestLevel)",
    R"(Print #1, "StartElement"; Chr$(13); nestLevel)",
    R"(Loop)",
    R"(Print #1, "EndElement"; Chr$(13); nestLevel)",
    R"(End Sub)",
    R"(Sub main)",
    R"(Dim elem As New MbeElement)",
    R"(Dim filePos As Long)",
    R"(Dim fileNum As Long)",
    R"(Dim elemSize As Long)",
    R"(Dim status As Integer)",
    R"(Open {S} For Output As #1)",
};
// The messages are part of the pattern and are decoded as UTF-8, so this source must stay in that
// encoding. RunCadHostUstnDumpMacro shows the same texts as status and prompt; the two places have
// to be changed together.
const char *const DumpMacroSelection[] = {
    R"(Dim elemSet As New MbeElementSet)",
    R"(Dim fence As New MbeFence)",
    R"(Dim member As New MbeElement)",
    R"(If elemSet.fromSelectionSet(1) = MBE_Success Then)",
    R"(MbeWriteStatus "Czytanie zaznaczonych elementów...")",
    R"(status = elemSet.getFirst(filePos, fileNum))",
    R"(Do While status = MBE_Success)",
    R"(If elem.fromFile(filePos, fileNum) = MBE_ReadElement Then ProcessElement 0, elem)",
    R"(status = elemSet.getNext(filePos, fileNum))",
    R"(Loop)",
    R"(ElseIf fence.defined Then)",
    R"(MbeWriteStatus "Czytanie zawartości ogrodzenia...")",
    R"(status = fence.getContents(elemSet))",
    R"(status = elemSet.getFirst(filePos, fileNum))",
    R"(Do While status = MBE_Success)",
    R"(If elem.fromFile(filePos, fileNum) = MBE_ReadElement Then ProcessElement 0, elem)",
    R"(status = elemSet.getNext(filePos, fileNum))",
    R"(Loop)",
    R"(Else)",
    R"(MbeWritePrompt "Nie zaznaczono żadnych elementów i nie zdefiniowano ogrodzenia")",
    R"(End If)",
};
// Holds two string literals: the prompt becomes capture 1 and the file for the picked point
// capture 2, after the dump path in capture 0. A further {S} or {N} placed before them would shift
// these numbers.
const char *const DumpMacroPick[] = {
    R"(Dim saveMsgs As Integer)",
    R"(Dim elemSet As New MbeElementSet)",
    R"(Dim point As MbePoint)",
    R"(Dim screenPt As MbePoint)",
    R"(Dim view As Integer)",
    R"(Dim cmdString As String)",
    R"(On Error Resume Next)",
    R"(saveMsgs = MbeState.messages)",
    R"(MbeSendCommand "NULL")",
    R"(If elemSet.fromSelectionSet(1) = MBE_Success Then elemSet.clear)",
    R"(MbeState.messages = 0)",
    R"(MbeWritePrompt {S})",
    R"(MbeStartLocate 0, 0, 0, FALSE)",
    R"(MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput)",
    R"(If MbeState.inputType = MBE_DataPointInput Then)",
    R"(status = MbeState.getInputDataPoint(point, view, screenPt))",
    R"(Open {S} For Output As #2)",
    R"(Print #2, point.x)",
    R"(Print #2, point.y)",
    R"(Print #2, point.z)",
    R"(Close #2)",
    R"(MbeSendLastInput)",
    R"(filePos = elem.fromLocate())",
    R"(If filePos >= 0 Then)",
    R"(If MbeState.locateHeaderFilePos <> MbeState.locateComponentFilePos Then)",
    R"(filePos = elem.fromFile(MbeState.locateHeaderFilePos, MbeState.locateFileNum))",
    R"(End If)",
    R"(ProcessElement 0, elem)",
    R"(elem.display MBE_NormalDraw)",
    R"(End If)",
    R"(End If)",
    R"(MbeState.messages = saveMsgs)",
    R"(MbeWriteStatus)",
    R"(MbeWritePrompt)",
    R"(MbeWriteCommand)",
    R"(If MbeState.inputType = MBE_CommandInput Then)",
    R"(If MbeState.getInputCommand(cmdString) = MBE_Success Then MbeSendCommand cmdString)",
    R"(Else)",
    R"(MbeStartDefaultCommand)",
    R"(End If)",
};
// The file position is capture 1, after the dump path; RunCadHostUstnDumpMacro turns it into a
// handle through DumpHandleAtFilePos.
const char *const DumpMacroOne[] = {
    R"(filePos = {N})",
    R"(If elem.fromFile(filePos) = MBE_ReadElement Then ProcessElement 0, elem)",
};
// The {R} mark is not known to DumpMacroLinePattern. DumpMacroBodyLines has to replace it before
// the line is compiled, or it would be matched as plain characters.
const char *const DumpMacroWalk[] = {
    R"(filePos = 0)",
    R"(Do While elem.fromFile(filePos{R}) = MBE_ReadElement)",
    R"(elemSize = elem.fileSize)",
    R"(ProcessElement 0, elem)",
    R"(filePos = filePos + elemSize)",
    R"(Loop)",
};

// The order is that of the Case lines in the macro. The list is longer than the names in
// DumpBasicTypeName because the whole text has to match, also for types the host does not name.
const char *const DumpMacroTypeNames[] = {
    "CellLibraryHdr", "CellHeader", "Line", "LineString", "Shape", "TextNode", "Curve", "ComplexString", "Conic",
    "ComplexShape", "Ellipse", "Arc", "Text", "Surface", "Solid", "BSplinePole", "PointString", "Cone",
    "BSplineSurface", "BSplineBoundary", "BSplineKnot", "BSplineCurve", "BSplineWeight", "Dimension",
    "SharedCellDefinition", "SharedCell", "MultiLine", "Tag", "RasterHeader", "RasterComponent", "TableEntry",
    "TableHeader", "ViewGroup", "View", "LevelMask", "Reference", "MatrixHeader", "MatrixIntData",
    "MatrixDoubleData", "MeshHeader", "RefOverride"};

// A line of the program as a pattern: blanks anywhere between its characters, any case.
QRegularExpression DumpMacroLinePattern(const QString &aLine)
{
    // Each character that is not blank becomes a token, and the tokens are joined by "\s*". The
    // line "Close #1" thus matches "close#1" and "CLOSE  # 1" alike. Blanks before the first or
    // after the last token are not allowed for, so lines must be trimmed first.
    QStringList tokens;
    for (qsizetype i = 0; i < aLine.size(); ++i) {
        const QStringView rest = QStringView(aLine).mid(i);
        if (rest.startsWith(QLatin1String("{S}"))) {
            // Captures a BASIC literal with its quotes; a doubled quote inside belongs to the text
            // and does not end it. CadHostUstnBasicText is applied to the capture where it is
            // used.
            tokens << QStringLiteral("(\"(?:[^\"]|\"\")*\")");
            // Steps over the mark together with the loop's own increment: three characters in all.
            i += 2;
        } else if (rest.startsWith(QLatin1String("{N}"))) {
            // The limit of 18 digits keeps a captured number within a 64-bit integer, so
            // converting it later cannot overflow.
            tokens << QStringLiteral("(\\d{1,18})");
            i += 2;
        } else if (!aLine.at(i).isSpace())
            tokens << QRegularExpression::escape(QString(aLine.at(i)));
    }
    return QRegularExpression(QStringLiteral("^") + tokens.join(QStringLiteral("\\s*")) + QStringLiteral("$"),
                              QRegularExpression::CaseInsensitiveOption);
}

// The array is taken by reference so that its length is deduced; a line added to a table is picked
// up without a count to keep in step.
template <size_t N>
void DumpAddLines(std::vector<QRegularExpression> &aProgram, const char *const (&aLines)[N])
{
    for (const char *line : aLines)
        aProgram.push_back(DumpMacroLinePattern(QString::fromUtf8(line)));
}

// Names the part of main between opening and closing the dump file. The pattern builder and the
// switch in RunCadHostUstnDumpMacro both go by it, so a new value needs a branch in each.
enum class TDumpMacroBody { Walk, WalkReference, Selection, Pick, One };

// One complete macro text as patterns, with what has to be known to play it: V8 goes to the
// writer, and Body selects the elements.
struct TDumpMacroForm {
    bool V8;
    TDumpMacroBody Body;
    std::vector<QRegularExpression> Lines;
};

std::vector<QRegularExpression> DumpMacroBodyLines(TDumpMacroBody aBody)
{
    std::vector<QRegularExpression> lines;
    switch (aBody) {
    case TDumpMacroBody::Walk:
    case TDumpMacroBody::WalkReference:
        // The replacement is made in the text, before compiling, because for a reference it brings
        // in an {N} that must still become a capturing group. The loop line then reads
        // "fromFile(filePos, {N})", and the number is capture 1; lines without {R} stay unchanged.
        for (const char *line : DumpMacroWalk)
            lines.push_back(DumpMacroLinePattern(QString::fromUtf8(line).replace(
                QLatin1String("{R}"), aBody == TDumpMacroBody::Walk ? QString() : QStringLiteral(", {N}"))));
        break;
    case TDumpMacroBody::Selection: DumpAddLines(lines, DumpMacroSelection); break;
    case TDumpMacroBody::Pick: DumpAddLines(lines, DumpMacroPick); break;
    case TDumpMacroBody::One: DumpAddLines(lines, DumpMacroOne); break;
    }
    return lines;
}

// Every form of the macro: MicroStation V8 or V7 lines, and the part of main that picks the
// elements.
const std::vector<TDumpMacroForm> &DumpMacroForms()
{
    // Built once, on the first call, since two versions times five bodies make ten long lists of
    // patterns to compile. The list is not changed afterwards, so pointers into it stay good.
    static const std::vector<TDumpMacroForm> forms = [] {
        std::vector<TDumpMacroForm> result;
        for (const bool v8 : {true, false})
            for (const TDumpMacroBody body : {TDumpMacroBody::Walk, TDumpMacroBody::WalkReference, TDumpMacroBody::Selection,
                                          TDumpMacroBody::Pick, TDumpMacroBody::One}) {
                TDumpMacroForm form{v8, body, {}};
                DumpAddLines(form.Lines, DumpMacroHead);
                for (const char *name : DumpMacroTypeNames) {
                    // Every type gives two lines in the macro's Select Case, the Case and the
                    // assignment of the name, and they must alternate as they do there.
                    form.Lines.push_back(DumpMacroLinePattern(QStringLiteral("Case MBE_") + QLatin1String(name)));
                    form.Lines.push_back(DumpMacroLinePattern(QStringLiteral("ElemTypeName$ = \"%1\"").arg(QLatin1String(name))));
                }
                DumpAddLines(form.Lines, DumpMacroFunctions);
                if (v8)
                    DumpAddLines(form.Lines, DumpMacroLevelV8);
                else
                    DumpAddLines(form.Lines, DumpMacroLevelV7);
                DumpAddLines(form.Lines, DumpMacroProcess);
                // The loop keeps the returned vector alive until it ends, so the patterns can be
                // moved out of it without copying.
                for (QRegularExpression &line : DumpMacroBodyLines(body))
                    form.Lines.push_back(std::move(line));
                // Both closing lines are common to all forms. RunCadHostUstnDumpMacro puts "End
                // Sub" back after cutting off the marker lines so that this ending fits.
                form.Lines.push_back(DumpMacroLinePattern(QStringLiteral("Close #1")));
                form.Lines.push_back(DumpMacroLinePattern(QStringLiteral("End Sub")));
                result.push_back(std::move(form));
            }
        return result;
    }();
    return forms;
}



// The element at a file position of the active design; empty when none is there.
QString DumpHandleAtFilePos(const TDocumentCadHost &aHost, qint64 aFilePos)
{
    // Positions count from one element size on in the order of the handles: 256 is the first
    // element, 512 the second. A position of 0, one between two elements such as 300, or one past
    // the end gives an empty handle.
    const QStringList handles = aHost.EntityHandles();
    if (aFilePos < DumpElementSize || aFilePos % DumpElementSize != 0 || aFilePos / DumpElementSize > handles.size())
        return QString();
    return handles.at(qsizetype(aFilePos / DumpElementSize - 1));
}

// The macro writes what it can: an element that cannot be shown is left out of the dump.
struct TDumpMacroOutput {
    // Collects what the macro writes over all its elements; Count holds those that were written
    // and is used in the closing trace.
    bool V8 = true;
    QString Text;
    int Count = 0;
};

void DumpAddMacroElement(TDocumentCadHost &aHost, const QString &aHandle, TDumpMacroOutput &aOutput)
{
    try {
        // The element's text is finished before it is appended, so one that fails halfway leaves
        // no torn records in the dump, and the count below it is not raised.
        aOutput.Text += CadHostUstnDumpBasicText({CadHostUstnDumpElementOf(aHost, aHandle)}, aOutput.V8);
        ++aOutput.Count;
    } catch (const EOleError &e) {
        aHost.TraceEvent(QStringLiteral("element %1 not dumped: %2").arg(aHandle, e.Message()));
    }
}

} // namespace

bool RunCadHostUstnDumpMacro(TDocumentCadHost &aHost, const QStringList &aLines,
                             const std::function<void(const QString &)> &aKeyin)
{
    // Blank lines and outer blanks are dropped because the patterns are anchored at both ends and
    // none of them stands for an empty line. Up to a full match nothing on the host is touched, so
    // a false answer leaves the program free to be handled otherwise.
    QStringList lines;
    for (const QString &line : aLines)
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    // A cheap look before the whole match: the macro begins with its type-name function.
    if (lines.isEmpty() || !DumpMacroForms().front().Lines.front().match(lines.front()).hasMatch())
        return false;
    // The link may end the macro with lines that write a marker file once it has run.
    static const std::vector<QRegularExpression> markerLines{
        DumpMacroLinePattern(QStringLiteral("Open {S} For Output As #9")), DumpMacroLinePattern(QStringLiteral("Print #9,123")),
        DumpMacroLinePattern(QStringLiteral("Close #9")), DumpMacroLinePattern(QStringLiteral("End Sub"))};
    // Stays empty when the macro has no marker lines, and then no marker file is written at the
    // end.
    QString marker;
    // The four last lines are tried on their own, and more than four are needed so that something
    // remains in front of them. Cutting them also takes away the main procedure's "End Sub", which
    // is put back so that the ordinary forms match.
    if (lines.size() > 4)
        if (const std::optional<QStringList> c = CadHostUstnMatchMacro(markerLines, lines.mid(lines.size() - 4))) {
            marker = CadHostUstnBasicText(c->value(0));
            lines.resize(lines.size() - 4);
            lines << QStringLiteral("End Sub");
        }
    // Points into the static list of forms, so it remains valid after the loop; null means that no
    // form fits and the macro is not this one.
    const TDumpMacroForm *form = nullptr;
    QStringList captures;
    for (const TDumpMacroForm &candidate : DumpMacroForms())
        if (const std::optional<QStringList> c = CadHostUstnMatchMacro(candidate.Lines, lines)) {
            form = &candidate;
            captures = *c;
            break;
        }
    if (!form)
        return false;
    const QString dumpPath = CadHostUstnBasicText(captures.value(0));
    TDumpMacroOutput output;
    output.V8 = form->V8;
    // Plays the part of main that chooses the elements. The branches fill the output alone; the
    // dump file is written once, after the switch.
    switch (form->Body) {
    case TDumpMacroBody::Walk:
        // The macro's walk has no filter by type, so an element of a type outside DumpScannedTypes
        // is written here though the automation scan would pass over it.
        for (const QString &handle : aHost.EntityHandles())
            DumpAddMacroElement(aHost, handle, output);
        break;
    case TDumpMacroBody::WalkReference:
        // The host's design has no reference files: the walk reads nothing.
        aHost.TraceEvent(QStringLiteral("no reference file ") + captures.value(1));
        break;
    case TDumpMacroBody::Selection:
        // The status and the prompt are the texts of the macro's own statements. With no selection
        // the output stays empty, and an empty dump file is still written below.
        if (const QStringList selection = aHost.PickFirstSelection(); !selection.isEmpty()) {
            aHost.UstnState().Status = QStringLiteral("Czytanie zaznaczonych elementów...");
            for (const QString &handle : selection)
                if (aHost.EntityByHandle(handle))
                    DumpAddMacroElement(aHost, handle, output);
        } else {
            aHost.SetPromptMessage(QStringLiteral("Nie zaznaczono żadnych elementów i nie zdefiniowano ogrodzenia"));
        }
        break;
    case TDumpMacroBody::Pick: {
        // The steps follow the macro's order: the running command is ended and the selection
        // cleared before the prompt is shown and the input awaited. Clearing later could take away
        // what the user has just picked.
        aKeyin(QStringLiteral("NULL"));
        if (!aHost.PickFirstSelection().isEmpty()) {
            aHost.SetPickFirstSelection({});
            aHost.TraceEvent(QStringLiteral("selection cleared"));
        }
        aHost.SetPromptMessage(CadHostUstnBasicText(captures.value(1)));
        const TCadHostInput input = aHost.NextInput({TCadHostInputRequest::TUse::Entity, aHost.PromptMessage(), {}});
        // A data point alone leads to a point file and a located element; other input, such as a
        // reset, goes straight to the closing steps with an empty dump.
        if (input.Kind == TCadHostInput::TKind::Point) {
            const QString pointFile = CadHostUstnBasicText(captures.value(2));
            // Written before the element is looked up, so the point is on file even when nothing
            // lies under it. The numbers take the same printed form as in the dump, each on a line
            // of its own.
            aHost.WriteAnswerFile(pointFile,
                                  TDocumentCadHost::EncodeFileText(DumpBasicNumber(input.X, "x") + QStringLiteral("\r\n") +
                                                                   DumpBasicNumber(input.Y, "y") + QStringLiteral("\r\n") +
                                                                   DumpBasicNumber(input.Z, "z") + QStringLiteral("\r\n")),
                                  false);
            // An empty handle means that the point hit no element. It is tested first so that no
            // lookup is made with it; a handle not in the drawing gives null and is traced
            // likewise.
            const std::shared_ptr<ICadModelEntity> picked = input.Handle.isEmpty() ? nullptr : aHost.EntityByHandle(input.Handle);
            if (picked) {
                aHost.TraceEvent(QStringLiteral("element located ") + picked->Get_Handle());
                DumpAddMacroElement(aHost, picked->Get_Handle(), output);
            } else
                aHost.TraceEvent(QStringLiteral("no element located"));
        }
        // Runs for every kind of input, as the closing statements of the macro stand outside its
        // test for a data point.
        CadHostUstnEndLocateMacro(aHost, input, aKeyin);
        break;
    }
    case TDumpMacroBody::One:
        // A position at which no element starts gives an empty handle; the dump then holds no
        // element, as when the macro's fromFile reads none.
        if (const QString handle = DumpHandleAtFilePos(aHost, captures.value(1).toLongLong()); !handle.isEmpty())
            DumpAddMacroElement(aHost, handle, output);
        break;
    }
    aHost.TraceEvent(QStringLiteral("BASIC element dump \"%1\": %2 elements").arg(dumpPath).arg(output.Count));
    // Written even with no elements, because the macro's Open statement creates the file before
    // any element is read.
    aHost.WriteAnswerFile(dumpPath, TDocumentCadHost::EncodeFileText(output.Text), false);
    // The marker has to come last: a program that waits for it must find the dump already
    // complete.
    if (!marker.isEmpty())
        aHost.WriteAnswerFile(marker, TDocumentCadHost::EncodeFileText(QStringLiteral("123\r\n")), false);
    return true;
}
