/*
 * Holds the one instance of the service and the drawing commands it offers. TranslateSingleH
 * computes a new height label from the shared transformation options and, if asked, from the point
 * table that the callback supplies; the height transformation calls it once per label.
 * SplaszczRysunek brings the drawing down to zero height with a command string or, in the built-in
 * editor, by changing the entities directly. CropMap loads a LISP program and starts it. The
 * constructor registers the instance and the destructor clears it, so a new one can be made only
 * after the old one is gone.
 */
#include "TrelvoService.h"

#include "CadCommandChannel.h"
#include "CadConnectionScope.h"
#include "CadLinkEditor.h"
#include "Corvane.h"
#include "FormOwner.h"
#include "GeoTableAbstract.h"
#include "GeoTableIndexedAbstract.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "RvxUtils.h"
#include "SysErrors.h"
#include "TransH.h"

#include <QCoreApplication>

#include <cmath>

namespace {

TTrelvoService *gTrelvoInstance = nullptr;

// The unit's instance is freed at program end when the main window did not free it.
struct TTrelvoFinalization {
    // If the instance is already gone, the pointer is null and the delete has no effect.
    ~TTrelvoFinalization() { TTrelvoService::FreeInstance(); }
} gTrelvoFinalization;

// The decimals a height label shows: the characters after its first "." (else its first ",").
int TrelvoLabelDecimals(const QString &aText)
{
    // "101.25" gives 2, "101,5" gives 1 and "101" gives 0. The comma is looked for only when there
    // is no point.
    qsizetype sep = aText.indexOf(QLatin1Char('.'));
    if (sep < 0)
        sep = aText.indexOf(QLatin1Char(','));
    return sep < 0 ? 0 : int(aText.size() - sep - 1);
}

// Every entity of the editor's drawing with a vertex list or an insertion point, members and
// attributes included.
void TrelvoCollectFlattenable(const std::shared_ptr<ICadModelEntities> &aEntities,
                              std::vector<std::shared_ptr<ICadModelEntity>> &aOut)
{
    if (!aEntities)
        return;
    const int count = aEntities->Get_Count();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<ICadModelEntity> entity = aEntities->Item(i);
        if (!entity)
            continue;
        // A complex entity is listed before its members, and the recursion handles nested ones.
        // Attributes, holes and leaders are not listed here; TrelvoFlattenEntity reaches them from
        // the entity that owns them.
        aOut.push_back(entity);
        if (const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(entity))
            TrelvoCollectFlattenable(complex->Get_Members(), aOut);
    }
}

void TrelvoFlattenEntity(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    // The tests below are separate rather than alternatives, because one entity can match several:
    // a text has an insertion point and may have a leader as well. Values are written only where Z
    // is not already 0.
    if (const auto list = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity)) {
        const int n = list->Get_VertexCount();
        for (int i = 0; i < n; ++i) {
            TCadPoint3D p = list->Get_Vertex(i);
            if (p.Z != 0) {
                p.Z = 0;
                list->Set_Vertex(i, p);
            }
        }
        if (const auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aEntity))
            if (const std::shared_ptr<ICadModelPlanarEntities> holes = polyline->Interiors()) {
                // Holes are separate entities with their own vertices, so each goes through the
                // same function; the leader and the attributes below are handled likewise.
                const int h = holes->Get_Count();
                for (int i = 0; i < h; ++i)
                    if (const auto hole = std::dynamic_pointer_cast<ICadModelEntity>(holes->ItemObj(i)))
                        TrelvoFlattenEntity(hole);
            }
    }
    if (const auto placed = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(aEntity)) {
        TCadPoint3D p = placed->Get_InsertionPoint();
        if (p.Z != 0) {
            p.Z = 0;
            placed->Set_InsertionPoint(p);
        }
    }
    if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity))
        if (const std::shared_ptr<ICadModelPolylineEntity> leader = text->Get_Leader())
            TrelvoFlattenEntity(leader);
    if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity))
        if (symbol->HasAttributes())
            if (const std::shared_ptr<ICadModelTextEntities> attributes = symbol->GetAttributes()) {
                const int n = attributes->Get_Count();
                for (int i = 0; i < n; ++i)
                    if (const auto attribute = std::dynamic_pointer_cast<ICadModelEntity>(attributes->ItemObj(i)))
                        TrelvoFlattenEntity(attribute);
            }
}

// The editor's drawing flattened as one undo step.
void TrelvoFlattenEditorDrawing()
{
    const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor();
    const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
    if (!editor || !application || !application->Get_ActiveDocument())
        return;
    std::vector<std::shared_ptr<ICadModelEntity>> entities;
    // The list is complete before the change starts, because ChangeEditorEntities needs to be
    // given the entities that the callback will modify.
    TrelvoCollectFlattenable(application->Get_ActiveDocument()->Get_ModelSpace(), entities);
    editor->ChangeEditorEntities(entities, [&] {
        for (const auto &entity : entities)
            TrelvoFlattenEntity(entity);
    });
}

} // namespace

TTrelvoService::TTrelvoService(std::shared_ptr<ITrelvoService> aCallback) : fCallback(std::move(aCallback))
{
    // A second instance is refused while one exists. The throw comes before the assignment, so the
    // first one stays registered.
    if (gTrelvoInstance)
        throw EAssertionFailed(QStringLiteral("Assertion failure"));
    gTrelvoInstance = this;
}

TTrelvoService::~TTrelvoService()
{
    if (gTrelvoInstance == this)
        gTrelvoInstance = nullptr;
}

TTrelvoService *TTrelvoService::Instance()
{
    return gTrelvoInstance;
}

void TTrelvoService::FreeInstance()
{
    // The instance must come from new. Its destructor resets gTrelvoInstance, so a second call
    // deletes a null pointer and does nothing.
    delete gTrelvoInstance;
}

bool TTrelvoService::CoordFilesEnabled() const
{
    TAbstractGeoTable *table = PointTable();
    return table && table->First();
}

double TTrelvoService::MaxPointDistance() const
{
    // Without a callback the search radius falls back to 1.0.
    return fCallback ? fCallback->GetMaxPointDistance() : 1.0;
}

TAbstractGeoTable *TTrelvoService::PointTable() const
{
    return fCallback ? fCallback->GetPointTable() : nullptr;
}

void TTrelvoService::TranslacjaZaokraglenieRzednych()
{
    const TTransHExecuteHook hook = TransHExecuteHook();
    if (!hook)
        return;
    hook(CreateStdFormOwner(QCoreApplication::instance()), *this);
}

bool TTrelvoService::TranslateSingleH(double xi, double yi, double zi, QString &nh, double &z) const
{
    (void)zi;
    // On every false return nh and z keep the values the caller gave them; both are written only
    // once the label has passed all tests.
    const TTransHOptions &options = TransHOptions();
    const double h = LooseStrToFloat(nh);
    // The range is tested against the old label, not the result, and both limits belong to it:
    // with 0 to 1000, a label of 1000.00 is still processed.
    if (options.HRange && (h < options.HMin || h > options.HMax))
        return false;
    const int decimals = TrelvoLabelDecimals(nh);
    // A whole number such as 12 is not taken for a height. Four or more decimals are accepted only
    // with fixed precision, so otherwise the label keeps its own 1 to 3 decimals.
    if (decimals == 0)
        return false;
    if (decimals >= 4 && !options.FixedPrecision)
        return false;
    if (!options.UpdateFromTable) {
        z = h + options.DH;
    } else {
        TAbstractGeoTable *table = PointTable();
        if (!table)
            return false;
        QString name;
        double fx = 0, fy = 0, fh = 0;
        // The search reaches only as far as MaxPointDistance; a label with no point within that
        // radius stays unchanged.
        if (!FindNearestGeoPoint(*table, true, name, xi, yi, MaxPointDistance(), fx, fy, fh))
            return false;
        // A point whose height differs by 100 or more is rejected: label 101.25 against 250.00
        // differs by 148.75. Written as a negation, the test also rejects a NaN.
        if (!(std::fabs(fh - h) < 100))
            return false;
        z = fh;
    }
    // Only the text is rounded; z keeps its full value for the move in Z. A label 101.5 updated
    // from a point at 101.268 reads 101.3, while z stays 101.268.
    const int precision = options.FixedPrecision ? std::clamp(options.Precision, 1, 3) : decimals;
    // The comma has to be noted before nh is overwritten, as the formatted number has a point:
    // 101,25 plus 0.5 becomes 101.75 and then 101,75.
    const bool comma = nh.contains(QLatin1Char(','));
    nh = InvariantFloatToStrF(z, precision);
    if (comma)
        nh.replace(QLatin1Char('.'), QLatin1Char(','));
    return true;
}

QString TrelvoUstnFlattenKeyin()
{
    // Selects everything and scales it about 0,0,0 with factor 1 in x and y and 0.0000001 in z, so
    // a height of 250 shrinks to 0.000025. Afterwards the selection is cleared and the active
    // scale set back to 1.
    return QStringLiteral("view on 1;vi=top;selv 1;az=0;selv 1;xs=1;ys=1;zs=0.0000001;choose all;scale;xy=0,0,0;"
                          "choose none;as=1;null");
}

QString TrelvoAcadFlattenCommand()
{
    // The moves rely on double precision: 100 + 1E99 is stored as 1E99, so subtracting 1E99 again
    // leaves 0. The second pair does the same in the opposite direction. The displacement is 0 in
    // x and y, so the plan does not change.
    return QStringLiteral("(command \"_.MOVE\" \"_ALL\" \"\" \"_D\" '(0 0 1E99) \"_.MOVE\" \"_ALL\" \"\" \"_D\" "
                          "'(0 0 -1E99) \"_.MOVE\" \"_ALL\" \"\" \"_D\" '(0 0 -1E99) \"_.MOVE\" \"_ALL\" \"\" "
                          "\"_D\" '(0 0 1E99) )\r");
}

void TTrelvoService::SplaszczRysunek()
{
    const TCadConnectionScope connection;
    bool sent = false;
    switch (CadPlatform) {
    case cadUstn: {
        bool is2D = false;
        if (CadUseOle) {
            try {
                is2D = !OleGet(OleGet(CadApplication, QStringLiteral("ActiveModelReference")), QStringLiteral("Is3D"))
                            .toBool();
            } catch (...) {
                // If the model cannot be queried, it counts as 3D and the key-in is sent.
                is2D = false;
            }
        }
        if (is2D) {
            ShowCadPrompt(QString(), TranslateUserMsg(QStringLiteral("msgToolNotApplicableTo2Ddrawing"),
                                                      QStringLiteral("Narzędzie to nie ma zastosowania dla pliku 2D")));
            // sent is still false here, so the finishing prompt below does not replace this
            // message.
            break;
        }
        sent = SendCadCommandEx(TrelvoUstnFlattenKeyin(), true) == 1;
        break;
    }
    case cadAcad:
    case cadIcad:
        sent = SendCadCommandEx(TrelvoAcadFlattenCommand(), true) == 1;
        break;
    case cadRvxCad:
        TrelvoFlattenEditorDrawing();
        sent = CadLinkEditorApplication() != nullptr;
        break;
    default:
        break;
    }
    if (sent) {
        const QString finished = TranslateUserMsg(QStringLiteral("msgFinished"), QStringLiteral("Zakończono"));
        if (CadPlatform == cadRvxCad) {
            if (const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor())
                editor->ShowEditorPrompt(QString(), finished);
        } else {
            ShowCadPrompt(QString(), finished);
        }
    }
}

QStringList CookieCutterMessages()
{
    // The texts are handed on without their keys, so their position in the list is what identifies
    // them; a new message must not shift the existing ones.
    static const char *const keys[][2] = {
        {"msgOutside", "na zewnątrz"},
        {"msgInside", "wewnątrz"},
        {"msgYes", "Tak"},
        {"msgNo", "Nie"},
        {"msgdwgcttr1", "Wskaż okrąg, polilinię zamkniętą, elipsę lub spline jako krawędź przycinania"},
        {"msgdwgcttr2", "Nieprawidłowe wskazanie."},
        {"msgdwgcttr3", "Wskazany obiekt przecina sam siebie, spróbuj ponownie."},
        {"msgdwgcttr4", "Wskazany obiekt nie jest zamknięty, spróbuj ponownie"},
        {"msgdwgcttr5", "Wybrano splajn polilinii. Spróbuj ponownie."},
        {"msgdwgcttr6", "Wskaż punkt aby określić z której stony przyciąć"},
        {"msgdwgcttr7", "Wystąpił problem z wybranym obiektem. Spróbuj innego. Przerywam działanie..."},
        {"msgdwgcttr8", "Skasować obiekty"},
        {"msgdwgcttr9", "Skonwertować solid hatch na linie?"},
    };
    QStringList texts;
    for (const auto &key : keys)
        texts << TranslateUserMsg(QString::fromUtf8(key[0]), QString::fromUtf8(key[1]));
    return texts;
}

void TTrelvoService::CropMap()
{
    const TCadConnectionScope connection;
    if (CadPlatform == cadAcad || CadPlatform == cadIcad) {
        ActivateCadWindow();
        const QString program = CookieCutterLispProgram(CookieCutterMessages());
        // A translation that cannot go into a LISP string stops the command: nothing half
        // made runs in the CAD program.
        if (!program.isEmpty() && RunLispProgram(program) == 1)
            SendCadCommand(QStringLiteral("CookieCutter2\r"));
    }
}
