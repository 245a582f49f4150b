// libFuzzer target of the base-map attribute handling: any bytes are read as a dictionary file
// and as a rule file, and every line as an attribute string through the rules, the labels, the
// network letters and the slope split. Broken lines are refused with a report; nothing may
// crash, hang, leak or write past an edge's room.
#include "BaseMapLabels.h"
#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "CadModelRulesProcessing.h"
#include "GmlAttributeHelpers.h"
#include "SlopeEdges.h"

#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QTemporaryFile file;
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return 0;
    try {
        LoadDictionaries(file.fileName());
    } catch (const Exception &) {
        // An unreadable file is a correct outcome.
    }
    TGmRuleList rules;
    QStringList errors;
    LoadGmRuleFile(file.fileName(), rules, errors);
    SortImportRules(rules);
    LinkHeightPointRules(rules);

    const auto doc = CmDocument::Create();
    const std::shared_ptr<ICadModelEntities> entities = doc->Get_ModelSpace();
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size() && i < 64; ++i) {
        const QString &line = lines[i];
        const auto outline = entities->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {20, 0, 0}, {20, 5, 0}, {0, 5, 0}});
        outline->Set_Closed(true);
        outline->Set_LayerName(UnrecognisedLayerPrefix + line.section(QLatin1Char('\t'), 1, 1).section(QLatin1Char(':'), 1));
        outline->Set_XDataString(line);
        QString text;
        GetObjectLabel(line, line.left(40), text);
        GetNetworkLetter(line, line.left(40), line.right(8), text);
        (void)RemoveKeyPrefix(line, QStringLiteral("ges"));
        TSlopeEdge top;
        TSlopeEdge bottom;
        SplitSlopeOutline(outline, top, bottom);
    }
    TCadModelRulesProcessor processor(entities, &rules);
    processor.LayerPrefix = UnrecognisedLayerPrefix;
    try {
        processor.AssignRulesToEntities(entities, rules, 4, nullptr);
    } catch (const EListError &) {
        // A dependent-object rule number outside the list ends the run.
    }
    CleanAppliedEntities(entities);
    FreeDictionaries();
    return 0;
}
