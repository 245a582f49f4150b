/*
 * Loads WFS capabilities documents into TWFSService and checks what it then reports, the
 * GetFeature addresses it builds and how it fails. Most tests either start from one shared fixture
 * file or pass a small XML text through a helper that turns the service's exception into its
 * message. Request tests follow a fixed path: load, begin a builder, add types, parameters or a
 * box, then build the URL. Several tests load twice into the same service, because a failed load
 * must leave the earlier content in place. The download test needs the local web server running
 * before it asks the service for anything.
 */
#include "WFSService.h"

#include "LocalWebServer.h"
#include "RvxInetTools.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using testsupport::LocalWebServer;

namespace {

// Several tests depend on this document's exact content: three feature types, the versions 2.0.0,
// 1.1.0 and 1.0.0, and the extent of the first type. A change to the file must be carried into
// their expected values.
QString WfsFixture()
{
    return testsupport::DataPath(QStringLiteral("webservices/wfs/capabilities-2.0.0.xml"));
}

// Loads capabilities given as text; the error text when loading raised.
QString WfsLoadText(TWFSService &aService, const QByteArray &aXml, const QString &aName = QStringLiteral("caps.xml"))
{
    // A QBuffer must be opened before it can be read. It lives until the function returns, so the
    // stream outlasts the whole load.
    QBuffer buffer;
    buffer.setData(aXml);
    buffer.open(QIODevice::ReadOnly);
    try {
        // The name given here stands for the file name in error messages, which is how the tests
        // can look for "caps.xml" or a seed's name in them. An exception of an unrelated type is
        // not caught here and fails the test.
        aService.LoadFromStream(&buffer, aName);
    } catch (const TWFSService::EWFSServiceException &e) {
        return e.Message();
    }
    // The null string means the load succeeded; it compares equal to QString(), which callers use
    // as the expected value.
    return {};
}

// The query items of a URL, decoded.
QList<std::pair<QString, QString>> WfsQueryItems(const QString &aUrl)
{
    // The list keeps the order of the items, and FullyDecoded turns escaped characters such as %3A
    // back into ":".
    return QUrlQuery(QUrl(aUrl)).queryItems(QUrl::FullyDecoded);
}

QByteArray WfsOperations(const QByteArray &aBody)
{
    return "<?xml version=\"1.0\"?>\n<wfs:WFS_Capabilities xmlns:wfs=\"w\" xmlns:ows=\"o\" xmlns:xlink=\"l\">\n"
           "<ows:OperationsMetadata>\n" +
           aBody + "</ows:OperationsMetadata>\n</wfs:WFS_Capabilities>\n";
}

} // namespace

TEST(WFSService, ReadsTwoZeroCapabilities)
{
    TWFSService service;
    service.LoadFrom(WfsFixture());
    EXPECT_EQ(service.Title(), QStringLiteral("Usługa WFS EGiB powiatu"));
    EXPECT_EQ(service.Description(), QStringLiteral("Dane ewidencji gruntów i budynków"));
    EXPECT_EQ(service.ServiceTypeVersion(), QStringLiteral("2.0.0"));
    // The text "2.0.0" leads to two derived values: the version enumerator and the axis order,
    // which for this version is latitude first.
    EXPECT_EQ(service.Version(), TWFSService::TVersion::ver2);
    EXPECT_EQ(service.BBoxType(), TWFSService::TBBoxType::bbYX);
    EXPECT_EQ(service.DefaultVersion(), QStringLiteral("2.0.0"));
    QStringList versions;
    EXPECT_TRUE(service.GetVersions(versions));
    // This list is not the AcceptVersions parameter checked below, which holds only 2.0.0 and
    // 1.1.0.
    EXPECT_EQ(versions, QStringList({"2.0.0", "1.1.0", "1.0.0"}));

    EXPECT_EQ(service.OperationNames(), QStringList({"GetCapabilities", "GetFeature"}));
    const TWFSService::TOperation *caps = service.GetCapabilities();
    // ASSERT rather than EXPECT, because the pointer is dereferenced next and a null one would
    // crash the run instead of failing the test.
    ASSERT_TRUE(caps);
    // A GET address ending in "?" is stored without it; the second child is the POST address.
    EXPECT_EQ(caps->URLHttpGET(), QStringLiteral("https://wfs.example.test/powiat"));
    EXPECT_EQ(caps->URLHttpPost(), QStringLiteral("https://wfs.example.test/powiat/post"));
    ASSERT_TRUE(caps->GetParamValues(QStringLiteral("AcceptVersions")));
    EXPECT_EQ(*caps->GetParamValues(QStringLiteral("AcceptVersions")), QStringList({"2.0.0", "1.1.0"}));
    const TWFSService::TOperation *getFeature = service.Operation(QStringLiteral("GetFeature"));
    ASSERT_TRUE(getFeature);
    // Without "ows:AllowedValues" the "ows:Value" children are the values.
    EXPECT_EQ(getFeature->ParamList(), QStringList({"outputFormat"}));
    EXPECT_EQ(getFeature->GetParamValues(QStringLiteral("outputFormat"))->size(), 2);
    // An unknown parameter gives a null pointer, not an empty list, so callers must test the
    // result before using it.
    EXPECT_EQ(getFeature->GetParamValues(QStringLiteral("nothing")), nullptr);

    const auto &types = service.FeatureTypeList();
    // The loop below indexes three entries, so a wrong size has to stop the test here.
    ASSERT_EQ(types.size(), 3u); // "Unexpected" is no feature type
    // CRS2180 is the spelling under which the type itself offers system 2180. In the first row it
    // is the default CRS; in the second the default is the bare "EPSG:2180", so the URN among the
    // other systems is taken; in the third the default is 4326 and the URN again comes from the
    // others.
    struct Case
    {
        QString Name, Title, DefaultCRS, CRS2180;
        QStringList Other;
    };
    const Case cases[] = {
        {"ewns:dzialki", "Działki", "urn:ogc:def:crs:EPSG::2180", "urn:ogc:def:crs:EPSG::2180",
         {"urn:ogc:def:crs:EPSG::4326", "urn:ogc:def:crs:EPSG::2177"}},
        // An empty title is the name after its prefix; a bare "EPSG:2180" does not name the system.
        {"ms:budynki", "budynki", "EPSG:2180", "urn:ogc:def:crs:EPSG::2180", {"urn:ogc:def:crs:EPSG::2180"}},
        // A name that begins with ":" has no title; SRS style reads "OtherSRS" and "wfs:OtherSRS".
        {":bezprefiksu", "", "EPSG:4326", "urn:ogc:def:crs:EPSG::2180", {"urn:ogc:def:crs:EPSG::2180", "EPSG:3857"}},
    };
    for (size_t i = 0; i < 3; ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(types[i]->Name(), c.Name);
        EXPECT_EQ(types[i]->Title(), c.Title) << qPrintable(c.Name);
        EXPECT_EQ(types[i]->DefaultCRS(), c.DefaultCRS) << qPrintable(c.Name);
        EXPECT_EQ(types[i]->CRS2180(), c.CRS2180) << qPrintable(c.Name);
        EXPECT_EQ(types[i]->OtherCRS(), c.Other) << qPrintable(c.Name);
    }
    // First is the longitude and Second the latitude, whatever axis order the service's version
    // prescribes for boxes.
    EXPECT_DOUBLE_EQ(types[0]->BoundingBoxLowerCorner().First, 20.5);
    EXPECT_DOUBLE_EQ(types[0]->BoundingBoxLowerCorner().Second, 51.9);
    EXPECT_DOUBLE_EQ(types[0]->BoundingBoxUpperCorner().First, 21.5);
    EXPECT_DOUBLE_EQ(types[0]->BoundingBoxUpperCorner().Second, 52.5);
    EXPECT_EQ(types[0]->OutputFormats(), QStringList({"application/gml+xml; version=3.2"}));
    EXPECT_EQ(types[0]->URL(), QStringLiteral("https://metadata.example.test/dzialki"));
    // A type without a bounding box reports zero corners. The box test relies on this same type to
    // show that a missing extent restricts nothing.
    EXPECT_DOUBLE_EQ(types[1]->BoundingBoxLowerCorner().First, 0);
}

TEST(WFSService, VersionsAndAxisOrder)
{
    // The axis order follows from the version: 1.3.0 and 2.0.2 put Y first, while 1.0.0, 1.1.0 and
    // an unrecognised text put X first. "2.0.2" counts as version 2 although its last number
    // differs from the fixture's, but the shortened "1.0" is not taken for 1.0.0.
    struct Case
    {
        const char *Version;
        TWFSService::TVersion Expected;
        TWFSService::TBBoxType Axis;
    };
    const Case cases[] = {
        {"1.0.0", TWFSService::TVersion::ver1, TWFSService::TBBoxType::bbXY},
        {"1.1.0", TWFSService::TVersion::ver11, TWFSService::TBBoxType::bbXY},
        {"1.3.0", TWFSService::TVersion::ver13, TWFSService::TBBoxType::bbYX},
        {"2.0.2", TWFSService::TVersion::ver2, TWFSService::TBBoxType::bbYX},
        {"1.0", TWFSService::TVersion::verUnknown, TWFSService::TBBoxType::bbXY},
    };
    for (const Case &c : cases) {
        TWFSService service;
        // About the smallest document that loads: the root may have any name, and
        // OperationsMetadata may be empty.
        const QByteArray xml = "<a xmlns:ows=\"o\"><ows:ServiceIdentification><ows:ServiceTypeVersion>" +
                               QByteArray(c.Version) +
                               "</ows:ServiceTypeVersion></ows:ServiceIdentification>"
                               "<ows:OperationsMetadata/></a>";
        EXPECT_EQ(WfsLoadText(service, xml), QString()) << c.Version;
        EXPECT_EQ(service.Version(), c.Expected) << c.Version;
        EXPECT_EQ(service.BBoxType(), c.Axis) << c.Version;
    }
    // The chosen version must be one the service allows; without a list anything is taken.
    TWFSService service;
    service.LoadFrom(WfsFixture());
    // 1.3.0 is not among the fixture's versions, so the call changes nothing and raises nothing. A
    // caller who needs to know must read DefaultVersion back.
    service.SetDefaultVersion(QStringLiteral("1.3.0"));
    EXPECT_EQ(service.DefaultVersion(), QStringLiteral("2.0.0"));
    service.SetDefaultVersion(QStringLiteral("1.0.0"));
    EXPECT_EQ(service.DefaultVersion(), QStringLiteral("1.0.0"));
    // Choosing a version also moves Version(), which was ver2 after loading; the two must not
    // drift apart.
    EXPECT_EQ(service.Version(), TWFSService::TVersion::ver1);
    // A service that has loaded nothing starts at 1.0.0 and has no list to check against, so 1.3.0
    // is accepted here though it was refused above.
    TWFSService empty;
    EXPECT_EQ(empty.DefaultVersion(), QStringLiteral("1.0.0"));
    empty.SetDefaultVersion(QStringLiteral("1.3.0"));
    EXPECT_EQ(empty.DefaultVersion(), QStringLiteral("1.3.0"));
}

TEST(WFSService, BadCapabilitiesRaiseWithFileAndLine)
{
    struct Case
    {
        const char *Name;
        QByteArray Xml;
        QString Expected; // a part of the message
    };
    const QByteArray op = "<ows:Operation name=\"GetFeature\"><ows:DCP><ows:HTTP><ows:Get xlink:href=\"http://h/\"/>"
                          "</ows:HTTP></ows:DCP></ows:Operation>\n";
    const Case cases[] = {
        {"not XML", "this is no XML", "caps.xml"},
        {"broken", "<a>\n<b>\n</a>", "caps.xml"},
        {"repeated operation", WfsOperations(op + op), "caps.xml, wiersz 5: operacja \"GetFeature\" występuje dwa razy."},
        {"repeated parameter",
         WfsOperations("<ows:Parameter name=\"version\"><ows:AllowedValues><ows:Value>1</ows:Value></ows:AllowedValues>"
                       "</ows:Parameter>\n<ows:Parameter name=\"version\"><ows:AllowedValues><ows:Value>2</ows:Value>"
                       "</ows:AllowedValues></ows:Parameter>\n"),
         "caps.xml, wiersz 5: parametr \"version\""},
        {"operation without address", WfsOperations("<ows:Operation name=\"GetFeature\"/>\n"), "caps.xml, wiersz 4"},
        {"corner without blank",
         WfsOperations("") .replace("</wfs:WFS_Capabilities>",
                                   "<FeatureTypeList><FeatureType><ows:WGS84BoundingBox>\n<ows:LowerCorner>14,49"
                                   "</ows:LowerCorner></ows:WGS84BoundingBox></FeatureType></FeatureTypeList>"
                                   "</wfs:WFS_Capabilities>"),
         "wiersz 6: narożnik"},
        {"corner not numbers",
         WfsOperations("").replace("</wfs:WFS_Capabilities>",
                                   "<FeatureTypeList><FeatureType><ows:WGS84BoundingBox>\n<ows:LowerCorner>14 4x9"
                                   "</ows:LowerCorner></ows:WGS84BoundingBox></FeatureType></FeatureTypeList>"
                                   "</wfs:WFS_Capabilities>"),
         "nie jest parą liczb"},
        {"entity", "<!DOCTYPE a [<!ENTITY e \"x\">]>\n<a>&e;</a>", "caps.xml"},
    };
    for (const Case &c : cases) {
        TWFSService service;
        // The good document is loaded first so that there is content to lose; the size checks at
        // the end of the loop would mean nothing on an empty service.
        service.LoadFrom(WfsFixture());
        const QString error = WfsLoadText(service, c.Xml);
        EXPECT_TRUE(error.contains(c.Expected)) << c.Name << ": " << qPrintable(error);
        EXPECT_FALSE(error.isEmpty()) << c.Name;
        // Nothing read before the error replaced what the service had.
        EXPECT_EQ(service.FeatureTypeList().size(), 3u) << c.Name;
        EXPECT_EQ(service.OperationNames().size(), 2) << c.Name;
    }
    // An unknown source is refused; so is a document without elements.
    TWFSService service;
    try {
        service.LoadFrom(QStringLiteral("/no/such/file.xml"));
        // Reached only if LoadFrom returned normally, which is the failure here. The path names no
        // existing file and is no web address.
        ADD_FAILURE() << "no error";
    } catch (const TWFSService::EWFSServiceException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nierozpoznane źródło."));
    }
    // With only an XML declaration there is no root element, and this must be reported as an error
    // rather than read as an empty service.
    EXPECT_FALSE(WfsLoadText(service, "<?xml version=\"1.0\"?>").isEmpty());
}

TEST(WFSService, RequestBuildAddressesTheGetFeatureOperation)
{
    TWFSService service;
    service.LoadFrom(WfsFixture());
    auto &types = service.FeatureTypeList();

    // 2.0.0: "typeNames"; the GetFeature address keeps its own query; the type's metadata
    // address is never the base.
    QString url = service.BeginRequestBuilder(nullptr, QString(), QString()).RequestBuild();
    // No type, version or system was given, so the builder falls back to the first feature type
    // and the service's own version, 2.0.0.
    EXPECT_TRUE(url.startsWith(QStringLiteral("https://wfs.example.test/powiat/getfeature?"))) << qPrintable(url);
    EXPECT_FALSE(url.contains(QStringLiteral("metadata")));
    // The address already carries a query of its own, so the added keys have to be joined with
    // exactly one "&".
    EXPECT_FALSE(url.contains(QStringLiteral("&&")));
    auto items = WfsQueryItems(url);
    QStringList keys;
    for (const auto &[key, value] : items)
        keys << key;
    // Comparing the whole list fixes both the set of keys and their order: "map" comes from the
    // stored address and the standard keys follow it.
    EXPECT_EQ(keys, QStringList({"map", "service", "request", "version", "srsName", "typeNames"})) << qPrintable(url);
    EXPECT_EQ(QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("typeNames"), QUrl::FullyDecoded),
              QStringLiteral("ewns:dzialki"));
    // For this type the default CRS and the 2180 spelling are the same text, so the check does not
    // tell which of the two was used.
    EXPECT_EQ(QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("srsName"), QUrl::FullyDecoded),
              QStringLiteral("urn:ogc:def:crs:EPSG::2180"));

    // 1.0.0: "typeName"; two types, no duplicates, additions after the keys in their order.
    url = service.BeginRequestBuilder(nullptr, QStringLiteral("1.0.0"), QStringLiteral("EPSG:2177"))
              .RequestBuilderFuture(types[1].get())
              .RequestBuilderFuture(types[0].get())
              .RequestBuilderFuture(types[1].get())
              .RequestBuilderFuture(nullptr)
              .RequestBuilderAdd(QStringLiteral("count"), QStringLiteral("10"))
              .RequestBuilderAdd(QStringLiteral("sortBy"), QStringLiteral("x"))
              .RequestBuilderAdd(QStringLiteral("COUNT"), QStringLiteral("20"))
              .RequestBuilderAdd(QStringLiteral("sortBy"), QString())
              .RequestBuild();
    // The braces are needed: with round brackets the line would declare a function named query
    // taking a QUrl, not a variable.
    const QUrlQuery query{QUrl(url)};
    // Types appear in the order they were added. Adding ms:budynki a second time and adding a null
    // pointer both leave the list as it was.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("typeName"), QUrl::FullyDecoded), QStringLiteral("ms:budynki,ewns:dzialki"));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("typeNames")));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("version")), QStringLiteral("1.0.0"));
    // A system given by the caller goes into the request as written, ahead of the type's own
    // spelling.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("srsName"), QUrl::FullyDecoded), QStringLiteral("EPSG:2177"));
    // A later value of a name (any case) replaces the earlier one in its place.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("count")), QStringLiteral("20"));
    // An empty value removes a parameter added earlier, so "sortBy" disappears altogether instead
    // of staying as "sortBy=".
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("sortBy")));
    // The key keeps the spelling of its first addition: "COUNT" with 20 replaced the value 10 but
    // not the name "count".
    EXPECT_TRUE(url.endsWith(QStringLiteral("&count=20"))) << qPrintable(url);

    // The namespaces are collected without duplicates.
    service.BeginRequestBuilder(nullptr, types[0].get())
        .RequestBuilderNameSpace(QStringLiteral("xmlns(ewns,u)"))
        .RequestBuilderNameSpace(QStringLiteral("xmlns(ewns,u)"));
    // The collected namespaces are read from the service, not from the builder's result, so they
    // remain available after the chain of calls has ended.
    EXPECT_EQ(service.RequestNameSpaces(), QStringList({"xmlns(ewns,u)"}));

    // Errors: no types, no address.
    TWFSService bare;
    // A Get element without an address loads without error, unlike an operation with no DCP at
    // all, which the bad-capabilities test expects to be refused. The missing address shows only
    // when a request is built.
    EXPECT_EQ(WfsLoadText(bare, WfsOperations("<ows:Operation name=\"GetFeature\"><ows:DCP><ows:HTTP><ows:Get/>"
                                              "</ows:HTTP></ows:DCP></ows:Operation>")),
              QString());
    try {
        bare.BeginRequestBuilder(nullptr, QString(), QString()).RequestBuild();
        ADD_FAILURE();
    } catch (const TWFSService::EWFSServiceBuilder &e) {
        // This service lacks both types and an address, so the message also shows that the types
        // are checked first.
        EXPECT_EQ(e.Message(), QStringLiteral("FeatureList is empty."));
    }
    // One feature type is enough to pass the first check, so the build now reaches the missing
    // address.
    TWFSService typed;
    EXPECT_EQ(WfsLoadText(typed, WfsOperations("<ows:Operation name=\"GetFeature\"><ows:DCP><ows:HTTP><ows:Get/>"
                                               "</ows:HTTP></ows:DCP></ows:Operation>")
                                     .replace("</wfs:WFS_Capabilities>", "<FeatureTypeList><FeatureType><Name>a</Name>"
                                                                         "</FeatureType></FeatureTypeList></wfs:WFS_Capabilities>")),
              QString());
    try {
        typed.BeginRequestBuilder(nullptr, QString(), QString()).RequestBuild();
        ADD_FAILURE();
    } catch (const TWFSService::EWFSServiceBuilder &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("GetFeature URL is empty."));
    }
}

TEST(WFSService, BoxesAreComparedWithTheExtentInOneSystem)
{
    TWFSService service;
    service.LoadFrom(WfsFixture());
    auto &types = service.FeatureTypeList();
    // The extent is 20.5..21.5 E, 51.9..52.5 N; Warsaw's centre in 1992 is about E 637000, N 487000.
    TCadRect3D inside;
    // Left and Right hold the easting, Bottom and Top the northing, both in metres of system 2180,
    // while the type's extent is in degrees. One of them must be converted before they can be
    // compared.
    inside.Left = 637000;
    inside.Right = 638000;
    inside.Bottom = 486000;
    inside.Top = 487000;
    const QString url = service.BeginRequestBuilder(nullptr, types[0].get())
                            .RequestBuilderBBox(inside, true, QString())
                            .RequestBuild();
    // The second argument, true, swaps the axes, so the text reads Bottom, Left, Top, Right.
    // Without it the box would start with 637000.
    EXPECT_EQ(QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("bbox"), QUrl::FullyDecoded),
              QStringLiteral("486000,637000,487000,638000"));

    // Kraków lies outside: said so, not a box compared in metres against degrees.
    TCadRect3D outside;
    outside.Left = 566000;
    outside.Right = 567000;
    outside.Bottom = 243000;
    outside.Top = 244000;
    try {
        // The error comes from adding the box, not from building the URL: RequestBuild is never
        // called in this chain.
        service.BeginRequestBuilder(nullptr, types[0].get()).RequestBuilderBBox(outside, false, QStringLiteral("f_"));
        ADD_FAILURE() << "no error";
    } catch (const TWFSService::EWFSServiceBuilder &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The box lies outside the extent of the feature type ewns:dzialki."));
    }
    // In the geographic system of the request the box is in degrees.
    TCadRect3D degrees;
    // The box 21.0..21.1 by 52.2..52.3 lies inside the extent. Taken for metres in 2180, the same
    // numbers would fall far outside it, so passing shows that the request's system was respected.
    degrees.Left = 21.0;
    degrees.Right = 21.1;
    degrees.Bottom = 52.2;
    degrees.Top = 52.3;
    // The type is added before the box because the box is compared with the extents of the types
    // already chosen.
    EXPECT_NO_THROW(service.BeginRequestBuilder(nullptr, QString(), QStringLiteral("EPSG:4326"))
                        .RequestBuilderFuture(types[0].get())
                        .RequestBuilderBBox(degrees, false, QString()));
    // A type without an extent takes any box.
    EXPECT_NO_THROW(service.BeginRequestBuilder(nullptr, types[1].get()).RequestBuilderBBox(outside, false, QString()));
}

TEST(WFSService, BoxTextsAndRequestRewriting)
{
    // The numbers are chosen for their text and do not form a real rectangle, as Top is below
    // Bottom. Twelve significant digits are kept, so 1234567890123 loses its last digit, and
    // exponents are written with three digits, as in 1E-006.
    TCadRect3D box;
    box.Left = 600000.5;
    box.Bottom = 500000.25;
    box.Right = 1234567890123.0;
    box.Top = 0.000001;
    EXPECT_EQ(TWFSService::BBoxText(box, false), QStringLiteral("600000.5,500000.25,1.23456789012E+012,1E-006"));
    EXPECT_EQ(TWFSService::BBoxText(box, true), QStringLiteral("500000.25,600000.5,1E-006,1.23456789012E+012"));

    struct Case
    {
        const char *Name;
        QString Result, Expected;
    };
    // Four different values make any swap visible: 1,2,3,4 is the plain order and 2,1,4,3 the
    // switched one.
    TCadRect3D small;
    small.Left = 1;
    small.Bottom = 2;
    small.Right = 3;
    small.Top = 4;
    // The box function has two forms: one takes the switch and the prefix directly, the other a
    // text of options. In that text "1" alone means switched axes, an object may give both
    // settings, and JSON that is no object falls back to plain order without a prefix. A key found
    // in another case is rewritten as "srsName".
    const Case cases[] = {
        {"crs replaced in place", TWFSService::ChangeRequestCRS("a=1&srsName=x&b=2", "EPSG:2180"), "a=1&srsName=EPSG:2180&b=2"},
        {"crs removed", TWFSService::ChangeRequestCRS("a=1&srsName=x&b=2", ""), "a=1&b=2"},
        {"crs any case", TWFSService::ChangeRequestCRS("a=1&SRSNAME=x", "y"), "a=1&srsName=y"},
        {"crs appended", TWFSService::ChangeRequestCRS("http://h/w?a=1", "y"), "http://h/w?a=1&srsName=y"},
        {"trailing & removed", TWFSService::ChangeRequestCRS("a=1&srsName=x&", ""), "a=1"},
        {"box plain", TWFSService::ChangeRequestBBox("a=1&bbox=0", small, false, ""), "a=1&bbox=1,2,3,4"},
        {"box prefixed, switched", TWFSService::ChangeRequestBBox("a=1", small, true, "f_"), "a=1&f_bbox=2,1,4,3"},
        {"json 1", TWFSService::ChangeRequestBBox("a=1", small, "1"), "a=1&bbox=2,1,4,3"},
        {"json object", TWFSService::ChangeRequestBBox("a=1", small, R"({"CheckBoxSwitchBBox":true,"bboxPrefix":"p"})"),
         "a=1&pbbox=2,1,4,3"},
        {"json no object", TWFSService::ChangeRequestBBox("a=1", small, "[1]"), "a=1&bbox=1,2,3,4"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.Result, c.Expected) << c.Name;
}

TEST(WFSService, ExceptionReports)
{
    // The directory and the report in it are removed when this object goes out of scope.
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report.xml"));
    testsupport::WriteFileBytes(report, "<ows:ExceptionReport xmlns:ows=\"o\"><ows:Exception exceptionCode=\"x\">"
                                        "<ows:ExceptionText>Nieznany typ</ows:ExceptionText></ows:Exception>"
                                        "</ows:ExceptionReport>");
    QString text;
    EXPECT_TRUE(TWFSService::CheckException(report, text));
    EXPECT_EQ(text, QStringLiteral("Nieznany typ"));
    EXPECT_FALSE(TWFSService::CheckException(WfsFixture(), text));
    // The text still held "Nieznany typ" from the call before, so this shows that an ordinary
    // document clears it.
    EXPECT_EQ(text, QString());
    // False has two meanings: the file is no exception report, or it could not be found. Only the
    // text tells them apart.
    EXPECT_FALSE(TWFSService::CheckException(dir.filePath(QStringLiteral("none.xml")), text));
    EXPECT_EQ(text, QStringLiteral("File not Exists."));
}

TEST(WFSService, DownloadsCapabilitiesFromTheLocalServer)
{
    LocalWebServer &server = LocalWebServer::Instance();
    // Without a running server both downloads would fail for reasons that have nothing to do with
    // the service, so the test stops here.
    ASSERT_TRUE(server.Error().isEmpty()) << qPrintable(server.Error());
    SetUrlMonikerRoadsForTests({});
    server.UseForDownloads();
    const QString site = server.Dir() + QStringLiteral("/site/wfs-caps");
    ASSERT_TRUE(QDir().mkpath(site));
    testsupport::WriteFileBytes(site + QStringLiteral("/caps.xml"), testsupport::ReadFileBytes(WfsFixture()));
    TWFSService service;
    service.LoadFrom(server.HttpsUrl(QStringLiteral("/site/wfs-caps/caps.xml")));
    EXPECT_EQ(service.FeatureTypeList().size(), 3u);
    // A failed download leaves the service as it was.
    service.LoadFrom(server.HttpsUrl(QStringLiteral("/site/wfs-caps/none.xml")));
    EXPECT_EQ(service.FeatureTypeList().size(), 3u);
    // Download options are set through a free function and outlive this test, so they are put back
    // to empty values for the tests that run later.
    SetDownloadOptions({});
}

TEST(WFSService, FuzzCorpusIsReadOrRefusedWithTheFileNamed)
{
    const auto seeds = testsupport::ReadCorpus(QStringLiteral("webservices/wfs/corpus"));
    // With an empty corpus the loop would check nothing and the test would still pass.
    ASSERT_FALSE(seeds.empty());
    for (const auto &seed : seeds) {
        TWFSService service;
        // Either outcome is accepted, loaded or refused, but a refusal must name the seed. A crash
        // or an exception of another type is a failure.
        const QString error = WfsLoadText(service, seed.Data, seed.Name);
        if (!error.isEmpty()) {
            EXPECT_TRUE(error.contains(seed.Name)) << qPrintable(error);
        }
    }
}

// A feature type's abstract and keywords are read through: names inside them are none of the
// type's, the properties after them are still read, and a fault inside them is still refused.
TEST(WFSService, FeatureTypeWordsAreReadThrough)
{
    // The first feature type is left open on purpose; each text appended below has to close it
    // along with the list and the root.
    const QByteArray head = "<?xml version=\"1.0\"?>\n<wfs:WFS_Capabilities xmlns:wfs=\"w\" xmlns:ows=\"o\">\n"
                            "<ows:OperationsMetadata/>\n<FeatureTypeList>\n<FeatureType><Name>ewns:dzialki</Name>\n";
    TWFSService service;
    // The nested Title, Name and OtherCRS are decoys placed ahead of or between the real
    // properties. The empty Abstract tests a different step: skipping it must end at once and not
    // swallow the OtherCRS that follows.
    ASSERT_EQ(WfsLoadText(service, head +
                                       "<Abstract>Działki <Title>nie tytuł</Title></Abstract>\n"
                                       "<ows:Keywords><ows:Keyword>EGiB</ows:Keyword><Keywords><Name>x</Name></Keywords>"
                                       "<OtherCRS>EPSG:4326</OtherCRS></ows:Keywords>\n"
                                       "<Title>Działki</Title><DefaultCRS>urn:ogc:def:crs:EPSG::2180</DefaultCRS>"
                                       "<Abstract/><OtherCRS>EPSG:2177</OtherCRS></FeatureType>\n"
                                       "<FeatureType><Name>ms:budynki</Name></FeatureType>\n"
                                       "</FeatureTypeList>\n</wfs:WFS_Capabilities>\n"),
              QString());
    const auto &types = service.FeatureTypeList();
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0]->Name(), QStringLiteral("ewns:dzialki"));
    EXPECT_EQ(types[0]->Title(), QStringLiteral("Działki"));
    EXPECT_EQ(types[0]->DefaultCRS(), QStringLiteral("urn:ogc:def:crs:EPSG::2180"));
    // Only 2177 may appear; 4326 stands inside the keywords.
    EXPECT_EQ(types[0]->OtherCRS(), QStringList{QStringLiteral("EPSG:2177")});
    // The second type is found only if the reader left the first one at the right depth.
    EXPECT_EQ(types[1]->Name(), QStringLiteral("ms:budynki"));

    TWFSService broken;
    const QString error = WfsLoadText(broken, head + "<Abstract>a <b></Abstract>\n</FeatureType></FeatureTypeList>"
                                                     "</wfs:WFS_Capabilities>\n");
    EXPECT_TRUE(error.contains(QStringLiteral("caps.xml"))) << qPrintable(error);
    // The name ewns:dzialki was already read when the fault came, yet the half-read type must not
    // show up in the service.
    EXPECT_TRUE(broken.FeatureTypeList().empty());
}
