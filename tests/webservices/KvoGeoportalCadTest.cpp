// The parcel driver's last word on a download: parcels that reached the drawing are reported as
// read; parcels the drawing did not take are not.
#include "KvoGeoportalCad.h"
#include "../coords/ManagerTestSupport.h"
#include "CadModelImpl.h"

#include <gtest/gtest.h>

namespace {

// Methods that hand one point in 1992 once, "download" one parcel for it, and draw it or not.
class TOneParcelMethods : public TKvoGeoportalCad::IMethods
{
public:
    explicit TOneParcelMethods(bool aDraws) : FDraws(aDraws) {}

    bool BeginCadWork(TKvoGeoportalCad &) override { return true; }
    void EndCadWork(TKvoGeoportalCad &) override {}
    int GetPoints(TKvoGeoportalCad &, TPointList &aPointList) override
    {
        if (FGiven)
            return -1;
        FGiven = true;
        aPointList.AddPoint(600000, 500000, 0); // northing, easting
        return 0;
    }
    void ShowPrompt(TKvoGeoportalCad &, const QString &, const QString &aText) override
    {
        if (!aText.isEmpty())
            Prompts << aText;
    }
    void SetOriginalCoordSys(const QString &, const QString &) override {}
    int Run(const std::shared_ptr<ICadModelEntities> &aCadModel, const TPointList &) override
    {
        aCadModel->AddPolyline({{500000, 600000, 0}, {500010, 600000, 0}, {500010, 600010, 0}});
        return 0;
    }
    void AddEntities(TKvoGeoportalCad &, const std::shared_ptr<ICadModelEntity> &) override {}
    bool DrawEntities(TKvoGeoportalCad &, const std::shared_ptr<ICadModelEntities> &aEntities) override
    {
        Drawn = aEntities ? aEntities->Get_Count() : 0;
        return FDraws;
    }

    QStringList Prompts;
    int Drawn = -1;

private:
    bool FDraws;
    bool FGiven = false;
};

} // namespace

TEST(KvoGeoportalCad, OnlyParcelsThatReachedTheDrawingAreReportedAsRead)
{
    const cataloguetest::TScratchCatalogue catalogue;
    for (const bool draws : {true, false}) {
        SCOPED_TRACE(draws);
        TOneParcelMethods methods(draws);
        TKvoGeoportalCad driver;
        driver.Run(&methods);
        EXPECT_EQ(methods.Drawn, 1);
        const QString told = draws ? QStringLiteral("Zakończono. Wczytano 1 działek. ")
                                   : QStringLiteral("Nie narysowano pobranych działek. ");
        EXPECT_EQ(methods.Prompts, (QStringList{QStringLiteral("... "), told}));
        EXPECT_EQ(driver.LastText(), told);
    }
}
