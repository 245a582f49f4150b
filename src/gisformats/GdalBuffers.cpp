/*
 * Builds buffer outlines around source polylines and adds them to the model space of a result
 * document. EntityBuffer fetches the source entities once, then takes one of two paths. In the new
 * mode BufferWithOgr prepares the entities and a memory writer hands them over as a GDAL dataset;
 * its close callback runs BufferDataSource, which buffers layer by layer and reads the polygons
 * back. Otherwise BufferPolygonsToCad offsets each entity directly. On the first path a key stored
 * with each ring links its buffer to its source, so that the inner outline can be dropped.
 */
#include "GdalBuffers.h"

#include "CadModelGdalReader.h"
#include "CadModelGdalWriter.h"
#include "CadModelGeometryProcessTools.h"
#include "CadTypesTools.h"
#include "GDALHelper.h"
#include "KeyValueString.h"
#include "OffsetPolyline.h"
#include "PointListImpl.h"

#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogrsf_frmts.h>

#include <QHash>
#include <QUuid>

#include <cmath>

// Used both as a key in the XData string and as the name of an OGR field, so BufferWithOgr,
// BufferLayer and BufferDataSource must all use this same text.
const QString TGDALBuffers::KeyAttribute = QStringLiteral("{10791EE4-AB72-403F-9EA9-63B1ACAE01BC}");

namespace {

/// The ShowError and ShowInfo of the memory writer go to the buffer tool's caller.
class TGdalWriteCallback : public TCadModelGdalWriter::ICallBack
{
public:
    explicit TGdalWriteCallback(std::shared_ptr<IGDALBuffers> aSourceData) : fSourceData(std::move(aSourceData)) {}
    void ProgressBar(int) override {}
    void ShowError(const QString &aText) override { fSourceData->ShowError(aText); }
    void ShowInfo(const QString &aText) override { fSourceData->ShowInfo(aText); }

private:
    std::shared_ptr<IGDALBuffers> fSourceData;
};

struct TGdalBuffersDatasetCloser
{
    // A dataset has to be released through GDALClose, hence the custom deleter for unique_ptr.
    void operator()(GDALDataset *aDataset) const { GDALClose(aDataset); }
};

// True when at least one segment has a bulge other than 0, which is an arc. A polyarc entity with
// zero bulges throughout counts as straight, so BufferWithOgr keeps it as it is instead of
// converting it.
bool GdalBuffersHasArcs(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    const auto arcs = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(aEntity);
    if (!arcs)
        return false;
    for (int i = 0; i < arcs->Get_VertexCount(); ++i)
        if (arcs->GetBulge(i) != 0)
            return true;
    return false;
}

// aY and aZ must be at least as long as aX, whose size alone drives the loop.
std::shared_ptr<IPoint3DList> GdalBuffersPointList(const std::vector<double> &aX, const std::vector<double> &aY,
                                                   const std::vector<double> &aZ)
{
    auto list = std::make_shared<TInterfacedPointList>();
    for (std::size_t i = 0; i < aX.size(); ++i)
        list->AddPoint(TCadPoint3D{aX[i], aY[i], aZ[i]});
    return list;
}

} // namespace

TGDALBuffers::TGDALBuffers(std::shared_ptr<IGDALBuffers> aSourceData, std::shared_ptr<ICadModelDocument> aResultDoc)
    : fSourceData(std::move(aSourceData)), fResultDoc(std::move(aResultDoc))
{
    // The entities are asked for here, before the mode and the distance, which keeps the order of
    // calls that IGDALBuffers promises its caller. The collection may stay null; EntityBuffer then
    // returns 0.
    fSourceData->GetSourceEntities(fSourceEntities);
}

int TGDALBuffers::EntityBuffer(const std::shared_ptr<IGDALBuffers> &aSourceData,
                               const std::shared_ptr<ICadModelDocument> &aResultDoc)
{
    TGDALBuffers buffers(aSourceData, aResultDoc);
    if (!buffers.fSourceEntities)
        return 0;
    // The result document may already hold entities, so the count returned is the difference and
    // not the total.
    const int before = aResultDoc->Get_ModelSpace()->Get_Count();
    if (aSourceData->GetNewMode())
        buffers.BufferWithOgr();
    else
        buffers.BufferPolygonsToCad();
    return aResultDoc->Get_ModelSpace()->Get_Count() - before;
}

void TGDALBuffers::BufferWithOgr()
{
    const auto &entities = fSourceEntities;
    // Curves become chords within the dialog's sagitta (0.1 unless the caller says otherwise).
    const double arrow = fSourceData->GetArrow() > 0 ? fSourceData->GetArrow() : 0.1;
    // Runs from the end so that DeleteItem(i) does not shift the entities still to be visited.
    for (int i = entities->Get_Count() - 1; i >= 0; --i) {
        std::shared_ptr<ICadModelEntity> entity = entities->Item(i);
        auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(entity);
        if (!vertices || GdalBuffersHasArcs(entity)) {
            // Arcs, circles and bulged segments are buffered as the chords of their curves;
            // points, texts and the rest give nothing.
            entities->DeleteItem(i);
            if (!entity)
                continue;
            auto lines = TCadModelGeometryProcessTools::ConvertArcsToLines(entity, arrow);
            if (!lines)
                continue;
            // The chords are a new entity, so the attributes and the layer are carried over by
            // hand. This comes before the key is added below, which then joins the source's own
            // attributes.
            lines->Set_XDataString(entity->Get_XDataString());
            lines->Set_LayerName(entity->Get_LayerName());
            entities->AddObj(lines, true);
            vertices = lines;
        }
        const int n = vertices->Get_VertexCount();
        if (n == 0)
            continue;
        const TCadPoint3D first = vertices->Get_Vertex(0);
        // An open line leaves the loop without a key, so BufferDataSource later keeps its buffer
        // without comparing areas.
        if (!vertices->Get_Closed() && !first.IsEqual(vertices->Get_Vertex(n - 1)))
            continue; // an open line: its buffer has rounded ends
        // A ring is written as a line that runs once more over its first segment, so that its
        // buffer has no end caps at the start point.
        vertices->Set_Closed(false);
        // A closed ring A B C D becomes A B C D A and then, with the step below, A B C D A B. A
        // ring that already repeats its start point does not get it twice.
        if (!first.IsEqual(vertices->Get_Vertex(n - 1)))
            vertices->AppendVertex(first);
        // A single vertex equals itself and gets this far, but has no second vertex to append.
        if (vertices->Get_VertexCount() > 1)
            vertices->AppendVertex(vertices->Get_Vertex(1));
        QString xdata = vertices->Get_XDataString();
        // A fresh key for each ring keeps rings apart even when their other attributes are the
        // same.
        const QString key = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        if (xdata.isEmpty())
            xdata = KeyAttribute + QLatin1Char('=') + key;
        else
            KvSetValueRef(xdata, KeyAttribute, key);
        vertices->Set_XDataString(xdata);
    }

    TCadModelGdalMemoryWriter writer(entities, std::make_shared<TGdalWriteCallback>(fSourceData));
    // The buffers are made inside the callback, while the writer's dataset is still there to be
    // read. The lambda uses this object, which outlives Start().
    writer.SetOnCloseDataSource([this](TCadModelGdalWriter &, GDALDataset *aDataSource) { BufferDataSource(aDataSource); });
    writer.Start();
}

void TGDALBuffers::BufferDataSource(GDALDataset *aDataSource)
{
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("Memory");
    if (!driver)
        return;
    std::unique_ptr<GDALDataset, TGdalBuffersDatasetCloser> buffers(driver->Create("", 0, 0, 0, GDT_Unknown, nullptr));
    if (!buffers)
        return;
    for (int i = 0; i < aDataSource->GetLayerCount(); ++i)
        BufferLayer(buffers.get(), aDataSource->GetLayer(i));

    // A source entity is found by its key; the buffer of a ring keeps its outer outline only.
    QHash<QString, std::shared_ptr<ICadModelPolylineEntity>> sourceByKey;
    for (int i = 0; i < fSourceEntities->Get_Count(); ++i) {
        const auto source = std::dynamic_pointer_cast<ICadModelPolylineEntity>(fSourceEntities->Item(i));
        if (!source)
            continue;
        const QString key = KvGetValue(source->Get_XDataString(), KeyAttribute);
        // If two sources carried the same key, the first one would stay.
        if (!key.isEmpty() && !sourceByKey.contains(key))
            sourceByKey.insert(key, source);
    }
    TCadModelGdalReader reader(fResultDoc);
    // Buffering a ring gives an outer and an inner outline, told apart by area. For a 10 by 10
    // square and distance 1 the outer one has about 143 and stays, while the inner one is 8 by 8,
    // so 64 is less than 100 and it is rejected. Polygons without a key come from open lines and
    // pass untouched.
    reader.SetOnCreateEntity([&sourceByKey](TCadModelGdalReader &, TCadModelGdalReader::TCreateEntityData &aData) {
        if (!aData.XDataString.contains(KeyAttribute))
            return;
        const auto buffer = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aData.Entity);
        if (!buffer)
            return;
        const QString key = KvGetValue(aData.XDataString, KeyAttribute);
        if (key.isEmpty())
            return;
        const auto source = sourceByKey.value(key);
        if (source && std::abs(source->Area()) > std::abs(buffer->Area()))
            aData.Reject();
    });
    reader.ReadOgrDataSet(buffers.get());
}

void TGDALBuffers::BufferLayer(GDALDataset *aBufferDataSource, OGRLayer *aLayer)
{
    // The counter is a member, so the layers of one run get different names: "buffer1", "buffer2"
    // and so on.
    ++fCounter;
    OGRLayer *target = aBufferDataSource->CreateLayer(QStringLiteral("buffer%1").arg(fCounter).toUtf8().constData(),
                                                      nullptr, wkbPolygon, nullptr);
    if (!target)
        return;
    const QByteArray keyName = KeyAttribute.toUtf8();
    const int keyIndex = aLayer->GetLayerDefn()->GetFieldIndex(keyName.constData());
    bool fieldsMade = false;
    int targetKeyIndex = -1;
    const double distance = fSourceData->GetDistance();
    aLayer->ResetReading();
    while (OGRFeatureUniquePtr feature{aLayer->GetNextFeature()}) {
        // A feature from an open line has no key; the empty text then leaves the key field of its
        // buffer unset.
        const QString key = keyIndex >= 0 && feature->IsFieldSetAndNotNull(keyIndex)
                                ? QString::fromUtf8(feature->GetFieldAsString(keyIndex))
                                : QString();
        // Both fields must exist before a result feature is built on the layer definition, so they
        // are made once, ahead of the first one.
        if (!fieldsMade) {
            fieldsMade = true;
            OGRFieldDefn primary("PrimaryKey", OFTString);
            primary.SetWidth(1);
            OGRFieldDefn keyField(keyName.constData(), OFTString);
            keyField.SetWidth(int(key.size()) + 1);
            if (target->CreateField(&primary, TRUE) != OGRERR_NONE || target->CreateField(&keyField, TRUE) != OGRERR_NONE) {
                fSourceData->ShowError(QStringLiteral("Creating %1 field on buffer layer failed").arg(KeyAttribute));
                return;
            }
            targetKeyIndex = target->GetLayerDefn()->GetFieldIndex(keyName.constData());
        }
        const OGRGeometry *geometry = feature->GetGeometryRef();
        if (!geometry)
            continue;
        // The second argument is the number of segments per quarter circle: 30 means chords of 3
        // degrees at the rounded ends and corners. Buffer returns a new geometry that the caller
        // owns, or null on failure, and then only this feature is skipped.
        std::unique_ptr<OGRGeometry> buffer(geometry->Buffer(distance, 30));
        if (!buffer)
            continue;
        OGRFeature result(target->GetLayerDefn());
        // SetGeometryDirectly takes over ownership, so the pointer must be released and not merely
        // lent; otherwise it would be freed twice.
        result.SetGeometryDirectly(buffer.release());
        if (!key.isEmpty() && targetKeyIndex >= 0)
            result.SetField(targetKeyIndex, key.toUtf8().constData());
        // A failure ends this layer only; BufferDataSource goes on with the next one, and the
        // features already stored are still read back.
        if (target->CreateFeature(&result) != OGRERR_NONE) {
            fSourceData->ShowError(QStringLiteral("Failed to create feature."));
            return;
        }
    }
}

void TGDALBuffers::BufferPolygonsToCad()
{
    const double distance = fSourceData->GetDistance();
    for (int i = 0; i < fSourceEntities->Get_Count(); ++i)
        try {
            BufferPolygonToCad(fSourceEntities->Item(i), distance);
        } catch (const std::exception &) {
            // An outline that cannot be offset is passed over; the others are still made.
        }
}

void TGDALBuffers::BufferPolygonToCad(const std::shared_ptr<ICadModelEntity> &aEntity, double distance)
{
    const auto space = fResultDoc->Get_ModelSpace();
    {
        const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity);
        // An entity without a vertex list, or with fewer than two vertices, has no segment to
        // offset and gives nothing.
        if (!vertices || vertices->Get_VertexCount() < 2)
            return;
        const int n = vertices->Get_VertexCount();
        std::vector<double> x(static_cast<std::size_t>(n)), y(x.size()), z(x.size());
        for (int k = 0; k < n; ++k) {
            const TCadPoint3D p = vertices->Get_Vertex(k);
            x[std::size_t(k)] = p.X;
            y[std::size_t(k)] = p.Y;
            z[std::size_t(k)] = p.Z;
        }
        std::vector<double> nx, ny, nz;
        // Only the closed flag decides here. A line that merely ends at its start point is handled
        // as an open one, unlike in BufferWithOgr.
        if (vertices->Get_Closed()) {
            TSimplePointList points;
            for (int k = 0; k < n; ++k)
                points.AddPoint(vertices->Get_Vertex(k));
            const double area = TPointListTools::Area(points);
            // Both orientations get their outline on the outside.
            const double offset = area < 0 ? distance : -distance;
            // An offset that fails or leaves fewer than four points adds nothing to the document.
            if (!OffsetPolyline(true, x, y, z, offset, nx, ny, nz) || nx.size() < 4)
                return;
            TCadPoint3DArray outline;
            for (std::size_t k = 0; k < nx.size(); ++k)
                outline.push_back(TCadPoint3D{nx[k], ny[k], nz[k]});
            space->Add3DPoly(outline)->Set_Closed(true);
            return;
        }
        std::vector<double> x2, y2, z2;
        // Both sides are needed for one outline, so nothing is added unless both offsets succeed.
        if (!OffsetPolyline(false, x, y, z, distance, nx, ny, nz) || nx.size() < 2 ||
            !OffsetPolyline(false, x, y, z, -distance, x2, y2, z2) || x2.size() < 2)
            return;
        auto line1 = GdalBuffersPointList(nx, ny, nz);
        auto line2 = GdalBuffersPointList(x2, y2, z2);
        TCadPoint3DArray outline;
        TPointListTools::ToArray(line1, outline);
        // One side is turned round so that the two join into a single loop. For a line from x = 0
        // to x = 10, the first side then runs from 10 to 0 and the second from 0 to 10, so each
        // joint links neighbouring ends. Without this the joints would cross the buffer
        // diagonally.
        std::reverse(outline.begin(), outline.end());
        auto reversed = std::make_shared<TInterfacedPointList>();
        reversed->AddPointList(outline);
        TPointListTools::LengthenPolyline(reversed, distance, true, true);
        TPointListTools::LengthenPolyline(line2, distance, true, true);
        TCadPoint3DArray first, second;
        TPointListTools::ToArray(reversed, first);
        TPointListTools::ToArray(line2, second);
        first.insert(first.end(), second.begin(), second.end());
        // The closed flag adds the last edge, so the start point is not repeated.
        space->Add3DPoly(first)->Set_Closed(true);
    }
}
