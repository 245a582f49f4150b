// Parcels of a small land register: which parcel lies at a point, its description with owners and
// shares, the list of parcels and subjects, and personal data kept out of the debug log.
#include "MapaZasEGiBtools.h"

#include "AppIniFile.h"
#include "BaseMapTestSupport.h"
#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "DebugLog.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using basemaptest::TBaseMapState;

namespace {

// These 24 characters are the front of a GUID. The 12 digits that EgibTestRef appends bring it to
// the full 36.
const QString kEgibGuidPrefix = QStringLiteral("11111111-2222-3333-4444-");

// Builds a reference in the form the register uses, with the GUID between two underscores and a
// time stamp after it. For 101 the GUID ends in 000000000101, because the number is padded with
// zeros to 12 digits.
QString EgibTestRef(int aNumber)
{
    return QStringLiteral("PL.PZGiK.994.EGB_") + kEgibGuidPrefix + QStringLiteral("%1").arg(aNumber, 12, 10, QLatin1Char('0'))
           + QStringLiteral("_2020-01-01T00:00:00");
}

// Reads vertices written as "x y" and separated by commas, so "0 0, 10 0" gives two points at
// height 0. A missing or unreadable number becomes 0 without an error, so a typing slip in the
// data file shows up only as a wrong outline.
TCadPoint3DArray EgibTestRing(const QString &aText)
{
    TCadPoint3DArray ring;
    for (const QString &vertex : aText.split(QLatin1Char(','))) {
        const QStringList xy = vertex.trimmed().split(QLatin1Char(' '));
        ring.push_back(TCadPoint3D{xy.value(0).toDouble(), xy.value(1).toDouble(), 0});
    }
    return ring;
}

/// The register of tests/data/gisformats/egib/rejestr.txt as one entity collection.
std::shared_ptr<ICadModelEntities> EgibTestRegister(const std::shared_ptr<ICadModelDocument> &aDoc)
{
    // The entities go straight into the model space of the document passed in, so each test needs
    // a fresh document to start from the same register.
    const std::shared_ptr<ICadModelEntities> entities = aDoc->Get_ModelSpace();
    const QByteArray bytes = testsupport::ReadFileBytes(testsupport::DataPath(QStringLiteral("gisformats/egib/rejestr.txt")));
    EXPECT_FALSE(bytes.isEmpty());
    // The text is cut at line feeds only. A carriage return at the end of a line would stay in the
    // fourth field and so end up in the XData.
    for (const QString &line : QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        // A line holds layer, handle, geometry and XData, separated by tabs. Empty parts are kept
        // here, so a record without geometry still has its XData in fourth place. The size check
        // does not stop the loop, which is why the fields are mostly read with value(), which
        // gives an empty string for a missing one.
        const QStringList fields = line.split(QLatin1Char('\t'));
        EXPECT_EQ(fields.size(), 4) << line.toStdString();
        std::shared_ptr<ICadModelEntity> entity;
        // Without geometry the line is a plain record, such as a person or a unit, which the tools
        // reach through references and not by position.
        if (fields.value(2).isEmpty()) {
            entity = std::make_shared<CmEntity>();
            entities->AddObj(entity, true);
        } else {
            // The first ring is the outer boundary and each further one, after " / ", becomes a
            // closed hole. Indexing is in range here because the branch is taken only when the
            // third field is not empty, and split then gives at least one part.
            const QStringList rings = fields[2].split(QStringLiteral(" / "));
            const auto outline = entities->Add3DPoly(EgibTestRing(rings[0]));
            outline->Set_Closed(true);
            for (qsizetype i = 1; i < rings.size(); ++i)
                outline->Interiors()->Add3DPoly(EgibTestRing(rings[i]))->Set_Closed(true);
            entity = outline;
        }
        // Layer, handle and XData are set after the entity has joined the collection, for both
        // kinds of entity at once. Lookups by handle or layer therefore have to see values given
        // later than the insertion.
        entity->Set_LayerName(fields.value(0));
        entity->Set_Handle(fields.value(1));
        entity->Set_XDataString(fields.value(3));
    }
    return entities;
}

/// The register's rights dictionaries, loaded for one test.
class EgibTestState : public TBaseMapState
{
public:
    // The check is an EXPECT because a constructor cannot use ASSERT, which returns from the
    // function. If loading fails the test is marked as failed but still runs, and the names of the
    // rights will then differ too.
    EgibTestState()
        : TBaseMapState(3, false)
    {
        EXPECT_TRUE(LoadDictionaries(testsupport::DataPath(QStringLiteral("gisformats/egib/dictionaries.csv"))));
    }
};

// Gives null when the object found is not an entity, so a misspelt handle or a changed data file
// can reach the tested function as a null pointer.
std::shared_ptr<ICadModelEntity> EgibTestByHandle(const std::shared_ptr<ICadModelEntities> &aEntities,
                                                  const QString &aHandle)
{
    return std::dynamic_pointer_cast<ICadModelEntity>(aEntities->HandleToObject(aHandle));
}

// The holders of the shares of unit G12 as the user reads them, in the register's order.
const QString kEgibMarriage = QStringLiteral(
    "własność, udział 1/2: małżeństwo:  Jan Kowalski (Adam, Ewa) PESEL: 80010112345, ul. Leśna 7 05-220 Zielonka; "
    "Anna Maria Nowak-Kowalska (Jerzy, Zofia) PESEL: 82020254321");
const QString kEgibInstitution =
    QStringLiteral("własność, udział 1/4: Gmina Zielonka, REGON: 013269490, ul. Kościelna 3 05-220 Zielonka");
// A person without known parents keeps the empty pair "(, )", and without a PESEL that label is
// left out. The country closes the address.
const QString kEgibPersonAbroad = QStringLiteral("własność, udział 1/4: Piotr Wiśniewski (, ), Berlin 10115 Berlin, Niemcy");
// The text begins with a comma because the name of the right is empty here. The list of parcels
// and subjects shows the same holder with an empty rodajPrawa.
const QString kEgibPossession = QStringLiteral(", udział 1/1: Maria Zielińska (Jan, Anna) PESEL: 75050512345");

/// The register loaded with its dictionaries.
class MapaZasEGiBtools : public ::testing::Test
{
protected:
    // Members are initialised in the order they are declared. The dictionaries come first, and
    // FDoc has to stand before entities, whose initialiser uses it.
    EgibTestState FState;
    std::shared_ptr<ICadModelDocument> FDoc = CmDocument::Create();
    std::shared_ptr<ICadModelEntities> entities = EgibTestRegister(FDoc);
};

} // namespace

// Checks that a point in a hole or on an edge still leads to one definite parcel. A point on the
// hole's edge goes to the enclave, not to the parcel around it, and the edge at X = 10 goes to D2.
TEST_F(MapaZasEGiBtools, ParcelAtPoint)
{
    struct Case {
        const char *What;
        double X, Y;
        const char *Handle; // nullptr: none
    } const cases[] = {
        {"inside", 2, 3, "D1"},
        {"in the hole of D1, the enclave", 5, 5, "D3"},
        {"on the edge of the hole", 4, 5, "D3"},
        {"on the edge shared by D1 and D2", 10, 5, "D2"},
        {"inside D2", 15, 5, "D2"},
        {"outside every parcel", 25, 5, nullptr},
        {"a parcel without an id still counts as one", 35, 5, "D4"},
    };
    for (const Case &c : cases) {
        // The result starts as a person's record instead of null, so the case outside the parcels
        // also proves that a miss clears the output parameter.
        std::shared_ptr<ICadModelEntity> parcel = EgibTestByHandle(entities, QStringLiteral("OS1"));
        const bool found = FindParcelAtPoint(entities, TCadPoint3D{c.X, c.Y, 0}, parcel);
        EXPECT_EQ(found, c.Handle != nullptr) << c.What;
        EXPECT_EQ(parcel ? parcel->Get_Handle() : QString(), c.Handle ? QString::fromLatin1(c.Handle) : QString())
            << c.What;
    }
}

// Every share of the unit is described: the marriage and the institution do not end the list,
// and possession follows ownership.
TEST_F(MapaZasEGiBtools, ParcelInfoTextNamesEveryHolder)
{
    // The same variable serves the four calls below, so each call has to replace the earlier text
    // and not append to it.
    QString text;
    ASSERT_TRUE(GetParcelInfoText(entities, EgibTestByHandle(entities, QStringLiteral("D1")), text));
    // The lines are compared as one joined string, so their order counts as well as their wording.
    // The figures agree with each other: land uses of 0.1200 and 0.0500 ha make up the area of
    // 0.1700 ha, and the ownership shares 1/2, 1/4 and 1/4 make one whole, with possession 1/1
    // listed apart.
    const QStringList expected = {
        QStringLiteral("Id działki: 141201_1.0001.1"),
        QStringLiteral("Jednostka ewidencyjna: Marki"),
        QStringLiteral("Nazwa obrębu: Zielonka"),
        QStringLiteral("Numer obrębu: 0001"),
        QStringLiteral("Powierzchnia działki [ha]: 0.1700"),
        QStringLiteral("Numer KW: KR1P/00012345/6"),
        QStringLiteral("Dokument własności: Akt notarialny Rep. A 123/2001"),
        QStringLiteral("Adres działki: ul. Polna 5/2 Zielonka"),
        QStringLiteral("Uwagi: Działka z enklawą"),
        QStringLiteral("Jednostka rejestrowa: G12"),
        kEgibMarriage,
        kEgibInstitution,
        kEgibPersonAbroad,
        kEgibPossession,
        QStringLiteral("Klasoużytki:"),
        QStringLiteral("B-RIVa - 0.1200 ha"),
        QStringLiteral("RIIIb - 0.0500 ha"),
    };
    EXPECT_EQ(text.toStdString(), expected.join(QStringLiteral("\r\n")).toStdString());

    // Two persons, the district reached through an xlink:href; no address, no remarks.
    ASSERT_TRUE(GetParcelInfoText(entities, EgibTestByHandle(entities, QStringLiteral("D2")), text));
    // The line "Numer KW: " stays even without a value, while the lines for the ownership
    // document, address, remarks and land uses disappear when there is nothing to show.
    EXPECT_EQ(text.toStdString(), QStringList({QStringLiteral("Id działki: 141201_1.0001.2"),
                                 QStringLiteral("Jednostka ewidencyjna: Marki"),
                                 QStringLiteral("Nazwa obrębu: Zielonka"),
                                 QStringLiteral("Numer obrębu: 0001"),
                                 QStringLiteral("Powierzchnia działki [ha]: 0.1000"),
                                 QStringLiteral("Numer KW: "),
                                 QStringLiteral("Jednostka rejestrowa: G20"),
                                 QStringLiteral("użytkowanie wieczyste, udział 1/2: Maria Zielińska (Jan, Anna) PESEL: "
                                                "75050512345"),
                                 QStringLiteral("własność, udział 1/2: Jan Kowalski (Adam, Ewa) PESEL: 80010112345, "
                                                "ul. Leśna 7 05-220 Zielonka")})
                        .join(QStringLiteral("\r\n"))
                        .toStdString());

    // A unit without shares, and no district.
    ASSERT_TRUE(GetParcelInfoText(entities, EgibTestByHandle(entities, QStringLiteral("D3")), text));
    // With no shares the text ends at the line of the unit, and the three lines about the district
    // are left out.
    EXPECT_EQ(text.toStdString(), std::string("Id działki: 141201_1.0001.3\r\nPowierzchnia działki [ha]: 0.0400\r\n"
                                   "Numer KW: KR1P/00099999/1\r\nJednostka rejestrowa: G30"));

    // D4 has no parcel id, so the call must fail and also empty the text, or a caller would go on
    // showing the previous parcel.
    text = QStringLiteral("stale");
    EXPECT_FALSE(GetParcelInfoText(entities, EgibTestByHandle(entities, QStringLiteral("D4")), text));
    EXPECT_TRUE(text.isEmpty());
}

// One point per holder, at the parcel's centre, carrying the parcel's handle and the personal
// data the table shows.
TEST_F(MapaZasEGiBtools, ParcelsAndSubjectsList)
{
    // The points go to a separate collection, so the register being read does not grow while it is
    // searched.
    const auto target = std::make_shared<CmEntities>();
    ASSERT_TRUE(CollectParcelsAndSubjects(entities, target));

    // This front part is repeated in each row of the parcel. The centre 5.0, 5.0 lies in the hole
    // of D1, where FindParcelAtPoint answers D3, so a row can be traced back to its parcel by the
    // handle but not by the position.
    const QString parcel1 =
        QStringLiteral("idDzialki=141201_1.0001.1;X=5.0;Y=5.0;jednostkaEwidencyjna=Marki;obreb=Zielonka;idObrebu=0001;"
                       "poleEwidencyjne=0.1700;numerKW=KR1P/00012345/6;dokumentWlasnosci=Akt notarialny Rep. A 123/2001;"
                       "adresNieruchomosci=ul. Polna 5/2 Zielonka;idJednostkiRejestrowej=141201_1.0001.G12;"
                       "grupaRejestrowa=7.1;");
    // Missing values keep their key with nothing after it, unlike the description text, which
    // drops several such lines. The rows thus have the same keys for each parcel.
    const QString parcel2 =
        QStringLiteral("idDzialki=141201_1.0001.2;X=15.0;Y=5.0;jednostkaEwidencyjna=Marki;obreb=Zielonka;idObrebu=0001;"
                       "poleEwidencyjne=0.1000;numerKW=;dokumentWlasnosci=;adresNieruchomosci=;"
                       "idJednostkiRejestrowej=141201_1.0001.G20;grupaRejestrowa=1;");
    const QString jan = QStringLiteral(
        "osobaFizyczna=Jan Kowalski;imionaRodzicow=Adam, Ewa;PESEL=80010112345;adres=ul. Leśna 7 05-220 Zielonka");
    const QString maria =
        QStringLiteral("osobaFizyczna=Maria Zielińska;imionaRodzicow=Jan, Anna;PESEL=75050512345;adres=");
    // A marriage gives two rows, one per spouse, both with "1/2 małż.", although the description
    // has a single line for it. The four shares of D1 therefore make five rows, and with the two
    // of D2 the total is seven.
    const struct {
        const char *Handle;
        QString XData;
    } expected[] = {
        {"D1", parcel1 + QStringLiteral("rodajPrawa=własność;udzial=1/2 małż.;") + jan},
        {"D1", parcel1 + QStringLiteral("rodajPrawa=własność;udzial=1/2 małż.;osobaFizyczna=Anna Maria Nowak-Kowalska;"
                                        "imionaRodzicow=Jerzy, Zofia;PESEL=82020254321;adres=")},
        {"D1", parcel1 + QStringLiteral("rodajPrawa=własność;udzial=1/4;instytucja=Gmina Zielonka;REGON=013269490;"
                                        "adres=ul. Kościelna 3 05-220 Zielonka")},
        {"D1", parcel1 + QStringLiteral("rodajPrawa=własność;udzial=1/4;osobaFizyczna=Piotr Wiśniewski;"
                                        "imionaRodzicow=, ;PESEL=;adres=Berlin 10115 Berlin, Niemcy")},
        {"D1", parcel1 + QStringLiteral("rodajPrawa=;udzial=1/1;") + maria},
        {"D2", parcel2 + QStringLiteral("rodajPrawa=użytkowanie wieczyste;udzial=1/2;") + maria},
        {"D2", parcel2 + QStringLiteral("rodajPrawa=własność;udzial=1/2;") + jan},
    };
    // This must be an ASSERT: the loop runs to the target's count and indexes expected with it, so
    // extra rows would read past the end of the array.
    ASSERT_EQ(target->Get_Count(), int(std::size(expected)));
    for (int i = 0; i < target->Get_Count(); ++i) {
        const auto point = target->Item(i);
        EXPECT_EQ(point->Get_EntityType(), cmePoint) << i;
        EXPECT_EQ(point->Get_Handle(), QString::fromLatin1(expected[i].Handle)) << i;
        EXPECT_EQ(point->Get_XDataString().toStdString(), expected[i].XData.toStdString()) << i;
        TCadPoint3D minPoint, maxPoint;
        ASSERT_TRUE(point->GetBoundingBox(minPoint, maxPoint)) << i;
        // The first five rows belong to D1 with its centre at X = 5, the last two to D2 at X = 15.
        EXPECT_DOUBLE_EQ(minPoint.X, i < 5 ? 5.0 : 15.0) << i;
        EXPECT_DOUBLE_EQ(minPoint.Y, 5.0) << i;
    }

    // The enclave's unit has no shares: the parcel counts, but gives no row; one without an id
    // gives nothing.
    const auto single = std::make_shared<CmEntities>();
    // The return value tells whether the parcel was usable, not whether rows were added. D3 gives
    // true and D4 false, yet the target stays empty after both.
    EXPECT_TRUE(AddParcelRecords(EgibTestByHandle(entities, QStringLiteral("D3")), entities, single));
    EXPECT_FALSE(AddParcelRecords(EgibTestByHandle(entities, QStringLiteral("D4")), entities, single));
    EXPECT_EQ(single->Get_Count(), 0);
    EXPECT_FALSE(CollectParcelsAndSubjects(std::make_shared<CmEntities>(), single));

    // A unit without a local id holds none of the file's shares.
    QStringList items;
    QString text;
    // Both outputs, the list of rows and the text, have to stay empty, so an empty id must not
    // match shares by accident.
    AppendShares(entities, QString(), QStringLiteral("EGB_UdzialWeWlasnosci"), &items, text);
    EXPECT_TRUE(items.isEmpty());
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(MapaZasEGiBtools, ReferencesByHandleGuidAndType)
{
    // Attr is the attribute text searched for the key "ref", Type is the layer asked for, and an
    // empty Type accepts any layer. One value may name several entities, separated by "|", and
    // they are expected in the order written.
    struct Case {
        const char *What;
        QString Attr;
        const char *Type;
        QStringList Handles;
    } const cases[] = {
        // The handle's entity is taken whatever its layer; the id only on the asked layer.
        {"handle and id", QStringLiteral("ref=501|") + EgibTestRef(101), "EGB_OsobaFizyczna",
         {QStringLiteral("501"), QStringLiteral("OS1")}},
        {"prefixed key", QStringLiteral("egb:ref=") + EgibTestRef(101), "", {QStringLiteral("OS1")}},
        {"id of another layer", QStringLiteral("ref=") + EgibTestRef(101), "EGB_Instytucja", {}},
        {"no GUID between underscores", QStringLiteral("ref=PL.PZGiK.994.EGB_123_2020"), "", {}},
        {"handle of nothing", QStringLiteral("ref=77"), "", {}},
        {"href", QStringLiteral("ref(xlink:href=\"#") + EgibTestRef(201) + QStringLiteral("\")="), "",
         {QStringLiteral("MA1")}},
        {"absent", QStringLiteral("other=") + EgibTestRef(101), "", {}},
    };
    for (const Case &c : cases) {
        const auto found = std::make_shared<CmEntities>();
        // The return value has to agree with the collection: true exactly when something was
        // found.
        const bool any =
            FindReferencedEntities(entities, c.Attr, QStringLiteral("ref"), found, QString::fromLatin1(c.Type));
        EXPECT_EQ(any, !c.Handles.isEmpty()) << c.What;
        QStringList handles;
        for (int i = 0; i < found->Get_Count(); ++i)
            handles << found->Item(i)->Get_Handle();
        EXPECT_EQ(handles, c.Handles) << c.What;
    }
    // An id that is not a GUID is looked for as well.
    const auto plain = entities->AddPoint(TCadPoint3D{});
    plain->Set_Handle(QStringLiteral("PLAIN"));
    // The 36 letters have the length of a GUID but not its form. The same run stands between the
    // underscores of the reference below, and that match alone leads to the point.
    plain->Set_XDataString(QStringLiteral("egb:idIIP=(egb:lokalnyId=") + QString(36, QLatin1Char('q')) + QLatin1Char(')'));
    std::shared_ptr<ICadModelEntity> entity;
    EXPECT_TRUE(FindReferencedEntity(entities, QStringLiteral("ref=EGB_") + QString(36, QLatin1Char('q')) + QStringLiteral("_1"),
                                     QStringLiteral("ref"), entity, QString()));
    EXPECT_EQ(entity, plain);
    // The extra point is removed so that the count used in the position check below is again that
    // of the loaded register.
    entities->DeleteObj(plain);

    // The entities found stay in the register.
    const auto found = std::make_shared<CmEntities>();
    FindReferencedEntities(entities, QStringLiteral("ref=501"), QStringLiteral("ref"), found, QString());
    // Entity 501 must still be the last but one. Putting it into a second collection may neither
    // remove it from the register nor move it.
    EXPECT_EQ(entities->IndexOf(EgibTestByHandle(entities, QStringLiteral("501"))), entities->Get_Count() - 2);
}

// Covers how the kind of use and the class are joined. B with R gives "B-R", equal codes such as R
// and R are written once, and when one of the two is missing the other stands alone. The area is
// text and is not reformatted, so "1" stays "1 ha".
TEST_F(MapaZasEGiBtools, LandUseTexts)
{
    struct Case {
        TKlasouzytek Item;
        const char *Text;
    } const cases[] = {
        {{QStringLiteral("B"), QStringLiteral("R"), QStringLiteral("IVa"), QStringLiteral("0.1200")}, "B-RIVa - 0.1200 ha"},
        {{QStringLiteral("R"), QStringLiteral("R"), QStringLiteral("IIIb"), QStringLiteral("0.0500")}, "RIIIb - 0.0500 ha"},
        {{QStringLiteral("Ls"), QString(), QStringLiteral("III"), QStringLiteral("0.3000")}, "LsIII - 0.3000 ha"},
        {{QString(), QStringLiteral("Ps"), QStringLiteral("IV"), QStringLiteral("1")}, "PsIV - 1 ha"},
    };
    for (const Case &c : cases) {
        QString text;
        GetLandUseItemText(c.Item, text);
        EXPECT_EQ(text, QString::fromUtf8(c.Text));
    }
    // An empty attribute has to clear the old result, not leave it in place.
    QString result = QStringLiteral("stale");
    GetLandUseText(QString(), QStringLiteral("\r\n"), result);
    EXPECT_TRUE(result.isEmpty());
    // Items are bracketed and separated by "|", and the keys may carry the prefix "egb:" or not.
    // The given separator appears between items only, not after the last.
    GetLandUseText(QStringLiteral("(OFU=B;OZU=R;OZK=IVa;powierzchnia=0.1200)|(egb:OFU=R;egb:OZU=R;egb:OZK=IIIb;"
                                  "egb:powierzchnia=0.0500)"),
                   QStringLiteral(", "), result);
    EXPECT_EQ(result, QStringLiteral("B-RIVa - 0.1200 ha, RIIIb - 0.0500 ha"));
}

// With the debug log on, the tools log what they did, never who holds a parcel.
TEST_F(MapaZasEGiBtools, NoPersonalDataInTheLog)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // qgetenv gives an empty value both for a variable that is unset and for one that is empty, so
    // whether it was set is remembered separately for restoring it.
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    // The variable is changed before the settings and the log are initialised, so that paths
    // derived from it there point into the temporary directory and not to the user's data.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    QDir().mkpath(dir.filePath(QStringLiteral("bin")));
    InitAppIniFile(dir.filePath(QStringLiteral("bin/Carthis")));
    // Logging is switched on in the settings before InitDebugLog runs; the check of logging
    // further down confirms that this took effect.
    AppIniWriteBool(QStringLiteral("DEBUG"), QStringLiteral("log"), true);
    InitDebugLog(QStringLiteral("Carthis"));
    // The handler must be a plain function pointer, so the lambda cannot capture anything and
    // reaches the list only because it is static. A static list also survives a repeated run in
    // the same process, hence the clear.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &aMessage) { messages << aMessage; });

    {
        // The checks in this block are EXPECTs on purpose: an ASSERT would leave the test here and
        // skip restoring the message handler and the environment.
        std::shared_ptr<ICadModelEntity> parcel;
        QString text;
        EXPECT_TRUE(FindParcelAtPoint(entities, TCadPoint3D{2, 2, 0}, parcel));
        EXPECT_TRUE(GetParcelInfoText(entities, parcel, text));
        // Shows that personal data really passed through the tools in this run; otherwise its
        // absence from the log would prove nothing.
        EXPECT_TRUE(text.contains(QStringLiteral("80010112345")));
        EXPECT_TRUE(CollectParcelsAndSubjects(entities, std::make_shared<CmEntities>()));
    }

    qInstallMessageHandler(previous);
    // The state and the file name of the log are read before DoneDebugLog. The results are judged
    // only after the cleanup, since a failing ASSERT returns at once.
    const bool logging = DebugLogEnabled();
    // The log file and the captured Qt messages are searched together, so a name leaking through
    // either way is found.
    const QString log = QString::fromUtf8(testsupport::ReadFileBytes(DebugLogFileName())) + messages.join(QLatin1Char('\n'));
    DoneDebugLog();
    DoneAppIniFile();
    if (hadXdg)
        qputenv("XDG_DATA_HOME", oldXdg);
    else
        qunsetenv("XDG_DATA_HOME");

    // Without this check an empty log would pass the search for personal data below.
    ASSERT_TRUE(logging);
    EXPECT_TRUE(log.contains(QStringLiteral("Informacja o działce 141201_1.0001.1"))) << log.toStdString();
    // The seven rows are the five of D1 and the two of D2. Counts and parcel ids may be logged,
    // holders may not.
    EXPECT_TRUE(log.contains(QStringLiteral("Działki i podmioty: 4 działek, 7 wierszy"))) << log.toStdString();
    // Short fragments are searched for instead of whole lines, so a name, number or address is
    // found in whatever wording it was logged.
    for (const char *personal : {"Kowalski", "Nowak", "Wiśniewski", "Zielińska", "80010112345", "82020254321",
                                 "75050512345", "Leśna", "Berlin", "Adam", "Zofia"})
        EXPECT_FALSE(log.contains(QString::fromUtf8(personal))) << personal;
}
