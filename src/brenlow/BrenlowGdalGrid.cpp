/*
 * Lets the point services read raster files through the linked GDAL binding. The install function
 * registers the maker; a service later calls the maker for a connector, opens a file with it and
 * passes the returned handle back for pixel reads and for closing. Each connector owns its own
 * binding object, and the maker returns null rather than a connector that could not work.
 */
#include "BrenlowGdalGrid.h"

#include "MvGdalConnector.h"

namespace {

// Hands the point services' calls to the binding's functions; handles cross as numbers.
class TBrenlowGdalGridConnector : public IBrenlowGridConnector
{
public:
    qintptr MvGDALOpen(const QByteArray &aFileNameUtf8, int aAccess) override
    {
        // The binding takes a zero-terminated name: one with an embedded zero names no file.
        if (aFileNameUtf8.isEmpty() || aFileNameUtf8.contains('\0'))
            return 0;
        return qintptr(FGdal.MvGDALOpen(aFileNameUtf8.constData(), aAccess));
    }
    void MvGDALClose(qintptr aHandle) override { FGdal.MvGDALClose(quintptr(aHandle)); }
    int MvGdalGetPixelValue(qintptr aHandle, double aFirst, double aSecond, double &aValue) override
    {
        return FGdal.MvGdalGetPixelValue(quintptr(aHandle), aFirst, aSecond, aValue);
    }
    void MvGdalGetImageSize(int &aWidth, int &aHeight) override { FGdal.MvGdalGetImageSize(aWidth, aHeight); }
    int MvGdalGetGeoTransform(double aTransform[6]) override { return FGdal.MvGdalGetGeoTransform(aTransform); }

    // The functions are tested before use because calling one that is not bound would crash; a
    // single missing one makes the maker return null.
    bool Bound() const
    {
        return FGdal.HandleLib != 0 && FGdal.MvGDALOpen && FGdal.MvGDALClose && FGdal.MvGdalGetPixelValue &&
               FGdal.MvGdalGetImageSize && FGdal.MvGdalGetGeoTransform;
    }

private:
    TGdalConnector FGdal;
};

} // namespace

std::unique_ptr<IBrenlowGridConnector> CreateBrenlowGdalGridConnector()
{
    if (!TGdalConnector::IsUsable())
        return nullptr;
    auto connector = std::make_unique<TBrenlowGdalGridConnector>();
    if (!connector->Bound())
        return nullptr;
    return connector;
}

TBrenlowGridConnectorFactory InstallBrenlowGdalGridConnector()
{
    return SetBrenlowGridConnectorFactory(&CreateBrenlowGdalGridConnector);
}
