// The entity factory: turns a stream of drawing calls (style setters, vertices, texts, arcs,
// cells, block and linetype definitions) into entities in the model space of one document. The
// DXF reader is its main caller; the drawings of the cross-section tools use it as well.
//
// Everything an entity carries besides its geometry comes from the document's active
// properties: the setters here change them and the model space's creators apply them.
//
// Angles on this interface: texts and cells take SetAngle in degrees, clockwise; arcs take
// azimuths in radians, clockwise from +Y. Inside the model angles are radians, counter-clockwise
// from +X.
//
// The operations are virtual so that a caller can stand a recording or filtering factory in
// for this one (the reader's tests do).
#pragma once

#include "CadModelIntf.h"

#include <QHash>

#include <array>
#include <memory>
#include <vector>

/// \brief Builds CAD-model entities in the model space of a document.
class TCadModelEntityFactory
{
public:
    /// \brief A factory on the document; its model space is taken once, here.
    explicit TCadModelEntityFactory(const std::shared_ptr<ICadModelDocument> &Document);
    virtual ~TCadModelEntityFactory();
    TCadModelEntityFactory(const TCadModelEntityFactory &) = delete;
    TCadModelEntityFactory &operator=(const TCadModelEntityFactory &) = delete;

    /// \brief About aCount entities are to come (a reader's estimate from the file size): the
    /// model space makes room for them at once instead of growing step by step.
    virtual void ExpectEntities(qint64 aCount);

    /// \name Properties of the entities that follow
    ///@{
    virtual void SetLayer(const QString &LayerName);
    /// \brief Makes a linetype of the document active; false (and "CONTINUOUS" active) when the
    /// document has none of that name.
    virtual bool SetLineStyle(const QString &LineStyle);
    /// \brief Display colour (RGB, red in the lowest byte).
    virtual void SetColor(int TrueColor);
    virtual void SetColorIndex(qint16 Color);
    /// \brief A DXF lineweight code (-3 default, -2 by block, -1 by layer, else hundredths of a mm).
    virtual void SetLineWeightNr(int Nr);
    /// \brief The DXF lineweight code nearest to a width in millimetres.
    virtual void MMSetLineWeight(double Wmm);
    /// \brief Block name of the cells that follow; empty draws cells as points.
    virtual bool SetCellStyle(const QString &CellName);
    /// \brief Accepted for the callers' sake; the model keeps no text style here.
    virtual void SetTextStyle(int Bold, int Italic, int Underline, int Transparent, int SolidBrush);
    /// \brief Rotation of texts and cells, degrees clockwise.
    virtual void SetAngle(double Angle);
    /// \brief Scale of cells and linetype scale of polylines; 0 gives 1.
    virtual void SetScale(double Scale);
    virtual void SetFontHeight(double Height);
    /// \brief The model's text alignment value.
    virtual void SetAlign(qint8 textalign);
    /// \brief 360: the full turn of SetAngle.
    virtual double GetFullAngle();
    ///@}

    /// \name Geometry
    ///@{
    /// \brief A point entity (lineweight 0.50 mm).
    virtual void AddPoint(double x, double y, double z);
    virtual void AddVertex(double x, double y);
    virtual void AddVertex3d(double x, double y, double z);
    /// \brief A vertex of the open polyline with the bulge of its segment to the next vertex.
    virtual void AddVertexB(double x, double y, double z, double Bulge);
    /// \brief Mirrors the open polyline as seen from below (an entity whose extrusion direction
    /// points down): X and Z change sign, and so does every bulge, the arcs turning the other way.
    virtual void ApplyExtrusion();
    virtual void EndPolyline();
    /// \brief A closed polyline; a last vertex equal to the first is dropped.
    virtual void ClosePolyline();
    /// \brief A filled four-corner shape given in DXF corner order (kind code 4).
    virtual void CloseSolid();
    virtual void Close3dFace();
    virtual void CloseSolidHatch();
    /// \brief The open polyline, closed, becomes a hole of the shape that the last ClosePolyline
    /// or CloseSolidHatch made; without such a shape it is dropped.
    virtual void CloseInterior();
    virtual void AddCell(double x, double y);
    /// \brief A block reference to the current cell (uniform scale), or a point without one.
    virtual void AddCell3d(double x, double y, double z);
    /// \brief As AddCell3d with separate X, Y and Z scales.
    virtual void AddCellScaled(double x, double y, double z, double XScale, double YScale, double ZScale);
    virtual void AddText(double x, double y, const QString &text);
    virtual void AddText3d(double x, double y, double z, const QString &text);
    /// \brief An arc from start azimuth sA sweeping swAng clockwise (radians).
    virtual void AddArc(double xc, double yc, double R, double sA, double swAng);
    virtual void AddCircle(double xc, double yc, double R);
    virtual void AddCircle(double xc, double yc, double R, quint8 PolyType);
    virtual void AddEllipse(double xc, double yc, double R1, double R2, double A,
                            double aStartPointAngle, double aEndPointAngle, int aExtrusion,
                            double aXDeltaCenter, double aYDeltaCenter);
    virtual void AddLayer(int _Color, bool IsColorIndexed, const QString &_Name,
                          const QString &_Linetype, qint16 _LineWeight, bool _LayerOn);
    ///@}

    /// \name Definitions and document
    ///@{
    virtual void StartCellDef();
    /// \brief The entities drawn since StartCellDef become block CellName with (x, y) as its
    /// origin; a block that already holds entities keeps them.
    virtual void EndCellDef(double x, double y, const QString &CellName);
    virtual void StartLineDef();
    /// \brief The entities drawn since StartLineDef stand for linetype LineName; they are removed.
    virtual void EndLineDef(double x, double y, double length, const QString &LineName,
                            const QString &LineDesc);
    /// \brief TEXTSIZE and CELTSCALE of the document from the factory's height and scale.
    virtual void UpdateDocumentVariables();
    ///@}

    /// \brief The weight number (0 .. 39) of a width in millimetres, by the table of widths.
    static int LineWeightNrFromMM(double Wmm);
    /// \brief The standard DXF lineweight code nearest to a width in millimetres.
    static int LineWeightCodeFromMM(double Wmm);

    std::shared_ptr<ICadModelDocument> Document() const { return d; }

    /// \brief The text entity that AddText3d made last, while it lives; the block reference that
    /// AddCellScaled made last, likewise. A caller that finds an entity in the model space
    /// compares it with these (by object) to take its kind without a cast.
    std::shared_ptr<ICadModelTextEntity> LastText() const { return fLastText.lock(); }
    std::shared_ptr<ICadModelSymbolEntity> LastCell() const { return fLastCell.lock(); }

protected:
    /// \brief For factories that stand in for this one without a document.
    TCadModelEntityFactory();

private:
    std::shared_ptr<ICadModelPolylineEntity> FinishPolyline();
    void DropPolyline();

    std::shared_ptr<ICadModelDocument> d;
    std::shared_ptr<ICadModelEntities> e;
    QString fCellName;
    double fAngle = 0.0;
    qint8 fTextAlign = 0;
    double fScale = 1.0;
    double fFontHeight = 1.8;
    TCadPoint3DArray PointList;
    std::vector<double> Bulges;
    bool HasBulges = false;
    int fStartDefinitionIndex = 0;
    // The shape that CloseInterior gives its holes to.
    std::weak_ptr<ICadModelPolylineEntity> fLastShape;
    // Layers already made active, by name: readers switch layers at nearly every entity.
    QHash<QString, std::weak_ptr<ICadModelLayer>> fLayerCache;
    std::weak_ptr<ICadModelTextEntity> fLastText;
    std::weak_ptr<ICadModelSymbolEntity> fLastCell;
    // The last few of them by the very text of their names: a reader passes the same few
    // strings again and again, and a text shared with one kept here is the same name without
    // hashing or comparing it. The layer's own name as it was read then tells, by the same
    // token, that the layer has kept it.
    struct TRecentLayer
    {
        QString Name;
        QString LayerName;
        std::weak_ptr<ICadModelLayer> Layer;
    };
    std::array<TRecentLayer, 16> fRecentLayers;
    size_t fRecentLayerNext = 0;
};
