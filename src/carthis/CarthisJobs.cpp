#include "CarthisJobs.h"

#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelImpl.h"
#include "SysErrors.h"

#include <map>

int RunDxfRoundTrip(const QString &aInput, const QString &aOutput, QTextStream &aOut, QTextStream &aErr)
{
    const auto document = CmDocument::Create();
    try {
        TCadModelDxfReader::Create(document)->ReadDXF(aInput);
    } catch (const Exception &e) {
        aErr << e.Message() << Qt::endl;
        return 1;
    }

    std::map<int, int> kinds;
    const auto modelSpace = document->Get_ModelSpace();
    for (int i = 0; i < modelSpace->Get_Count(); ++i)
        if (const auto entity = modelSpace->Item(i))
            ++kinds[entity->Get_EntityType()];
    aOut << aInput << ": " << modelSpace->Get_Count() << " entities, "
         << document->Get_Layers()->Get_Count() << " layers, " << document->Get_Blocks()->Get_Count()
         << " blocks" << Qt::endl;
    for (const auto &[kind, count] : kinds)
        aOut << "  kind " << kind << ": " << count << Qt::endl;

    TCadModelDxfWriter writer(document);
    if (!writer.WriteFile(aOutput)) {
        aErr << "Cannot write " << aOutput << Qt::endl;
        return 2;
    }
    aOut << "written " << aOutput << Qt::endl;
    return 0;
}
