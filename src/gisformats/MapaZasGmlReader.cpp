// The base-map GML reader; see MapaZasGmlReader.h.
#include "MapaZasGmlReader.h"

#include "CadModelTools.h"
#include "GmlAttributeHelpers.h"
#include "GmlDetection.h"
#include "GmlReader.h"
#include "Lang.h"
#include "XDataStringTools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

namespace {

// Carries one base-map read from a file path to finished entities. ReadMapaZasGml copies its
// arguments and the shared axis order into a TMapaZasGmlReader, and ReadGML then drives three
// workers over the same entity collection. The GML reader's bytes pass through a progress device
// when a callback is set, so a stop request surfaces there as a failed read. Later stages record a
// stop in Report.Cancelled, which skips the rules and labels still to come but not the final
// clean-up. Axis order may change while the file is read, so the base-map processor is configured
// only afterwards.
QString MapaZasClosingText()
{
    return TranslateUserMsg(QStringLiteral("msgMapaZasClosingFile"), QStringLiteral("Zamykanie pliku..."));
}

/// The file as the GML reader reads it, reporting how far the reading got about once a second;
/// a callback that clears its continue flag makes the next read fail, which ends the reading.
class TMapaZasProgressDevice : public QIODevice
{
public:
    TMapaZasProgressDevice(const QString &aPath, const TProgressCallbackProc &aCallback)
        : fFile(aPath), fCallback(aCallback)
    {
    }
    // The inner file goes unbuffered because this device, opened without that flag, already keeps
    // QIODevice's own buffer. If the file fails to open, the device itself stays closed.
    bool Open() { return fFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered) && open(QIODevice::ReadOnly); }
    bool Cancelled() const { return fCancelled; }
    qint64 size() const override { return fFile.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // After a stop, further reads fail at once without asking the callback again.
        if (fCancelled)
            return -1;
        // The timer is invalid until first started, so the first read reports immediately and
        // later ones only when over 1000 ms have passed.
        if (fCallback && (!fSinceReport.isValid() || fSinceReport.elapsed() > 1000)) {
            fSinceReport.start();
            const qint64 total = fFile.size();
            bool goOn = true;
            // The position is taken before this block is read: 50 MB into a 200 MB file gives
            // 25.0. An empty file reports 0.0 instead of dividing by zero.
            fCallback(total > 0 ? double(fFile.pos()) * 100.0 / double(total) : 0.0,
                      TranslateUserMsg(QStringLiteral("msgBaseMapReadingGml"), QStringLiteral("Odczyt pliku GML...")),
                      goOn);
            if (!goOn) {
                // Lets ReadWithProgress tell a requested stop from a genuine read error, since
                // both reach the GML reader as -1.
                fCancelled = true;
                setErrorString(TranslateUserMsg(QStringLiteral("msgBaseMapReadCancelled"),
                                                QStringLiteral("odczyt przerwany")));
                return -1;
            }
        }
        return fFile.read(data, maxSize);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile fFile;
    TProgressCallbackProc fCallback;
    QElapsedTimer fSinceReport;
    bool fCancelled = false;
};

} // namespace

TMapaZasGmlReader::TMapaZasGmlReader(const std::shared_ptr<ICadModelEntities> &aEntities, TGmRuleList *aRules)
    : entities(aEntities), Rules(aRules),
      RulesProcessor(std::make_unique<TCadModelRulesProcessor>(aEntities, aRules)),
      MapaZasCadModelProcessor(std::make_unique<TMapaZasCadModelProcessor>(aEntities)),
      GmlReader(std::make_unique<TCadModelGmlReader>(aEntities))
{
}

// Has to be defined here: the header only forward-declares TCadModelGmlReader, and unique_ptr
// needs the complete type to delete it. The resets follow the reverse of the declaration order.
TMapaZasGmlReader::~TMapaZasGmlReader()
{
    GmlReader.reset();
    MapaZasCadModelProcessor.reset();
    RulesProcessor.reset();
}

void TMapaZasGmlReader::DoBeforeApplyRule(const std::shared_ptr<ICadModelEntity> &Entity, const TGM_rule &rule,
                                          bool &Apply)
{
    static const TGmRuleList noRules;
    // Apply is overwritten with the verdict, whatever it held before. The height-point index is
    // passed by address, so what one call puts there is available to later calls of the same read.
    Apply = TMapaZasCadModelProcessor::GM_ExamineSpecialAttr(*RulesProcessor, Entity, rule, entities,
                                                             Rules ? *Rules : noRules, &fHeightPointOwners);
}

void TMapaZasGmlReader::DoDescriptionRead(const QString &text)
{
    // The geodetic mark wins if a text holds both; a text with neither leaves the axis order and
    // its unchecked state untouched.
    const bool geodetic = text.contains(QLatin1String("Ukl.Geod."));
    if (!geodetic && !text.contains(QLatin1String("Ukl.Mat.")))
        return;
    GmlReader->GM_GeoCS = geodetic;
    GmlReader->gmlCsNotChecked = false;
}

bool TMapaZasGmlReader::ReadWithProgress(const QString &fpath)
{
    const QFileInfo info(fpath);
    if (!ProgressCallbackProc || !info.isFile())
        return GmlReader->ReadFile(fpath); // the XML reader raises its own error for a bad path
    TMapaZasProgressDevice device(fpath, ProgressCallbackProc);
    if (!device.Open())
        return GmlReader->ReadFile(fpath);
    const bool complete = GmlReader->ReadStream(&device, info.absoluteFilePath());
    if (device.Cancelled()) {
        Report.Cancelled = true;
        GmlReader->errorLineNumber = 0;
        GmlReader->ErrorText.clear();
    }
    return complete;
}

bool TMapaZasGmlReader::Report100(const QString &aText)
{
    if (!ProgressCallbackProc)
        return true;
    // Starts as true, so a callback that leaves the flag alone means carry on.
    bool goOn = true;
    ProgressCallbackProc(100.0, aText, goOn);
    return goOn;
}

void TMapaZasGmlReader::ReadGML(const QString &fpath)
{
    if (GmlType == -1) {
        try {
            GmlType = DetectGmlType(fpath);
        } catch (const EGmlDetectError &) {
            GmlType = 0; // the reading below reports the file
        }
    }
    // Results and the height-point index start afresh, so nothing from an earlier read with this
    // object leaks into this one.
    errorLineNumber = 0;
    Report = TMapaZasReadReport();
    fHeightPointOwners = TMapaZasHeightPointIndex();
    static TGmRuleList noRules;
    TGmRuleList &rules = Rules ? *Rules : noRules;

    RulesProcessor->LayerPrefix = UnrecognisedLayerPrefix;
    RulesProcessor->OnBeforeApplyRuleEvent = [this](const std::shared_ptr<ICadModelEntity> &Entity,
                                                    const TGM_rule &rule, bool &Apply) {
        DoBeforeApplyRule(Entity, rule, Apply);
    };
    InitXDataLinkKeys();
    TMapaZasCadModelProcessor &processor = *MapaZasCadModelProcessor;
    processor.RotationAngleBase = 90;
    const QString kartoName = TMapaZasCadModelProcessor::ObiektKartoNameFromGmlType(GmlType);

    // The carried-in order is the default, which the producer code may replace. If that code
    // settles nothing, the order is marked unchecked.
    bool geoCS = vGM_GeoCS;
    GmlReader->gmlCsNotChecked = !TMapaZasCadModelProcessor::TryCheckCSfromGmlType(GmlType, geoCS);
    GmlReader->GM_GeoCS = geoCS;
    LinkHeightPointRules(rules);

    GmlReader->RemovePrefixFromElementName = false;
    GmlReader->RemovePrefixFromAttributeName = false;
    GmlReader->XDataFormatVersion = 1;
    GmlReader->AllowUnknownEntities = true;
    GmlReader->LayerPrefix = UnrecognisedLayerPrefix;
    // Fires during the read, so a description in the file can override the axis order set above.
    GmlReader->OnDescriptionReadEvent = [this](const QString &text) { DoDescriptionRead(text); };
    GmlReader->DefaultSymbolScale = DefaultSymbolScale;
    GmlReader->DefaultLineTypeScale = DefaultLineTypeScale;

    ReadWithProgress(fpath);
    errorLineNumber = GmlReader->errorLineNumber;
    Report.ErrorLine = errorLineNumber;
    Report.ErrorText = GmlReader->ErrorText;
    Report.Features = GmlReader->FeatureCount.load();
    Report.InvalidGeometries = GmlReader->InvalidGeometries;
    Report.InvalidGeometryLines = GmlReader->InvalidGeometryLines;

    // What was read is processed also after an XML error (or a stop): the cartographic objects
    // never reach the drawing as objects.
    processor.GmlType = GmlType;
    processor.IsOldFile = IsOldFile;
    processor.DefaultTextHeight = 0.9;
    processor.DefaultTextScaleFactor = 0.9;
    processor.LayerPrefix = UnrecognisedLayerPrefix;
    processor.AllowUnknownEntities = AllowUnknownEntities;
    // Slope points are written in the order the file's coordinates have, in which they are read
    // back (BaseMapGeoCS receives the reader's order at the end of the read).
    processor.GM_GeoCS = !GmlReader->GM_GeoCS;
    // Needs the settings above, including the axis order as the finished read left it.
    processor.PreProcess(kartoName);

    if (!IsOldFile && !Report.Cancelled) {
        TProgressCallbackProc rulesCallback;
        // Wrapped only when a callback exists; otherwise the rules processor gets an empty one,
        // not a wrapper that would call nothing. The wrapper also notes the stop in Report.
        if (ProgressCallbackProc)
            rulesCallback = [this](double percent, const QString &text, bool &goOn) {
                ProgressCallbackProc(percent, text, goOn);
                if (!goOn)
                    Report.Cancelled = true;
            };
        RulesProcessor->AssignRulesToEntities(entities, rules, GmlType, rulesCallback);
    }

    if (AllowUnknownEntities) {
        const int count = entities->Get_Count();
        for (int i = 0; i < count; ++i) {
            const std::shared_ptr<ICadModelEntity> entity = entities->Item(i);
            if (!entity || entity->Get_EntityType() != cmeNone)
                continue;
            const QString layer = entity->Get_LayerName();
            // With the prefix "_nierozpoznane_", layer "_nierozpoznane_ABC" becomes "ABC". Only
            // entities of type cmeNone get this; the others keep the prefix, and a layer without
            // it stays as it is.
            if (layer.startsWith(UnrecognisedLayerPrefix))
                entity->Set_LayerName(layer.mid(UnrecognisedLayerPrefix.size()));
        }
    }
    CleanAppliedEntities(entities);

    if (IsOldFile)
        processor.UpdateAngles();
    else if (!Report.Cancelled && !processor.ReadKARTO(rules, mianownikSkali, ProgressCallbackProc))
        Report.Cancelled = true;
    Report.Karto = processor.Report;
    // Asked even after an earlier stop; the answer can set Cancelled but never clear it, and the
    // remaining steps run either way.
    if (!Report100(MapaZasClosingText()))
        Report.Cancelled = true;
    RemoveXDataKey(entities, QStringLiteral("RULE"));
    // Hands back the reader's own order, not the negated one given to the processor.
    vGM_GeoCS = GmlReader->GM_GeoCS;
}

quint32 ReadMapaZasGml(const QString &FileName, const std::shared_ptr<ICadModelEntities> &Entities, TGmRuleList *Rules,
                       int mianownikSkali, int GmlType, const TProgressCallbackProc &ProgressCallbackProc,
                       bool IsOldFile, double DefaultSymbolScale, double DefaultLineTypeScale,
                       TMapaZasReadReport *aReport)
{
    // Without rules one empty rule stands in: its element name matches nothing.
    TGmRuleList placeholder;
    if (!Rules) {
        placeholder.push_back(std::make_unique<TGM_rule>());
        Rules = &placeholder;
    }
    // The reader keeps a plain pointer to the rules. The placeholder is declared earlier, so it is
    // destroyed after the reader.
    TMapaZasGmlReader reader(Entities, Rules);
    reader.mianownikSkali = mianownikSkali;
    reader.GmlType = GmlType;
    reader.ProgressCallbackProc = ProgressCallbackProc;
    reader.IsOldFile = IsOldFile;
    reader.DefaultSymbolScale = DefaultSymbolScale;
    reader.DefaultLineTypeScale = DefaultLineTypeScale;
    reader.vGM_GeoCS = BaseMapGeoCS;
    reader.ReadGML(FileName);
    // Reached only when ReadGML returns; an exception skips it and leaves the shared order as it
    // was.
    BaseMapGeoCS = reader.vGM_GeoCS;
    if (aReport)
        *aReport = reader.Report;
    return reader.errorLineNumber;
}
