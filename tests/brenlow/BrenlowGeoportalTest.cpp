// Brenlow's geoportal fills against the local web server standing for the geoportal's hosts:
// parcel identifiers, land-register data and terrain heights written into the rows of a sheet's
// points (in 1992 as they are, from 2000/6 transformed, a point without a system or in a system
// with no transformer to 1992 passed over), an answer that cannot be read, and a server that is
// not there.
#include "BrenlowPoints.h"
#include "BrenlowSheetTestSupport.h"
#include "GeoportalUtils.h"
#include "LocalWebServer.h"
#include "RvxInetTools.h"
#include "StdDialogs.h"
#include "TestSupport.h"
#include "VozaDuzPointServices.h"

#include "../coords/ManagerTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

using brenlowtest::TMemoryBrenlowSheet;
using testsupport::LocalWebServer;

namespace {

const char *const kBrenlowGeoWmsPath = "cgi-bin/KrajowaIntegracjaEwidencjiGruntow";

QByteArray BrenlowGeoWmsReply(const std::vector<std::pair<const char *, const char *>> &aValues)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FeatureInfoResponse>\n"
                     "  <Layer Name=\"dzialki\">\n    <Feature>\n";
    for (const auto &[label, value] : aValues)
        xml += QByteArray("      <Attribute Name=\"") + label + "\">" + value + "</Attribute>\n";
    xml += "    </Feature>\n  </Layer>\n</FeatureInfoResponse>\n";
    return xml;
}

class BrenlowGeoportalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Error().isEmpty()) << qPrintable(Server.Error());
        Server.UseForDownloads();
        Case = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(QDir().mkpath(SiteDir()));
        const QUrl url(Server.HttpUrl(QStringLiteral("/site/") + Case));
        const QString host = url.host() + QLatin1Char(':') + QString::number(url.port()) + url.path();
        SetGeoportalHosts({host, host, host});
        SetMessageDialogHook([this](const QString &aMsg, TMsgDlgType, TMsgDlgButtons, qint64) {
            Messages << aMsg;
            return int(mrYes);
        });
    }
    void TearDown() override
    {
        SetGeoportalHosts(DefaultGeoportalHosts());
        SetDownloadOptions({});
        SetMessageDialogHook({});
    }

    QString SiteDir() const { return Server.Dir() + QStringLiteral("/site/") + Case; }
    void Put(const QString &aRelative, const QByteArray &aBytes) const
    {
        const QString path = SiteDir() + QLatin1Char('/') + aRelative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile::remove(path);
        testsupport::WriteFileBytes(path, aBytes);
    }
    void Remove(const QString &aRelative) const { QFile::remove(SiteDir() + QLatin1Char('/') + aRelative); }
    // Requests of this test's files, by the first part of their path.
    int SentTo(const QString &aRelative) const
    {
        int count = 0;
        const QString prefix = QStringLiteral("/site/") + Case + QLatin1Char('/') + aRelative;
        for (const QJsonObject &request : Server.Requests())
            count += request.value(QStringLiteral("path")).toString().startsWith(prefix);
        return count;
    }

    // Three rows: a 1992 point, a 2000/6 point and one in no system; column 9 holds an old value.
    void FillSheet()
    {
        Sheet = TMemoryBrenlowSheet();
        Sheet.SetRow(1, QStringLiteral("500000"), QStringLiteral("500000"));
        Sheet.SetRow(2, QStringLiteral("5800000"), QStringLiteral("6500000"));
        Sheet.SetRow(3, QStringLiteral("1"), QStringLiteral("1e9"));
        for (int row = 1; row <= 3; ++row)
            Sheet.Cells[{row, 9}] = QStringLiteral("stara");
    }
    void Run(int aKind)
    {
        Server.ClearLog();
        Statuses.clear();
        auto sheet = std::shared_ptr<TMemoryBrenlowSheet>(&Sheet, [](TMemoryBrenlowSheet *) {});
        auto points = std::make_shared<TBrenlowPoint3DEnumerable>(sheet, TBrenlowScanLimits{}, Cursor);
        TVozaDuzPointServices::GeoportalPlInfo(
            points, aKind, [this](const QString &aText) { Sheet.SetCellText(Cursor->CurrentRow, 9, aText); },
            [this](double aValue) { Sheet.SetCellText(Cursor->CurrentRow, 9, InvariantFloatToStrF(aValue, 2)); },
            [this](const QString &aText) { Statuses << aText; });
    }

    LocalWebServer &Server = LocalWebServer::Instance();
    cataloguetest::TScratchCatalogue Catalogue;
    QString Case;
    TMemoryBrenlowSheet Sheet;
    std::shared_ptr<TBrenlowRowCursor> Cursor = std::make_shared<TBrenlowRowCursor>();
    QStringList Messages;
    QStringList Statuses;
};

const QString kBrenlowGeoDone = QStringLiteral("Zakończono pobieranie.");
const QString kBrenlowGeoFailed = QStringLiteral("Wystąpił błąd podaczas pobierania informacji.");

} // namespace

TEST_F(BrenlowGeoportalTest, EveryKindFillsThePointsRows)
{
    Put(QString::fromLatin1(kBrenlowGeoWmsPath),
        BrenlowGeoWmsReply({{"Identyfikator działki", "146501_8.0101.12/3"},
                            {"Województwo", "mazowieckie"},
                            {"Powiat", "Warszawa"},
                            {"Gmina", "Mokotów"},
                            {"Obręb", "1-01-01"},
                            {"Numer działki", "12/3"},
                            {"KW", "WA4M/00012345/6"},
                            {"Pole pow. w ewidencji gruntów (ha)", "0.0512"}}));
    Put(QStringLiteral("nmt"), "215,5");
    struct Case {
        int Kind;
        const char *Service;
        QString Value;
    };
    const Case cases[] = {
        {0, kBrenlowGeoWmsPath, QStringLiteral("146501_8.0101.12/3")},
        {1, "nmt", QStringLiteral("215.50")},
        {2, kBrenlowGeoWmsPath,
         QStringLiteral("146501_8.0101.12/3,mazowieckie,Warszawa,Mokotów,1-01-01,12/3,WA4M/00012345/6,0.0512")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Kind);
        FillSheet();
        Run(c.Kind);
        // The point in no system is never asked for and keeps its value.
        EXPECT_EQ(Sheet.Written, (QStringList{QStringLiteral("1,9=") + c.Value, QStringLiteral("2,9=") + c.Value}));
        EXPECT_EQ(Sheet.Cells.value({3, 9}), QStringLiteral("stara"));
        EXPECT_EQ(SentTo(QString::fromLatin1(c.Service)), 2);
        ASSERT_FALSE(Statuses.isEmpty());
        EXPECT_EQ(Statuses.first(), QStringLiteral("Pobieranie informacji 1 z 3"));
        EXPECT_EQ(Statuses.last(), kBrenlowGeoDone);
    }
    // The 1992 point goes as it is; the heights service is asked with northing and easting.
    FillSheet();
    Run(1);
    bool asked = false;
    for (const QJsonObject &request : Server.Requests())
        asked |= request.value(QStringLiteral("path")).toString().endsWith(QStringLiteral("x=500000.00&y=500000.00"));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(Messages.isEmpty()) << "three points ask no question";
}

TEST_F(BrenlowGeoportalTest, AnswersThatCannotBeReadWriteNothing)
{
    // A value without its label: the parcel reply is not what the reader knows; a height that is
    // no number ends the run.
    Put(QString::fromLatin1(kBrenlowGeoWmsPath),
        "<FeatureInfoResponse><Layer Name=\"d\"><Feature><Attribute>12</Attribute></Feature></Layer>"
        "</FeatureInfoResponse>");
    Put(QStringLiteral("nmt"), "brak danych");
    struct Case {
        int Kind;
        const char *Service;
        int Requests;
        QString LastStatus;
    };
    const Case cases[] = {
        {0, kBrenlowGeoWmsPath, 2, kBrenlowGeoDone},
        {2, kBrenlowGeoWmsPath, 2, kBrenlowGeoDone},
        {1, "nmt", 1, kBrenlowGeoFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Kind);
        FillSheet();
        Run(c.Kind);
        EXPECT_TRUE(Sheet.Written.isEmpty()) << qPrintable(Sheet.Written.join(QLatin1Char(' ')));
        for (int row = 1; row <= 3; ++row)
            EXPECT_EQ(Sheet.Cells.value({row, 9}), QStringLiteral("stara")) << row;
        EXPECT_EQ(SentTo(QString::fromLatin1(c.Service)), c.Requests);
        ASSERT_FALSE(Statuses.isEmpty());
        EXPECT_EQ(Statuses.last(), c.LastStatus);
    }
}

TEST_F(BrenlowGeoportalTest, AServerThatIsNotThereEndsTheRunWithAnError)
{
    // Nothing listens on the discard port of this machine.
    SetGeoportalHosts({QStringLiteral("127.0.0.1:9"), QStringLiteral("127.0.0.1:9"), QStringLiteral("127.0.0.1:9")});
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        FillSheet();
        Run(kind);
        EXPECT_TRUE(Sheet.Written.isEmpty()) << qPrintable(Sheet.Written.join(QLatin1Char(' ')));
        EXPECT_EQ(Sheet.Cells.value({1, 9}), QStringLiteral("stara"));
        // The first point fails and the run stops there.
        EXPECT_EQ(Statuses, (QStringList{QStringLiteral("Pobieranie informacji 1 z 3"), kBrenlowGeoFailed}));
    }
}

TEST_F(BrenlowGeoportalTest, AKnownSystemWithoutATransformerIsPassedOver)
{
    // Row 1 lies in UTM zone 33N (a catalogue system the national transformer does not take),
    // row 2 in 1992: only row 2 is asked for, and nothing is asked at (0, 0).
    Put(QString::fromLatin1(kBrenlowGeoWmsPath), BrenlowGeoWmsReply({{"Identyfikator działki", "146501_8.0101.12/3"}}));
    Put(QStringLiteral("nmt"), "215,5");
    struct Case {
        int Kind;
        const char *Service;
        QString Value;
    };
    const Case cases[] = {{0, kBrenlowGeoWmsPath, QStringLiteral("146501_8.0101.12/3")},
                          {1, "nmt", QStringLiteral("215.50")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Kind);
        Sheet = TMemoryBrenlowSheet();
        Sheet.SetRow(1, QStringLiteral("5800000"), QStringLiteral("500000"));
        Sheet.SetRow(2, QStringLiteral("500000"), QStringLiteral("500000"));
        for (int row = 1; row <= 2; ++row)
            Sheet.Cells[{row, 9}] = QStringLiteral("stara");
        Run(c.Kind);
        EXPECT_EQ(Sheet.Written, QStringList{QStringLiteral("2,9=") + c.Value});
        EXPECT_EQ(Sheet.Cells.value({1, 9}), QStringLiteral("stara"));
        EXPECT_EQ(SentTo(QString::fromLatin1(c.Service)), 1);
        // Every request is about the 1992 point.
        for (const QJsonObject &request : Server.Requests()) {
            const QString path = request.value(QStringLiteral("path")).toString();
            EXPECT_TRUE(path.contains(QStringLiteral("500000.00"))) << qPrintable(path);
        }
        EXPECT_EQ(Statuses, (QStringList{QStringLiteral("Pobieranie informacji 1 z 2"),
                                         QStringLiteral("Pobieranie informacji 2 z 2"), kBrenlowGeoDone}));
    }
}
