// The geoportal GML reader; see GeoportalGmlReader.h.
#include "GeoportalGmlReader.h"

#include <algorithm>

#include "CadModelImpl.h"
#include "CadModelTools.h"
#include "CadModelToolsEx.h"
#include "CoordinateTransformer.h"
#include "GmlAttributeHelpers.h"
#include "GmlReader.h"
#include "KeyValueString.h"
#include "ProjectionLookups.h"
#include "SimpleCoordinateTransformer.h"

#include <QLocale>

namespace {

// Handed to both the GML reader and the rules processor. The rule texts below and
// IsGeoportalNamesLayer spell the same prefix out, so a change here has to be made there too.
const QString kGeoportalLayerPrefix = QStringLiteral("Geoportal_");

// Parcels carry two labels, with the key suffixes ID and NAME. AT_NAME lists two attributes
// because GetLabelByAttr takes the first that has a value, so data with only NUMER_DZ still gets
// its number. There is no plain "AT_" key, and that absence is what sends FinishBatch on to the
// two suffixed labels.
QString GeoportalParcelProps()
{
    return QStringLiteral("KOD=GPDZI;LA=Geoportal_dzialki-granice;CO=256;AT_ID=ID_DZIALKI;LA_ID=Geoportal_dzialki-ID;"
                          "AT_NAME=NUMER_DZIALKI,NUMER_DZ;LA_NAME=Geoportal_dzialki-numery;TH_ID=0.5;TA_ID=6;"
                          "TH_NAME=2.5;TA_NAME=14");
}

// One label under the plain "AT_" key. With no TH_ or TA_ key, LabelSpec yields height 0, which
// means the drawing's text height, and alignment -1.
QString GeoportalBuildingProps()
{
    return QStringLiteral("KOD=GPBUD;LA=Geoportal_budynki;CO=256;AT_=ID_BUDYNKU;LA_=Geoportal_budynki-ID");
}

// The layer name fills three places: "kontury" gives Geoportal_kontury, Geoportal_kontury-ID and
// Geoportal_kontury-numer. All arguments go into one arg() call, so a percent sign inside one of
// them is not taken for another placeholder.
QString GeoportalIdNameProps(const QString &aCode, const QString &aLayer, const QString &aNameAttr)
{
    return QStringLiteral("KOD=%1;LA=Geoportal_%2;CO=256;AT_ID=id;LA_ID=Geoportal_%2-ID;AT_NAME=%3;"
                          "LA_NAME=Geoportal_%2-numer;TH_ID=0.5;TA_ID=6;TH_NAME=2.5;TA_NAME=14")
        .arg(aCode, aLayer, aNameAttr);
}

// Names arrive on the layer their rule gives; the doubled underscore is how older drawings
// named the same layer.
bool IsGeoportalNamesLayer(const QString &aLayer)
{
    return aLayer == QLatin1String("Geoportal_nazwy") || aLayer == QLatin1String("Geoportal__nazwy");
}

} // namespace

TGeoportalGmlReader::TGeoportalGmlReader(const std::shared_ptr<ICadModelDocument> &aDocument)
    : fCadDocument(aDocument)
{
}

TGeoportalGmlReader::~TGeoportalGmlReader() = default;

// Has to be called before ReadGML to have an effect. Until then the fields hold 1e20, which
// ReadGML takes as "no point given" and passes nothing to the reader.
void TGeoportalGmlReader::SetReferenceCSPoint(double x, double y)
{
    fReferenceCsPointX = x;
    fReferenceCsPointY = y;
}

// The position of a rule in this list is the number FinishBatch reads back from an entity's RULE
// key, so one and the same list must serve from the assignment of rules to the making of labels.
TGmRuleList TGeoportalGmlReader::GetGeoportalRules()
{
    // The version is looked up on each call, so a change applies from the next file read. s1
    // completes the SN= key of the horizontal control points, s2 that of the height points and
    // photo points.
    const bool standard2021 = BaseMapModelVersion > 2;
    const QString s1 = standard2021 ? QStringLiteral("ospb") : QStringLiteral("ospp01");
    const QString s2 = standard2021 ? QStringLiteral("ossp") : QStringLiteral("ossp03");
    const QString p = GeoportalParcelProps();
    const QString b = GeoportalBuildingProps();
    const QString basePoint = QStringLiteral("KOD=GPOSP;LA=Geoportal_osnowa_bazowa_pozioma;CO=256;AT_=nr_punktu;"
                                             "LA_=Geoportal_osnowa_bazowa_pozioma-numer;SN=") + s1;
    // Parcel numbers are points: the geometry is spelt as the rules processor knows it and the
    // feature name is the bare type name, or the rules would match nothing.
    const QString numbers = QStringLiteral("KOD=GPNUMDZ;LA=Geoportal_numery_dzialek;CO=256");
    struct TRow {
        const char *Ns;
        const char *Name;
        const char *Geometry;
        QString Props;
    };
    // A rule holds a single namespace and a single geometry, so a type seen in several forms needs
    // a row for each combination: "dzialki" takes six rows, three namespaces by two geometries.
    // The last row puts both the symbol and its label on Geoportal_nazwy, the layer by which
    // NameSymbolsToTexts recognises place names.
    const TRow rows[] = {
        {"ms", "Bazowa_pozioma", "GM_Point", basePoint},
        {"WMS", "Osnowa_pozioma", "GM_Point", basePoint},
        {"ms", "Fundamentalna_pozioma", "GM_Point",
         QStringLiteral("KOD=GPOSF;LA=Geoportal_osnowa_fundamentalna_pozioma;CO=256;AT_=nr_punktu;"
                        "LA_=Geoportal_osnowa_fundamentalna_pozioma-numer;SN=") + s1},
        {"ewns", "Osnowa_wysokosciowa", "GM_Point",
         QStringLiteral("KOD=GPOSW;LA=Geoportal_osnowa_pionowa;CO=256;AT_=nr_punktu;"
                        "LA_=Geoportal_osnowa_pionowa-numer;SN=") + s2},
        {"ms", "Fotopunkty", "GM_Point",
         QStringLiteral("KOD=GPFOTO;LA=Geoportal_fotopunkty;CO=256;AT_=Numer_punktu;LA_=Geoportal_fotopunkty-numer;"
                        "TH_=5;SN=") + s2},
        {"ewns", "dzialki", "GM_Surface", p},
        {"ewns", "dzialki", "GM_MultiSurface", p},
        {"ms", "dzialki", "GM_Surface", p},
        {"ms", "dzialki", "GM_MultiSurface", p},
        {"WMS", "dzialki", "GM_Surface", p},
        {"WMS", "dzialki", "GM_MultiSurface", p},
        {"ewns", "budynki", "GM_Surface", b},
        {"ewns", "budynki", "GM_MultiSurface", b},
        {"ms", "budynki", "GM_Surface", b},
        {"ms", "budynki", "GM_MultiSurface", b},
        {"ms", "klasouzytki", "GM_MultiSurface", GeoportalIdNameProps(QStringLiteral("GPKLUZ"),
                                                                      QStringLiteral("klasouzytki"), QStringLiteral("NUMER"))},
        {"ms", "kontury", "GM_MultiSurface", GeoportalIdNameProps(QStringLiteral("GPKONT"), QStringLiteral("kontury"),
                                                                  QStringLiteral("NUMER"))},
        {"ms", "numery_dzialek", "GM_Point", numbers},
        {"WMS", "numery_dzialek", "GM_Point", numbers},
        {"ms", "obreby", "GM_MultiSurface", GeoportalIdNameProps(QStringLiteral("GPOBREB"), QStringLiteral("obreby"),
                                                                 QStringLiteral("NUMER"))},
        {"ms", "uzytki", "GM_MultiSurface", GeoportalIdNameProps(QStringLiteral("GPOUZYTK"), QStringLiteral("uzytki"),
                                                                 QStringLiteral("NUMER"))},
        {"ms", "gminy", "GM_Surface",
         QStringLiteral("KOD=GPGMIN;LA=Geoportal_gminy;CO=256;AT_ID=id;LA_ID=Geoportal_gminy-ID;AT_NAME=NAZWA_GM;"
                        "LA_NAME=Geoportal_gminy-nazwa;TH_ID=0.5;TA_ID=6;TH_NAME=2.5;TA_NAME=14")},
        {"ms", "A06_Granice_obrebow_ewidencyjnych", "GM_Surface",
         QStringLiteral("KOD=GPGOE;LA=Geoportal_obreb_ewid;CO=256;AT_=JPT_NAZWA_;LA_=Geoportal_obreb_ewid-nazwa")},
        {"ms", "A05_Granice_jednostek_ewidencyjnych", "GM_Surface",
         QStringLiteral("KOD=GPGJE;LA=Geoportal_jedn_ewid;CO=256;AT_=JPT_NAZWA_;LA_=Geoportal_jedn_ewid-nazwa")},
        {"ms", "A04_Granice_miast", "GM_Surface",
         QStringLiteral("KOD=GPGMIAST;LA=Geoportal_miasta;CO=256;AT_=NAZWAJEDNO;LA_=Geoportal_miasta-nazwa")},
        {"ms", "A03_Granice_gmin", "GM_Surface",
         QStringLiteral("KOD=GPGMIN;LA=Geoportal_gminy;CO=256;AT_ID=id;LA_ID=Geoportal_gminy-ID;AT_NAME=JPT_NAZWA_;"
                        "LA_NAME=Geoportal_gminy-nazwa;TH_ID=0.5;TA_ID=6;TH_NAME=2.5;TA_NAME=14")},
        {"ms", "A02_Granice_powiatow", "GM_Surface",
         QStringLiteral("KOD=GPPOWIAT;LA=Geoportal_powiaty;CO=256;AT_=JPT_NAZWA_;LA_=Geoportal_powiaty-nazwa")},
        {"ms", "A01_Granice_wojewodztw", "GM_Surface",
         QStringLiteral("KOD=GPWOJ;LA=Geoportal_wojew;CO=256;AT_=JPT_NAZWA_;LA_=Geoportal_wojew-nazwa")},
        {"ms", "M1_UrzedoweNazwyMiejscowosci", "GM_Point",
         QStringLiteral("LA=Geoportal_nazwy;AT_=NAZWAGLOWNA;LA_=Geoportal_nazwy;CO=256;TA_=30;TH_=5")},
    };
    TGmRuleList rules;
    for (const TRow &row : rows) {
        auto rule = std::make_unique<TGM_rule>();
        rule->DestType = QLatin1String(row.Geometry);
        rule->XML_NsId = QLatin1String(row.Ns);
        rule->XML_ElementName = QLatin1String(row.Ns) + QLatin1Char(':') + QLatin1String(row.Name);
        rule->EntityProps = row.Props;
        rule->GPPT = true;
        rules.push_back(std::move(rule));
    }
    return rules;
}

// Both outputs are emptied first, so after a false result they hold nothing old. attrNameUpperCase
// receives the name as the rule asks for it, in capitals, not as the data spell it.
bool TGeoportalGmlReader::GetLabelByAttr(const QString &XData, const QString &attrName, QString &attrNameUpperCase,
                                         QString &value)
{
    attrNameUpperCase.clear();
    value.clear();
    QString upperXData;
    for (const QString &name : attrName.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString upper = name.toUpper();
        bool found = false;
        QString found_value;
        KvFind(XData, name, found, found_value);
        if (!found)
            KvFind(XData, upper, found, found_value);
        if (!found) {
            // The copy in capitals is made only when both exact spellings have failed, and is then
            // kept for the remaining names.
            if (upperXData.isEmpty())
                upperXData = XData.toUpper();
            KvFind(upperXData, upper, found, found_value);
            // The value comes from the text as written, not from its upper-cased copy.
            if (found) {
                // The position found in the copy gives the key's own spelling in the original. For
                // "Numer_Dz=12/3a" and the name NUMER_DZ the match is at 0, the key becomes
                // "Numer_Dz" and the value stays "12/3a" instead of "12/3A".
                const qsizetype at = upperXData.indexOf(upper + QLatin1Char('='));
                if (at >= 0) {
                    const QString key = XData.mid(at, upper.size());
                    KvFind(XData, key, found, found_value);
                }
            }
        }
        // A key with an empty value counts as missing, so "NUMER_DZIALKI=;NUMER_DZ=7" yields 7
        // from the second name.
        if (found && !found_value.isEmpty()) {
            attrNameUpperCase = upper;
            value = found_value;
            return true;
        }
    }
    return false;
}

// The suffix is appended to each key prefix: "ID" reads AT_ID, TH_ID, TA_ID and LA_ID, an empty
// suffix reads the bare prefixes. Without the AT_ key the other fields keep their defaults and
// HasKey stays false, which CreateLabel answers with false.
TGeoportalGmlReader::TLabelSpec TGeoportalGmlReader::LabelSpec(const QString &RuleAttrName, const TGM_rule &rule)
{
    TLabelSpec spec;
    KvFind(rule.EntityProps, QStringLiteral("AT_") + RuleAttrName, spec.HasKey, spec.Names);
    if (!spec.HasKey)
        return spec;
    bool ok = false;
    // Read in the C locale because the rules write heights with a point ("2.5"), whatever the
    // user's locale. A missing or unreadable height becomes 0, which CreateLabel replaces with the
    // default height.
    spec.Height = QLocale::c().toDouble(KvGetValue(rule.EntityProps, QStringLiteral("TH_") + RuleAttrName).trimmed(), &ok);
    if (!ok)
        spec.Height = 0;
    spec.Alignment = KvGetValue(rule.EntityProps, QStringLiteral("TA_") + RuleAttrName).trimmed().toInt(&ok);
    if (!ok)
        spec.Alignment = -1;
    spec.Layer = KvGetValue(rule.EntityProps, QStringLiteral("LA_") + RuleAttrName);
    return spec;
}

// Reads the rule's label keys anew on every call; FinishBatch calls CreateLabel directly with keys
// it has kept from the first entity of the rule.
bool TGeoportalGmlReader::CreateLabelForEntity(const std::shared_ptr<ICadModelDocument> &generatedEntitiesDocument,
                                               const std::shared_ptr<ICadModelEntity> &entity, const QString &XData,
                                               double defaultTextHeight, const QString &RuleAttrName,
                                               const TGM_rule &rule)
{
    return CreateLabel(generatedEntitiesDocument, entity, XData, defaultTextHeight, LabelSpec(RuleAttrName, rule));
}

// The result says whether the rule has such a label, not whether one was drawn. FinishBatch
// depends on this: an entity whose plain label has no value still returns true and so does not get
// the ID and NAME labels instead.
bool TGeoportalGmlReader::CreateLabel(const std::shared_ptr<ICadModelDocument> &generatedEntitiesDocument,
                                      const std::shared_ptr<ICadModelEntity> &entity, const QString &XData,
                                      double defaultTextHeight, const TLabelSpec &aSpec)
{
    if (!aSpec.HasKey)
        return false;
    QString upperName;
    QString value;
    if (!GetLabelByAttr(XData, aSpec.Names, upperName, value))
        return true;
    const double height = aSpec.Height == 0 ? defaultTextHeight : aSpec.Height;
    const QString &labelLayer = aSpec.Layer;
    // The layer is made active before the label is created, and it remains the active one after
    // the call.
    generatedEntitiesDocument->SetActiveLayer(labelLayer);
    const auto modelSpace = generatedEntitiesDocument->Get_ModelSpace();
    // Whatever lies at or beyond this index after the call to AddEntityLabel is a new label; the
    // loop below must not move older entities to the label layer.
    const int before = modelSpace->Get_Count();
    // The label shows the value as written: the attributes keep "(", ")", ";" and "|" escaped.
    AddEntityLabel(generatedEntitiesDocument, entity, KvUnescape(value), true, aSpec.Alignment, height, upperName);
    // A label standing apart from its entity (or attached to a symbol) is put on the label layer.
    for (int i = before; i < modelSpace->Get_Count(); ++i)
        if (const auto label = modelSpace->Item(i))
            label->Set_LayerName(labelLayer);
    // A label attached to a symbol is one of its attributes and does not raise the model space
    // count, so the loop above misses it. The last attribute is taken to be the one just added.
    if (entity->Get_EntityType() == cmeSymbol) {
        if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity)) {
            const auto attributes = symbol->GetAttributes();
            if (attributes && attributes->Get_Count() > 0)
                attributes->Item(attributes->Get_Count() - 1)->Set_LayerName(labelLayer);
        }
    }
    return true;
}

// finishBatch runs from inside ReadFile, through OnFeatureRead, and once more after it for the
// remainder. With BatchFeatures at 2048, 5000 features of one entity each are finished as 2048,
// 2048 and 904.
void TGeoportalGmlReader::ReadGML(const QString &fpath)
{
    fObjectsCount = 0;
    fHasBlocks = false;
    ErrorText.clear();
    const TGmRuleList rules = GetGeoportalRules();

    // Features are finished a batch at a time while the file is read: the rules, the system, the
    // labels and the cleaned attributes never wait for the rest of the file, and with a batch
    // sink nothing of a batch stays behind once it is handed on.
    const std::shared_ptr<ICadModelEntities> entities = std::make_shared<CmEntities>();
    TCadModelRulesProcessor processor(entities, &rules);
    processor.LayerPrefix = kGeoportalLayerPrefix;
    TGeoportalBatchState state;
    // FinishBatch takes the default label height from the target, so the scratch drawing needs the
    // active settings of the caller's drawing.
    if (BatchSink) {
        state.Target = CmDocument::Create();
        CopyDocumentActiveProps(fCadDocument, state.Target);
    } else {
        state.Target = fCadDocument;
    }
    // Progress follows the file: each batch's rules run over the part of the file it came from.
    const TCadModelGmlReader *activeReader = nullptr;
    // The share of the file, in percent, that the current batch covers; each batch starts where
    // the one before it ended.
    double batchStart = 0, batchEnd = 0;
    TProgressCallbackProc batchProgress;
    QString progressText;
    if (ProgressCallbackProc)
        batchProgress = [&](double aPercent, const QString &aText, bool &aGoOn) {
            progressText = aText;
            // Maps the progress of one batch onto its share of the file: for a batch from 40 to
            // 60, 50 percent of the rules work is reported as 50 percent of the whole.
            const double percent = aPercent >= 100 ? batchEnd : batchStart + (batchEnd - batchStart) * aPercent / 100;
            ProgressCallbackProc(percent, aText, aGoOn);
        };
    // Rules have to be assigned before FinishBatch, which finds an entity's label keys through its
    // RULE key. An empty list returns at once, so the closing call does nothing when the last
    // feature has just completed a batch.
    const auto finishBatch = [&] {
        if (entities->Get_Count() == 0)
            return;
        // Counted before FinishBatch adds labels, so the total covers the entities read and not
        // their texts.
        fObjectsCount += entities->Get_Count();
        if (ProgressCallbackProc) {
            // Once the reader is gone the file counts as fully read, so the last batch ends at
            // 100. A negative fraction leaves the progress where it was, and the maximum keeps it
            // from running backwards.
            const double fraction = activeReader ? activeReader->InputFraction() : 1.0;
            batchStart = batchEnd;
            batchEnd = std::max(batchStart, fraction < 0 ? batchStart : 100 * fraction);
        }
        processor.AssignRulesToEntities(entities, rules, 100, batchProgress);
        FinishBatch(entities, rules, state);
        // The reader and the rules processor were both built on this container, so it is emptied
        // for the next batch and not replaced by a new one.
        entities->Clear();
    };
    {
        TCadModelGmlReader reader(entities);
        activeReader = &reader;
        reader.GM_GeoCS = true;
        reader.AllowAskForAxisOrder = false;
        reader.RemovePrefixFromElementName = true;
        reader.RemovePrefixFromAttributeName = true;
        reader.AllowUnknownEntities = false;
        reader.AllowGmlGeometriesWithEmptyGmlID = true;
        reader.LayerPrefix = kGeoportalLayerPrefix;
        reader.OnFeatureRead = [&] {
            if (entities->Get_Count() >= BatchFeatures)
                finishBatch();
        };
        if (fReferenceCsPointX != 1e20)
            reader.SetReferenceCSPoint(fReferenceCsPointX, fReferenceCsPointY);
        try {
            // A read that stops early keeps its error text, and the entities gathered up to that
            // point are still finished by the call after this block.
            if (!reader.ReadFile(fpath))
                ErrorText = reader.ErrorText;
        } catch (const std::exception &) {
            // An unreadable file reads as empty; the caller reports that nothing came.
            ErrorText.clear();
        }
        // Cleared before the reader goes out of scope: finishBatch would otherwise ask a destroyed
        // object for its position.
        activeReader = nullptr;
    }
    finishBatch();
    if (ProgressCallbackProc) {
        bool goOn = true;
        ProgressCallbackProc(100.0, progressText, goOn);
    }
}

// The order of the steps matters: coordinates are transformed before labels are placed by them,
// labels are made while the attributes still hold the RULE key, and symbols become texts only
// after their attributes are cleaned.
void TGeoportalGmlReader::FinishBatch(const std::shared_ptr<ICadModelEntities> &entities, const TGmRuleList &rules,
                                      TGeoportalBatchState &aState)
{
    // The system of the file is decided by its first batch; every later batch follows it.
    if (!aState.SystemDecided) {
        // Set before the outcome is known, so when the first batch yields no reference point or no
        // transformer, later batches do not try again and the whole file stays in one system.
        aState.SystemDecided = true;
        double refX = 0, refY = 0;
        if (!DesiredCSname.isEmpty() && GetEntitiesReferencePoint(entities, refX, refY)) {
            // The lookup takes the northing first, hence y before x.
            const QString system = GetProjectionNameByNE(refY, refX);
            if (!system.isEmpty() && system != DesiredCSname
                && !(TSimpleCoordinateTransformer::TryCreate(system, DesiredCSname, aState.Transformer, true)))
                aState.Transformer.reset();
        }
    }
    if (aState.Transformer)
        TransformCadEntities(entities, *aState.Transformer);

    const std::shared_ptr<ICadModelDocument> &target = aState.Target;
    // With a sink this waits until the labels exist, so that their layers are covered as well.
    if (!BatchSink)
        EnsureEntityTables(fCadDocument, entities, true);
    const auto modelSpace = target->Get_ModelSpace();
    const int c = modelSpace->Get_Count();
    for (int i = 0; i < entities->Get_Count(); ++i)
        modelSpace->AddObj(entities->Item(i), true);
    // Labels may be appended behind the batch while the loop runs; the fixed end keeps it from
    // treating them as features.
    const int end = modelSpace->Get_Count();

    const double defaultHeight = target->Get_ActiveFontHeight();
    for (int i = c; i < end; ++i) {
        const std::shared_ptr<ICadModelEntity> entity = modelSpace->Item(i);
        if (!entity)
            continue;
        entity->Set_Selected(false);
        if (entity->Get_EntityType() == cmeSymbol)
            fHasBlocks = true;
        QString xdata = entity->Get_XDataString();
        bool ok = false;
        const int ruleIndex = KvGetValue(xdata, QStringLiteral("RULE")).toInt(&ok);
        // An entity without a usable rule number gets no label, but its attributes are still
        // cleaned below.
        if (ok && ruleIndex >= 0 && ruleIndex < int(rules.size())) {
            // The label keys of a rule are read once for the whole file.
            if (aState.LabelSpecs.size() < rules.size())
                aState.LabelSpecs.resize(rules.size());
            auto &specs = aState.LabelSpecs[size_t(ruleIndex)];
            if (!specs) {
                const TGM_rule &rule = *rules[size_t(ruleIndex)];
                specs = std::make_unique<std::array<TLabelSpec, 3>>(std::array<TLabelSpec, 3>{
                    LabelSpec(QString(), rule), LabelSpec(QStringLiteral("ID"), rule),
                    LabelSpec(QStringLiteral("NAME"), rule)});
            }
            // The plain label excludes the other two: a building gets its one label here, while
            // for a parcel this returns false and the ID and NAME labels follow.
            if (!CreateLabel(target, entity, xdata, defaultHeight, (*specs)[0])) {
                CreateLabel(target, entity, xdata, defaultHeight, (*specs)[1]);
                CreateLabel(target, entity, xdata, defaultHeight, (*specs)[2]);
            }
        }
        // The prefix has to be read before the technical keys are taken out of the same string.
        const QString namespacePrefix = KvGetValue(xdata, QStringLiteral("GNt"));
        RemoveGmlTechnicalKeys(xdata);
        KvDeleteKey(xdata, QStringLiteral("RULE"));
        // When the entity does not tell its prefix, the three prefixes known to the rule table are
        // removed. With the prefix "ms", "ms:NUMER=5" becomes "NUMER=5".
        if (namespacePrefix.isEmpty()) {
            xdata.remove(QStringLiteral("ewns:"));
            xdata.remove(QStringLiteral("ms:"));
            xdata.remove(QStringLiteral("WMS:"));
        } else {
            xdata.remove(namespacePrefix + QLatin1Char(':'));
        }
        entity->Set_XDataString(xdata);
    }
    NameSymbolsToTexts(modelSpace, c);

    if (!BatchSink)
        return;
    // The batch (features, their labels, the names as texts) leaves the scratch drawing for the
    // sink; the caller's drawing gets the layers, linetypes and blocks they use.
    const std::shared_ptr<ICadModelEntities> batch = std::make_shared<CmEntities>();
    for (int i = c; i < modelSpace->Get_Count(); ++i)
        batch->AddObj(modelSpace->Item(i), true);
    // The batch holds the entities by now, so emptying the scratch drawing frees it for the next
    // batch without losing them.
    modelSpace->Clear();
    EnsureEntityTables(fCadDocument, batch, true);
    BatchSink(batch);
}

// Needs the name already attached to the symbol as its first attribute. Each replacement takes the
// index of its symbol, so the count and the order of the entities stay the same during the loop.
void TGeoportalGmlReader::NameSymbolsToTexts(const std::shared_ptr<ICadModelEntities> &modelSpace, int aFirst)
{
    // Every qualifying symbol is replaced; other entities (labels, boundaries) between them are
    // passed over.
    for (int i = aFirst; i < modelSpace->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> entity = modelSpace->Item(i);
        if (!entity || entity->Get_EntityType() != cmeSymbol)
            continue;
        const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity);
        if (!symbol || !IsGeoportalNamesLayer(entity->Get_LayerName()) || !symbol->HasAttributes())
            continue;
        const auto attributes = symbol->GetAttributes();
        if (!attributes || attributes->Get_Count() == 0)
            continue;
        // Copied while the symbol still has its attributes. If the copy cannot serve as an entity,
        // the symbol is left as it was, since nothing has been changed yet.
        const auto text = std::dynamic_pointer_cast<ICadModelEntity>(attributes->Item(0)->Copy());
        if (!text)
            continue;
        attributes->Clear();
        text->Set_XDataString(entity->Get_XDataString());
        modelSpace->DeleteItem(i);
        modelSpace->Insert(i, text);
    }
}
