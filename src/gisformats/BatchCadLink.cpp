#include "BatchCadLink.h"

#include "CadModelImpl.h"
#include "CadPropertyCodes.h"
#include "Lang.h"
#include "SysErrors.h"

#include <QRegularExpression>
#include <QSet>

#include <cstdio>

namespace {

/// The application over the output document; its prompts go to the job's error stream.
class TBatchCadModelApplication final : public TDocumentCadModelApplication
{
public:
    TBatchCadModelApplication(std::shared_ptr<ICadModelDocument> aDocument, std::function<void(const QString &)> aPrompt)
        : TDocumentCadModelApplication(std::move(aDocument)), FPrompt(std::move(aPrompt))
    {
    }
    void Prompt(const QString &aPrompt) override { FPrompt(aPrompt); }

private:
    std::function<void(const QString &)> FPrompt;
};

// Copies the block definition a reference uses into the target document when the target lacks
// it, with the definitions its own references use; aSeen stops a block that refers to itself.
void BatchLinkCopyBlock(const std::shared_ptr<ICadModelEntity> &aEntity, const std::shared_ptr<ICadModelDocument> &aTarget,
                        QSet<QString> &aSeen)
{
    const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity);
    if (!symbol)
        return;
    const QString name = symbol->Get_Name();
    if (name.isEmpty() || aSeen.contains(name) || aTarget->Get_Blocks()->GetByName(name))
        return;
    aSeen.insert(name);
    const auto source = symbol->GetBlock();
    if (!source)
        return;
    const auto target = std::dynamic_pointer_cast<ICadModelBlock>(aTarget->Get_Blocks()->Add(name));
    if (!target)
        return;
    for (int i = 0; i < source->Get_Count(); ++i) {
        const auto member = source->Item(i);
        if (!member)
            continue;
        BatchLinkCopyBlock(member, aTarget, aSeen);
        if (const auto copy = member->Copy()) {
            target->AddObj(copy, true);
            copy->Set_LayerName(member->Get_LayerName());
            copy->Set_XDataString(member->Get_XDataString());
        }
    }
}

bool BatchLinkNumberAfter(const QStringList &aTokens, qsizetype &i, const QString &aTag, int &aValue)
{
    const QString token = aTokens.at(i).toLower();
    if (!token.startsWith(aTag))
        return false;
    QString number = token.mid(aTag.size());
    if (number.isEmpty() && i + 1 < aTokens.size())
        number = aTokens.at(++i);
    bool ok = false;
    aValue = number.toInt(&ok);
    return ok;
}

} // namespace

TDocumentCadModelApplication::TDocumentCadModelApplication(std::shared_ptr<ICadModelDocument> aDocument)
    : ActiveDocument(aDocument ? std::move(aDocument) : CmDocument::Create())
{
}

bool TDocumentCadModelApplication::GetEntity(const QString &, std::shared_ptr<ICadModelEntity> &entity, TCadPoint3D &)
{
    entity.reset();
    return false;
}

bool TDocumentCadModelApplication::GetEntity(const QString &aPrompt, std::shared_ptr<ICadModelEntity> &entity, double &,
                                             double &, double &)
{
    TCadPoint3D point{};
    return GetEntity(aPrompt, entity, point);
}

bool TDocumentCadModelApplication::GetEntity(const QString &aPrompt, std::shared_ptr<ICadModelEntity> &entity)
{
    TCadPoint3D point{};
    return GetEntity(aPrompt, entity, point);
}

void TDocumentCadModelApplication::Prompt(const QString &aCommandDesc, const QString &aPrompt)
{
    Prompt(aCommandDesc.isEmpty() ? aPrompt : aCommandDesc + QStringLiteral(": ") + aPrompt);
}

std::shared_ptr<ICadModelDocument> TDocumentCadModelApplication::GetEmptyDocument()
{
    return CmDocument::Create();
}

std::shared_ptr<ICadModelEntities> TDocumentCadModelApplication::GetEmptyEntities()
{
    return std::make_shared<CmEntities>();
}

TBatchCadLink::TBatchCadLink(std::shared_ptr<ICadModelDocument> aDocument, QTextStream *aErr)
    : FDocument(std::move(aDocument)), FErr(aErr)
{
    if (!FErr) {
        FOwnErr = std::make_unique<QTextStream>(stderr);
        FErr = FOwnErr.get();
    }
    FApplication = std::make_shared<TBatchCadModelApplication>(FDocument, [this](const QString &t) { WriteErr(t); });
}

TBatchCadLink::~TBatchCadLink() = default;

void TBatchCadLink::WriteErr(const QString &aText)
{
    *FErr << aText << Qt::endl;
}

// The drawing written is a DXF file: the link behaves as an AutoCAD-compatible program.
int TBatchCadLink::ActiveCadPlatform()
{
    return 12;
}

void TBatchCadLink::EnsureCadPlatform() {}

bool TBatchCadLink::ConnectCad()
{
    return false; // the drawing is always there: this call never opens anything
}

void TBatchCadLink::DisconnectCad() {}

QString TBatchCadLink::CadPlatformShortName(int aPlatform)
{
    return CadPlatformTagOf(aPlatform);
}

int TBatchCadLink::CadColorFromSpec(const QString &aSpec)
{
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    const QStringList tokens = aSpec.split(separators, Qt::SkipEmptyParts);
    int acad = -1;
    int ustn = -1;
    int rgb = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        int value = 0;
        if (BatchLinkNumberAfter(tokens, i, QStringLiteral("acad"), value))
            acad = value;
        else if (BatchLinkNumberAfter(tokens, i, QStringLiteral("ustn"), value))
            ustn = value;
        else if (tokens.at(i).toLower().startsWith(QLatin1String("rgb:"))) {
            const QStringList parts = tokens.at(i).mid(4).split(QLatin1Char(','));
            if (parts.size() == 3) {
                const TColorValue color = (parts.at(0).toUInt() & 0xFF) | ((parts.at(1).toUInt() & 0xFF) << 8) |
                                          ((parts.at(2).toUInt() & 0xFF) << 16);
                // The nearest of the 255 palette colours (index 0 is "by block", not a colour).
                TColorPalette palette = AciPalette;
                palette[0] = 0xFFFFFFFFu;
                NearestPaletteColor(color, palette, rgb);
            }
        } else {
            bool ok = false;
            const int bare = tokens.at(i).toInt(&ok);
            if (ok && acad < 0)
                acad = bare;
        }
    }
    if (acad >= 0)
        return acad;
    if (rgb >= 0)
        return rgb;
    if (ustn >= 0)
        return UstnColorToAci(ustn);
    return 256;
}

QString TBatchCadLink::GetCadDrawingFileName()
{
    return {};
}

bool TBatchCadLink::GetCadModelApplication(std::shared_ptr<ICadModelApplication> &Application,
                                           TCvnCadApplicationPurpose)
{
    Application = FApplication;
    return true;
}

// A batch job has no command channel: commands are shown so that nothing passes unseen.
void TBatchCadLink::SendCadCommand(const QString &aCommand)
{
    WriteErr(aCommand);
}

void TBatchCadLink::ShowCadPrompt(const QString &aCaption, const QString &aText)
{
    WriteErr(aCaption + QStringLiteral(": ") + aText);
}

void TBatchCadLink::SetCadBatchMode(bool) {}

// Key-ins of MicroStation have no road into a DXF drawing.
void TBatchCadLink::ImportUstnLineStyles(const QString &, const QString &) {}
void TBatchCadLink::AttachUstnCellLibrary() {}
void TBatchCadLink::SetUstnLevelsDisplay(const QStringList &, bool) {}

int TBatchCadLink::LoadDrawingDefinitions(const QString &, bool)
{
    return 0;
}

void TBatchCadLink::TransferEntitiesToCad(const std::shared_ptr<ICadModelEntities> &Entities, bool, bool, bool,
                                          const QString &, qint64)
{
    if (!Entities || !FDocument)
        return;
    const auto modelSpace = FDocument->Get_ModelSpace();
    const auto layers = FDocument->Get_Layers();
    QSet<QString> blocks;
    for (int i = 0; i < Entities->Get_Count(); ++i) {
        const auto entity = Entities->Item(i);
        if (!entity)
            continue;
        // A reference needs its block in the drawing written.
        BatchLinkCopyBlock(entity, FDocument, blocks);
        const auto copy = entity->Copy();
        if (!copy)
            continue;
        const QString layer = entity->Get_LayerName();
        if (!layer.isEmpty())
            layers->GetOrCreate(layer);
        modelSpace->AddObj(copy, true);
        copy->Set_LayerName(layer);
        copy->Set_XDataString(entity->Get_XDataString());
    }
}

QVariant TBatchCadLink::CadHandleToObject(const QString &aHandle)
{
    if (!FDocument || aHandle.isEmpty() || !FDocument->HandleToObject(aHandle))
        throw Exception(QStringLiteral("No CAD drawing holds the entity %1.").arg(aHandle));
    return aHandle;
}

QString TBatchCadLink::GetCadEntityText(const QVariant &aObject)
{
    if (!FDocument)
        return {};
    const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(FDocument->HandleToObject(aObject.toString()));
    return text ? text->Get_TextString() : QString();
}

TBatchCadLinkScope::TBatchCadLinkScope(std::shared_ptr<ICadModelDocument> aDocument, QTextStream *aErr)
    : FLink(std::make_shared<TBatchCadLink>(std::move(aDocument), aErr))
{
    FPrevious = SetCadLinkServices(FLink);
}

TBatchCadLinkScope::~TBatchCadLinkScope()
{
    SetCadLinkServices(FPrevious);
}
