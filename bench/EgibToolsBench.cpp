// The parcels-and-subjects list of the cadastral tools over a generated register: per parcel a
// district reference, a registration unit, two ownership shares and two persons with addresses.
// The list of the whole register (one index of references and shares) is measured beside parcels
// described one by one (a pass over the register for each), which is what the list would cost
// without the index.
#include "CadModelImpl.h"
#include "MapaZasEGiBtools.h"

#include <benchmark/benchmark.h>

namespace {

// Makes a repeatable identifier from a kind and a number, padded to 8 and 12 digits: (2, 15) gives
// 00000002-2222-3333-4444-000000000015. The register uses kind 1 for the district, 2 for units, 3
// for shares, 4 for persons and 5 for addresses.
QString EgibBenchGuid(int aKind, int aNumber)
{
    return QStringLiteral("%1-2222-3333-4444-%2").arg(aKind, 8, 10, QLatin1Char('0')).arg(aNumber, 12, 10, QLatin1Char('0'));
}

// Joins namespace, identifier and version with underscores. EgibBenchIip writes the same three
// parts as separate fields, so a change to the namespace or version here must be made there too,
// or references stop matching their objects.
QString EgibBenchRef(int aKind, int aNumber)
{
    return QStringLiteral("PL.PZGiK.994.EGB_") + EgibBenchGuid(aKind, aNumber) + QStringLiteral("_2020-01-01T00:00:00");
}

QString EgibBenchIip(int aKind, int aNumber)
{
    return QStringLiteral("egb:idIIP=(egb:EGB_IdentyfikatorIIP=(egb:lokalnyId=") + EgibBenchGuid(aKind, aNumber)
           + QStringLiteral(";egb:przestrzenNazw=PL.PZGiK.994.EGB;egb:wersjaId=2020-01-01T00:00:00))");
}

// Builds one district and then eight entities per parcel: the parcel, its unit, and a share, a
// person and an address for each of two owners. 500 parcels therefore give 4001 entities.
std::shared_ptr<CmEntities> EgibBenchRegister(int aParcels)
{
    auto list = std::make_shared<CmEntities>();
    const auto add = [&](const QString &aLayer, const QString &aXData) {
        auto entity = std::make_shared<CmEntity>();
        list->AddObj(entity, true);
        entity->Set_LayerName(aLayer);
        entity->Set_XDataString(aXData);
    };
    add(QStringLiteral("EGB_ObrebEwidencyjny"),
        EgibBenchIip(1, 0) + QStringLiteral(";egb:idObrebu=141201_1.0001;egb:nazwaWlasna=Zielonka"));
    for (int i = 0; i < aParcels; ++i) {
        // Parcels are 20 by 20 squares in rows of 200 that share their edges. In metres that is
        // 400 square metres, or the 0.0400 hectares written in the xdata.
        const double x = (i % 200) * 20.0;
        const double y = (i / 200) * 20.0;
        const auto parcel = list->Add3DPoly(
            TCadPoint3DArray{{x, y, 0}, {x + 20, y, 0}, {x + 20, y + 20, 0}, {x, y + 20, 0}});
        // Only four corners are given, so the closed flag supplies the last side.
        parcel->Set_Closed(true);
        parcel->Set_LayerName(QStringLiteral("EGB_DzialkaEwidencyjna"));
        // Each arg call binds to the literal just before it, not to the whole sum, which is why i
        // is passed twice.
        parcel->Set_XDataString(QStringLiteral("idDzialki=141201_1.0001.%1;lokalizacjaDzialki=").arg(i)
                                + EgibBenchRef(1, 0) + QStringLiteral(";JRG2=") + EgibBenchRef(2, i)
                                + QStringLiteral(";poleEwidencyjne=0.0400;numerKW=KR1P/%1/1").arg(i));
        add(QStringLiteral("EGB_JednostkaRejestrowaGruntow"),
            EgibBenchIip(2, i) + QStringLiteral(";egb:idJednostkiRejestrowej=141201_1.0001.G%1").arg(i));
        for (int k = 0; k < 2; ++k) {
            // Numbers run on without overlap, so no person is shared between parcels: parcel 3 has
            // 6 and 7. The share and the address take the same number under their own kinds.
            const int person = 2 * i + k;
            // The share is the link between unit and person: it refers to both, while neither of
            // them refers back. Two shares of 1/2 make up the whole.
            add(QStringLiteral("EGB_UdzialWeWlasnosci"),
                EgibBenchIip(3, person) + QStringLiteral(";egb:rodzajPrawa=1;egb:licznikUlamkaOkreslajacegoWartoscUdzialu=1;"
                                                         "egb:mianownikUlamkaOkreslajacegoWartoscUdzialu=2;"
                                                         "egb:przedmiotUdzialuWlasnosci=(egb:JRG=")
                    + EgibBenchRef(2, i) + QStringLiteral(");egb:EGB_Podmiot=(egb:osobaFizyczna=")
                    + EgibBenchRef(4, person) + QLatin1Char(')'));
            // Five padded digits after 800101 make an 11-digit number. The largest register here,
            // 8000 parcels, reaches person 15999, so the width is enough.
            add(QStringLiteral("EGB_OsobaFizyczna"),
                EgibBenchIip(4, person) + QStringLiteral(";egb:pierwszeImie=Jan;egb:pierwszyCzlonNazwiska=Nowak%1;"
                                                         "egb:pesel=800101%2;egb:adresOsobyFizycznej=")
                                              .arg(person)
                                              .arg(person, 5, 10, QLatin1Char('0'))
                    + EgibBenchRef(5, person));
            add(QStringLiteral("EGB_AdresZameldowania"),
                EgibBenchIip(5, person) + QStringLiteral(";egb:miejscowosc=Zielonka;egb:ulica=ul. Polna;"
                                                         "egb:numerPorzadkowy=%1;egb:kodPocztowy=05-220")
                                              .arg(person));
        }
    }
    return list;
}

void BM_EgibParcelsAndSubjectsList(benchmark::State &state)
{
    const auto entities = EgibBenchRegister(int(state.range(0)));
    int rows = 0;
    for (auto _ : state) {
        // A new target for every iteration keeps the row count that of a single pass; creating and
        // freeing it is timed.
        const auto target = std::make_shared<CmEntities>();
        CollectParcelsAndSubjects(entities, target);
        rows = target->Get_Count();
    }
    state.counters["rows"] = rows;
    state.counters["entities"] = entities->Get_Count();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Each size is four times the one before, so time growing much faster than fourfold shows a cost
// that is not linear in the register.
BENCHMARK(BM_EgibParcelsAndSubjectsList)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// Each parcel on its own: every call resolves its references over the whole register again.
void BM_EgibParcelsOneByOne(benchmark::State &state)
{
    const auto entities = EgibBenchRegister(int(state.range(0)));
    std::vector<std::shared_ptr<ICadModelEntity>> parcels;
    // The parcels are picked out before timing starts, so the loop below measures only the
    // describing.
    for (int i = 0; i < entities->Get_Count(); ++i)
        if (entities->Item(i)->Get_LayerName() == QLatin1String("EGB_DzialkaEwidencyjna"))
            parcels.push_back(entities->Item(i));
    for (auto _ : state) {
        const auto target = std::make_shared<CmEntities>();
        for (const auto &parcel : parcels)
            AddParcelRecords(parcel, entities, target);
        benchmark::DoNotOptimize(target);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Only the smallest size is run, since the work grows with parcels times entities: 500 × 4001 is
// about 2 million visits, while 8000 × 64001 would be about 512 million.
BENCHMARK(BM_EgibParcelsOneByOne)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace
