// The MicroStation element dump written from MicroStation's own automation: one block of keyed
// records per element, the blocks of a complex element's components nested inside it, every value
// on a line of its own ended by CR LF, reals in the 23-character scientific form
// (" 1.50000000000000E+0000"). The program runs it when the in-process library cannot be used;
// the library runs the same code inside MicroStation.
//
// The file is written beside its name and renamed into place, in the link's code page (a character
// the code page lacks as "\U+XXXX"). A failure leaves no file behind, so that the caller never
// reads half a dump or an older one; only the pick mode keeps what was written before a failure.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

/// \brief The lines of a dump being written (one top-level element block at a time).
class TUstnDumpLines
{
public:
    void Line(const QString &aText);
    void Int(qint64 aValue);
    /// \brief A real in the 23-character form.
    void Real(double aValue);
    void Point(const QVariant &aPoint3d);
    /// \brief The lines of another, as they are.
    void Append(const TUstnDumpLines &aLines) { FText += aLines.FText; }
    const QString &Text() const { return FText; }
    void Clear() { FText.clear(); }

private:
    QString FText;
};

/// \brief A real as the dump writes it: a blank or "-", one digit, a point, 14 digits, "E", the
/// exponent's sign and four digits (1.5 gives " 1.50000000000000E+0000").
QString UstnDumpReal(double aValue);

/// \brief Writes the element dump of the open design over MicroStation's automation
/// (CadApplication). The status fields keep what the early-bound queries did, so that a
/// MicroStation without them costs one failure per writer, not one per element.
class TUstnDumpWriter
{
public:
    /// \brief 0 not tried yet, 2 the early-bound extended-data query works, 1 it failed once and
    /// the late-bound "GetXData" is used from then on.
    int GetXDataErrorStatus = 0;
    /// \brief The same for the vertex query and the late-bound "GetVertices".
    int GetVerticesErrorStatus = 0;
    /// \brief Names of the cells whose components this file holds already.
    QStringList CellNames;

    /// \brief Writes the dump of the elements ElmMode chooses: 0 the whole model (or the reference
    /// attachment numbered reffileid), 1 the selection, 3 one element the user picks with the
    /// prompt msg (xclick the pick's northing, yclick its easting, zclick its z), 4 the element
    /// whose id is msg; plus 10 the same with the geometry records alone.
    void WriteDumpFile(const QString &dumpfilepath, const QString &reffileid, const QString &msg, double &xclick,
                       double &yclick, double &zclick, int ElmMode);
    /// \brief One element block ("StartElement" ... "EndElement") with its components.
    void WriteElement(TUstnDumpLines &F, int Level, const QVariant &Element, const QVariant &Application,
                      bool FullInfo, bool NoXData);
    /// \brief The header and records of one element; true when its components are to follow.
    bool WriteElementInfo(TUstnDumpLines &F, int Level, const QVariant &Element, const QVariant &Application,
                          bool FullInfo, bool NoXData);
    /// \brief "CellName"; true when the cell's components are to follow (an empty name, or a name
    /// not met before in this file).
    bool WriteCellName(TUstnDumpLines &F, const QString &Name);
    /// \brief "RotationMatrix" (a Matrix3d: {"RowX", "RowY", "RowZ"} of Point3d) and "Rotation";
    /// returns the rotation.
    double WriteRotation(TUstnDumpLines &F, const QVariant &Matrix);
    /// \brief "PrimaryAxis" and "SecondaryAxis".
    void WriteAxes(TUstnDumpLines &F, double Primary, double Secondary);
    /// \brief The element's extended data of the link's application id as one attribute string;
    /// empty when it has none.
    QString GetElementXDataString(const QVariant &Element);

private:
    QVariantList Vertices(const QVariant &aElement);
    void WriteTextRecords(TUstnDumpLines &F, const QVariant &Element, const QVariant &Application, bool FullInfo);
    void WriteMultilineRecords(TUstnDumpLines &F, const QVariant &Element);

    QSet<QString> FCellNameIndex; // CellNames folded to lower case, for the lookup
};

/// \brief A TUstnDumpWriter's WriteDumpFile, once.
void WriteUstnDumpFile(const QString &dumpfilepath, const QString &reffileid, const QString &msg, double &xclick,
                       double &yclick, double &zclick, int ElmMode);
