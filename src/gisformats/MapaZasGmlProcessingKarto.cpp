// The base-map processor: cartographic objects, label placement, label style and attachment;
// see MapaZasGmlProcessing.h.
#include "MapaZasGmlProcessing.h"
#include "MapaZasGmlProcessing_p.h"

#include "BaseMapLabels.h"
#include "CadModelImpl.h"
#include "CadModelImplEntity.h"
#include "CadModelImplNew.h"
#include "CadModelRulesProcessing.h"
#include "CadPropertyCodes.h"
#include "GmlAttributeHelpers.h"
#include "InvariantNumbers.h"
#include "KeyValueString.h"
#include "Lang.h"
#include "RvxGeometry.h"
#include "RvxStrUtils.h"

#include <QElapsedTimer>

#include <charconv>
#include <cmath>
#include <numbers>

namespace {

QString KartoProgressText()
{
    return TranslateUserMsg(QStringLiteral("msgKartoProgress"), QStringLiteral("Odczyt elementów redakcyjnych..."));
}
constexpr double kKartoTwoPi = 2 * std::numbers::pi;

/// A label item that cannot be built (an anchor that is no symbol, a leader too short).
struct EKartoLabelAbandoned {
};

/// A number in the invariant form (a first "," read as "."); false for any other text.
bool KartoTryNumber(const QString &aText, double &aValue)
{
    // Only the first comma becomes a point, so "1,5" reads as 1.5, while in "1,234,5" the second
    // comma stops the parse before the end and the text is refused.
    QByteArray text = aText.trimmed().toLatin1();
    const qsizetype comma = text.indexOf(',');
    if (comma >= 0)
        text[comma] = '.';
    const char *begin = text.constData();
    const char *end = begin + text.size();
    // std::from_chars takes a leading minus but no plus, so a plus is stepped over here.
    if (begin != end && *begin == '+')
        ++begin;
    // Catches the empty text and a lone "+" before the parse.
    if (begin == end)
        return false;
    const auto [ptr, ec] = std::from_chars(begin, end, aValue);
    // The whole text must be consumed, so "12 m" is refused even though aValue may then already
    // hold 12; callers have to go by the result. std::from_chars also accepts "inf" and "nan",
    // which the last test keeps out.
    return ec == std::errc() && ptr == end && std::isfinite(aValue);
}

/// SplitToStringList(aText, "|", true) in one walk: the items between the "|" that stand outside
/// parentheses (the depth counted from the text's start), the last one only when not empty. A
/// text with line breaks, which split items too, goes the general way.
QStringList KartoLabelItems(const QString &aText)
{
    // The walk below knows "|" as its one separator, so it would leave line breaks inside an item.
    if (aText.contains(QLatin1Char('\r')) || aText.contains(QLatin1Char('\n')))
        return SplitToStringList(aText, QStringLiteral("|"), true);
    QStringList items;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const QChar ch = aText.at(i);
        // "a|b(c|d)|e" gives "a", "b(c|d)" and "e": the inner bar is met at depth 1 and stays. The
        // depth must be exactly 0 to split, so after an unclosed "(" or a surplus ")" the bars
        // that follow no longer separate until the count returns to 0.
        if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')'))
            --depth;
        else if (ch == QLatin1Char('|') && depth == 0) {
            items << aText.mid(start, i - start);
            start = i + 1;
        }
    }
    // "a|b|" gives two items, as nothing follows the last bar, but "a||b" keeps its empty middle
    // item. An empty text gives an empty list.
    if (start < aText.size())
        items << aText.mid(start);
    return items;
}

// Text that is no number counts as 0. For heights and widths the callers then test for a value
// above 0 and fall back to a default; for angles 0 is used as read.
double KartoNumber(const QString &aText)
{
    double v = 0;
    return KartoTryNumber(aText, v) ? v : 0.0;
}

// Labels and their leaders come from the model's entity arena, as the entities the reader made.
std::shared_ptr<ICadModelPolylineEntity> KartoNewPolyline()
{
    return NewCmObject<CmPolylineEntity>();
}

// A missing line or an index out of range is thrown as EKartoLabelAbandoned, which
// CreateKartoLabel catches. Layout code can thus ask for vertices 0 and 1 without testing first,
// at the price of losing the rest of the item.
TCadPoint3D KartoVertex(const std::shared_ptr<ICadModelPolylineEntity> &aLine, int aIndex)
{
    if (!aLine || aIndex < 0 || aIndex >= aLine->Get_VertexCount())
        throw EKartoLabelAbandoned();
    return aLine->Get_Vertex(aIndex);
}

// The vertex is changed in a local copy, so it has to be written back; X and Z stay as they were.
void KartoSetVertexY(const std::shared_ptr<ICadModelPolylineEntity> &aLine, int aIndex, double aY)
{
    TCadPoint3D p = KartoVertex(aLine, aIndex);
    p.Y = aY;
    aLine->Set_Vertex(aIndex, p);
}

double KartoDistance(const TCadPoint3D &a, const TCadPoint3D &b)
{
    return std::hypot(a.X - b.X, a.Y - b.Y);
}

// Gives the second text of a two-part label. It starts with the position, rotation and alignment
// the first has at this moment, so changes meant for both must be made before the copy. The leader
// is taken off: the line belongs to the first text, and ApplyLabelProps must not shape it a second
// time.
std::shared_ptr<ICadModelTextEntity> KartoCopyText(const std::shared_ptr<ICadModelTextEntity> &aText)
{
    auto copy = std::dynamic_pointer_cast<ICadModelTextEntity>(aText->Copy());
    if (!copy)
        throw EKartoLabelAbandoned();
    copy->Set_Leader(nullptr);
    return copy;
}

// Z is replaced too, so callers that pass 0 flatten the text, and those that want to keep its
// height pass the old Z.
void KartoMoveText(const std::shared_ptr<ICadModelTextEntity> &aText, double aX, double aY, double aZ)
{
    aText->Set_InsertionPoint(TCadPoint3D{aX, aY, aZ});
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Cartographic objects
// ---------------------------------------------------------------------------------------------

bool TMapaZasCadModelProcessor::ReadKARTO(const TGmRuleList &Rules, int mianownikSkali,
                                          const TProgressCallbackProc &ProgressCallbackProc)
{
    // Model version 3 turns off the kodKarto look-up in ReadKartoObject, so display rules are not
    // replaced there.
    KartoHasCodes = BaseMapModelVersion != 3;
    UpdateAngles();
    // For GmlType 11 one entity stands in for every presented object that is not found. Since O is
    // then not null, such labels are handled as ordinary ones and do not count as labels of a
    // missing object.
    std::shared_ptr<ICadModelEntity> germanPlaceholder;
    if (GmlType == 11) {
        germanPlaceholder = std::make_shared<CmEntity>();
        germanPlaceholder->Set_LayerName(QStringLiteral("AP_PTO"));
    }
    // Both indexes must exist before the loop: the first finds presented objects, the second the
    // blocks of a building. They are built from the collection as it stands here, so labels
    // appended during the loop are not in them.
    fHandleIndex.Build(fEntities);
    IndexBuildingBlocks();
    const int count = kartoEntities ? kartoEntities->Get_Count() : 0;
    QElapsedTimer sinceReport;
    for (int i = 0; i < count; ++i) {
        // The clock is read at every tenth object and a report goes out when more than a second
        // has passed since the last one. The timer is invalid at first, so object 0 reports at
        // once.
        if (ProgressCallbackProc && i % 10 == 0 && (!sinceReport.isValid() || sinceReport.elapsed() > 1000)) {
            sinceReport.start();
            bool goOn = true;
            ProgressCallbackProc(double(i) * 100.0 / count, KartoProgressText(), goOn);
            if (!goOn) {
                // Cancelling leaves the labels made so far in place; the caller learns of it from
                // the false result and from Report.Cancelled.
                Report.Cancelled = true;
                return false;
            }
        }
        if (const std::shared_ptr<ICadModelEntity> K = kartoEntities->Item(i))
            ReadKartoObject(K, Rules, mianownikSkali, germanPlaceholder);
    }
    // The closing report is sent even when there were no objects. The work is done by then, so the
    // answer in goOn is not looked at.
    if (ProgressCallbackProc) {
        bool goOn = true;
        ProgressCallbackProc(100.0, KartoProgressText(), goOn);
    }
    return true;
}

// Builds the reverse of the budynekZBlokiemBud attribute: from a building's handle to the entities
// that name it. An entity with "budynekZBlokiemBud=A|B;" is listed under A and under B.
// ApplyLabelProps looks here for a building's blocks, which spares a scan of the whole collection
// for each label.
void TMapaZasCadModelProcessor::IndexBuildingBlocks()
{
    static const QString key = QStringLiteral("budynekZBlokiemBud=");
    fBuildingBlocks.clear();
    // The empty list is created once and refilled per label. Its existence also tells
    // ApplyLabelProps that the index has been built.
    fBlockCandidates = std::make_shared<CmEntities>();
    const int count = fEntities->Get_Count();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<ICadModelEntity> entity = fEntities->Item(i);
        if (!entity)
            continue;
        const QString xdata = entity->Get_XDataString();
        // A plain text search, repeated because the key may occur more than once in the string,
        // also inside nested parentheses. That is why a value ends at ")" as well as at ";".
        for (qsizetype at = xdata.indexOf(key); at >= 0; at = xdata.indexOf(key, at + 1)) {
            qsizetype end = at + key.size();
            while (end < xdata.size() && xdata.at(end) != QLatin1Char(';') && xdata.at(end) != QLatin1Char(')'))
                ++end;
            for (const QString &handle : xdata.mid(at + key.size(), end - at - key.size()).split(QLatin1Char('|')))
                if (!handle.isEmpty())
                    fBuildingBlocks[handle].push_back(entity);
        }
    }
}

std::shared_ptr<ICadModelEntity> TMapaZasCadModelProcessor::FindPresentedObject(const QString &aReference) const
{
    QString id = aReference;
    if (BaseMapModelVersion == 2) {
        // Version 2 may give the reference as separate parts: namespace "N" and local id "7"
        // become "urn:pzgik:id:N:7". Without bt:lokalnyId the reference is used as it stands, by
        // the steps below.
        QString localId;
        if (KvTryGetValue(aReference, QStringLiteral("bt:lokalnyId"), localId)) {
            id = QStringLiteral("urn:pzgik:id:") + KvGetValue(aReference, QStringLiteral("bt:przestrzenNazw"))
                 + QLatin1Char(':') + localId;
            return fHandleIndex.FindByHandle(id);
        }
    }
    // A reference within the same document starts with "#", which is not part of the handle.
    if (id.startsWith(QLatin1Char('#')))
        id.remove(0, 1);
    if (BaseMapModelVersion == 3 && id.startsWith(QLatin1String("urn:pzgik:id:PL.PZGiK"))) {
        // The fixed part "urn:pzgik:id:" takes 13 characters, so the search from 14 finds the
        // colon after the namespace. "urn:pzgik:id:PL.PZGiK.1:abc" is looked up by inner id as
        // "abc"; with no further colon there is nothing to look up.
        const qsizetype colon = id.indexOf(QLatin1Char(':'), 14);
        return colon < 0 ? nullptr : fHandleIndex.FindByInnerId(id.mid(colon + 1));
    }
    return fHandleIndex.FindByHandle(id);
}

// Handles one cartographic object in a fixed order: filter by scale, find the presented object,
// turn it and give it the rule of its display code, then make a label from each item of the label
// text. The order matters because labels read the object's final attribute string and rule.
void TMapaZasCadModelProcessor::ReadKartoObject(const std::shared_ptr<ICadModelEntity> &K, const TGmRuleList &Rules,
                                                int mianownikSkali,
                                                const std::shared_ptr<ICadModelEntity> &aGermanPlaceholder)
{
    const bool edition2021 = BaseMapModelVersion == 3;
    QString S = K->Get_XDataString();
    const QString GNt = KvGetValue(S, QStringLiteral("GNt"));

    if (GmlType != 11 && mianownikSkali != 0) {
        QString scale;
        if (KvTryGetValue(S, QStringLiteral("bt:mianownikSkali"), scale)) {
            bool ok = false;
            const int denominator = scale.trimmed().toInt(&ok);
            // An object is dropped only when it states a readable scale that differs: with 500
            // asked for, "1000" is skipped and counted, while a missing or unreadable value lets
            // the object through. A request of 0 turns the filter off.
            if (ok && denominator != mianownikSkali) {
                ++Report.SkippedByScale;
                return;
            }
        }
    }

    // The presented object. One that cannot be found keeps its labels where they stand.
    std::shared_ptr<ICadModelEntity> O;
    QString reference;
    if (GmlType == 11) {
        QString handle = KvGetValue(S, QStringLiteral("adv:dientZurDarstellungVon"));
        if (handle.startsWith(QLatin1Char('#')))
            handle.remove(0, 1);
        O = fHandleIndex.FindByHandle(handle);
        if (!O)
            O = aGermanPlaceholder;
    } else {
        reference = KvGetValue(S, KartoKeys(GNt).ObiektPrzedstawiany);
        if (!reference.isEmpty())
            O = FindPresentedObject(reference);
    }
    fLabelsOfMissingObject = !O;
    if (!O) {
        ++Report.ObjectsNotFound;
        O = std::make_shared<CmEntity>();
        O->Set_LayerName(LayerPrefix + KvGetValue(S, QStringLiteral("GOn")));
        QString missing;
        KvAppend(missing, GNt + QStringLiteral(":obiektPrzedstawiany"), reference);
        O->Set_XDataString(missing);
    }
    O->Set_Selected(true);
    // Compared with the count at the end of the method to tell whether this object added at least
    // two labels.
    const int countBefore = fEntities->Get_Count();

    QString T;
    if (GmlType == 11) {
        // GmlType 11 has no separate label element: the attributes of the object itself serve as
        // the label item.
        T = S;
    } else {
        QString labelKey;
        // The label is cut out of S, so the searches for katObrotu and kodKarto below cannot pick
        // up the label's own values.
        if (KvTryGetQualifiedValue(S, QStringLiteral("etykieta"), T, labelKey))
            KvDeleteKey(S, labelKey);
    }

    // Stays null until a display code or the object's RULE attribute names a rule; a label without
    // one gets plain styling.
    const TGM_rule *labelRule = nullptr;
    if (GmlType != 11 && !fLabelsOfMissingObject) {
        QString angle;
        if (O->Get_EntityType() == cmeSymbol && KvTryGetAnyValue(S, QStringLiteral("katObrotu"), angle)) {
            const double v = KartoNumber(angle);
            // Edition 2021 gives radians, which only change sign. Older editions give degrees
            // measured from smbAngleBase: with a base of 90, an angle of 30 becomes 60 degrees,
            // stored as about 1.047 radians.
            const double rotation = edition2021 ? FloatMod(-v, kKartoTwoPi, true)
                                                : FloatMod(-(v - smbAngleBase), 360.0, true) * std::numbers::pi / 180.0;
            if (CmSymbolEntity *symbol = mapazas::ModelSymbol(*O))
                symbol->Set_Rotation(rotation);
            else if (const auto rotated = std::dynamic_pointer_cast<ICadModelRotatedEntity>(O))
                rotated->Set_Rotation(rotation);
        }
        // The display code is decided per object: one without a code leaves the look-up on
        // for the objects that follow.
        QString code;
        // Only codes of these families may replace the rule. For the SUP family the first
        // underscore must be the fifth character, as in "SUPS_E".
        if (KartoHasCodes && KvTryGetAnyValue(S, QStringLiteral("kodKarto"), code) && !code.isEmpty()
            && (code.startsWith(QLatin1String("EGBP04_")) || code.startsWith(QLatin1String("SUOP"))
                || (code.startsWith(QLatin1String("SUP")) && code.indexOf(QLatin1Char('_')) == 4)
                || code.startsWith(QLatin1String("BUBT02")))) {
            QString ox = O->Get_XDataString();
            const QString network = KvGetAnyValue(ox, QStringLiteral("rodzajSieci"));
            const QString existence = KvGetAnyValue(ox, QStringLiteral("istnienie"));
            // The closing semicolon keeps a code from matching a longer one that begins the same
            // way; a rule must therefore have ";" after its KOD value to be found.
            const QString needle = QStringLiteral("KOD=") + code + QLatin1Char(';');
            for (size_t r = 0; r < Rules.size(); ++r) {
                const TGM_rule &rule = *Rules[r];
                // The network kind and the existence state must be equal in rule and object, and
                // when both lack the attribute that counts as equal. The first rule that fits is
                // taken.
                if (!rule.EntityProps.contains(needle)
                    || KvGetValue(rule.XML_ChildElements, QStringLiteral("rodzajSieci")) != network
                    || KvGetValue(rule.XML_ChildElements, QStringLiteral("istnienie")) != existence)
                    continue;
                KvSetValue(ox, QStringLiteral("KOD"), code);
                // RULE is the position in Rules, and the label step below reads it back as such.
                // Reordering the list after this would give labels another rule.
                KvSetValue(ox, QStringLiteral("RULE"), QString::number(r));
                O->Set_XDataString(ox);
                TCadModelRulesProcessor::ApplyPropsToEntity(rule.EntityProps, O);
                labelRule = &rule;
                break;
            }
        }
    }

    // From here on nothing changes the object's attribute string: its labels share one copy.
    fXDataKept = O->Get_XDataString();
    fXDataKeptOf = O.get();
    struct TForget {
        TMapaZasCadModelProcessor &Self;
        ~TForget()
        {
            Self.fXDataKeptOf = nullptr;
            Self.fXDataKept.clear();
        }
    } forget{*this};

    if (!T.isEmpty()) {
        if (!labelRule && !fLabelsOfMissingObject) {
            bool ok = false;
            // Without a rule from the display code, the label uses the one recorded in the
            // object's RULE attribute. A missing or unreadable number, or one outside the list,
            // leaves the label without a rule.
            const int r = KvGetValue(fXDataKept, QStringLiteral("RULE")).toInt(&ok);
            if (ok && r >= 0 && r < int(Rules.size()))
                labelRule = Rules[size_t(r)].get();
        }
        // In this edition a rule with a text height of 0.00 means its objects get no labels, so
        // the method ends here.
        if (edition2021 && labelRule && labelRule->EntityProps.contains(QLatin1String("TH_=0.00")))
            return;
        const QString itemKey = edition2021 ? KartoKeys(GNt).Etykieta : QStringLiteral("bt:KR_Etykieta");
        for (const QString &item : KartoLabelItems(T)) {
            // An item normally wraps its content in a label element, and the content is what gets
            // passed on. An item without that wrapper is passed whole.
            QString text = KvGetValue(item, itemKey);
            if (text.isEmpty())
                text = item;
            CreateKartoLabel(GNt, K, text, labelRule, GmlType, fEntities, O);
        }
    }

    // Applies when the object has added two or more labels to the collection: for a building whose
    // address is in EGBAdresList, the text of the last one is replaced by the listed address. With
    // a single added label the text is left alone.
    if (edition2021 && fEntities->Get_Count() >= countBefore + 2) {
        const QString ox = fXDataKept;
        QString address;
        static const mapazas::TNeedle buildingCodeNeedle(u"KOD=EGBU");
        if (buildingCodeNeedle.In(ox) && KvTryGetAnyValue(ox, QStringLiteral("adresBudynku"), address)
            && EGBAdresList.contains(address)) {
            if (const auto last = std::dynamic_pointer_cast<ICadModelTextEntity>(
                    fEntities->Item(fEntities->Get_Count() - 1)))
                last->Set_TextString(KvUnescape(EGBAdresList.value(address)));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Label placement
// ---------------------------------------------------------------------------------------------

std::shared_ptr<ICadModelEntity> TMapaZasCadModelProcessor::GetKartoGeometryMember(
    const std::shared_ptr<ICadModelEntity> &K, const QString &id)
{
    // A geometry that is no complex is the answer whatever id is asked for. In a complex the
    // member is found by its handle, and an empty or unknown id gives null.
    if (!K)
        return nullptr;
    if (K->Get_EntityType() != cmeComplex)
        return K;
    const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(K);
    if (!complex || id.isEmpty())
        return nullptr;
    // Members are few: the complex of one cartographic object.
    const auto members = complex->Get_Members();
    for (int i = 0; i < members->Get_Count(); ++i) {
        const auto member = members->Item(i);
        if (member && member->Get_Handle() == id)
            return member;
    }
    return nullptr;
}

void TMapaZasCadModelProcessor::FormatHeightValue(QString &value, bool oneDecimal)
{
    // Heights of the other model versions are shown exactly as they were written.
    if (BaseMapModelVersion != 3)
        return;
    double number = 0;
    if (!KartoTryNumber(value, number))
        return; // not a number: shown as it is, never as an invented 0.00
    if (oneDecimal) {
        value = InvariantFloatToStrF(number, 1);
        return;
    }
    // Two decimals are forced when there are more than two, or when a text without a point is
    // longer than two characters: "12.346" becomes "12.35" and "125" becomes "125.00", while
    // "12.3" and "12" stay. A decimal comma counts as no point, so "1,5" becomes "1.50".
    const qsizetype dot = value.indexOf(QLatin1Char('.'));
    if ((dot >= 0 && value.size() - dot - 1 > 2) || (dot < 0 && value.size() > 2))
        value = InvariantFloatToStrF(number, 2);
}

// Fills the text with what the item itself says: content, position, rotation, alignment and
// leader. It also returns the options, the key and value pairs from the anchor's description,
// which ApplyLabelProps later prefers to the rule's values. Throws EKartoLabelAbandoned when the
// anchor is no symbol.
void TMapaZasCadModelProcessor::ReadKartoText(const QString &ns, const std::shared_ptr<ICadModelEntity> &K,
                                              const QString &item, int aGmlType,
                                              std::shared_ptr<ICadModelTextEntity> &text, QString &options)
{
    const bool edition2021 = BaseMapModelVersion == 3;
    // T points to the caller's own text object, so what is set here reaches the caller. In edition
    // 2021 no content is set, and ApplyLabelProps derives it from the presented object.
    const std::shared_ptr<ICadModelTextEntity> T = text;
    if (aGmlType == 11)
        T->Set_TextString(KvUnescape(KvGetValue(item, QStringLiteral("adv:schriftinhalt"))));
    else if (!edition2021)
        T->Set_TextString(KvUnescape(KvGetValue(item, QStringLiteral("bt:tekst"))));

    const QString P = aGmlType == 11 ? KvGetValue(item, QStringLiteral("adv:position"))
                      : edition2021  ? KvGetValue(item, KartoKeys(ns).Geometria)
                                     : KvGetValue(item, QStringLiteral("bt:geometriaKarto"));
    const QString Q = KvGetValue(item, KartoKeys(ns).Odnosnik);

    std::shared_ptr<ICadModelEntity> anchor;
    if (!P.isEmpty()) {
        anchor = GetKartoGeometryMember(K, KvGetValue(P, QStringLiteral("id")));
    } else if (edition2021) {
        if (K->Get_EntityType() == cmeSymbol) {
            anchor = K;
        } else if (K->Get_EntityType() == cmeComplex) {
            const auto members = std::dynamic_pointer_cast<ICadModelComplexEntity>(K)->Get_Members();
            if (members->Get_Count() > 0 && members->Item(0)->Get_EntityType() == cmeSymbol)
                anchor = members->Item(0);
        }
    }
    if (anchor) {
        TCadPoint3D p;
        if (CmSymbolEntity *symbol = mapazas::ModelSymbol(*anchor)) {
            p = symbol->Get_InsertionPoint();
        } else {
            const auto point = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(anchor);
            if (!point || anchor->Get_EntityType() != cmeSymbol)
                throw EKartoLabelAbandoned();
            p = point->Get_InsertionPoint();
        }
        T->Set_InsertionPoint(p);
        // Remembered across labels and objects, because a label without an anchor is put where the
        // last anchored one stood. The result therefore depends on the order in which the objects
        // are read.
        lastLabelX = p.X;
        lastLabelY = p.Y;
        lastLabelZ = p.Z;
        // The description is written with colons and spaces: "just:5 y:100 x:200" becomes
        // "just=5;y=100;x=200", which the key and value functions can read. A value that itself
        // holds a space or a colon would be broken up.
        options = KvGetValue(anchor->Get_XDataString(), QStringLiteral("gml:description"));
        options.replace(QLatin1Char(':'), QLatin1Char('='));
        options.replace(QLatin1Char(' '), QLatin1Char(';'));
    } else {
        T->Set_InsertionPoint(TCadPoint3D{lastLabelX, lastLabelY, lastLabelZ});
        options.clear();
    }

    if (aGmlType == 11) {
        const QString v = KvGetValue(item, QStringLiteral("adv:drehwinkel"));
        if (!v.isEmpty())
            T->Set_Rotation(FloatMod(KartoNumber(v), kKartoTwoPi, true));
    } else {
        const QString a = KvGetValue(item, KartoKeys(ns).KatObrotu);
        if (!a.isEmpty()) {
            const double v = KartoNumber(a);
            // Unlike the symbol's angle in ReadKartoObject, the label's angle keeps its sign in
            // edition 2021. Older editions again turn degrees, here from txtAngleBase, into
            // radians.
            T->Set_Rotation(edition2021 ? FloatMod(v, kKartoTwoPi, true)
                                        : FloatMod(-(v - txtAngleBase), 360.0, true) * std::numbers::pi / 180.0);
        }
    }

    // Alignment codes as the tables below use them: 0 to 2 stand on the baseline, 6 to 8 hang from
    // the top, 9 to 11 are centred in height and 12 to 14 stand on the bottom, each group running
    // left, centre, right. The start value 10 is the middle of the text.
    T->Set_Alignment(10);
    QString just;
    if (KvTryGetValue(options, QStringLiteral("just"), just)) {
        QString y;
        if (KvTryGetValue(options, QStringLiteral("y"), y)) {
            // The options name the axes the other way round: their y is the drawing's X and their
            // x its Y. The justification counts only together with a position; without y the text
            // keeps alignment 10.
            KartoMoveText(T, KartoNumber(y), KartoNumber(KvGetValue(options, QStringLiteral("x"))), 0);
            T->Set_Alignment(JustificationCodeToTextJustification(just));
        }
    } else if (aGmlType == 11) {
        const QString h = KvGetValue(item, QStringLiteral("adv:horizontaleAusrichtung"));
        const QString v = KvGetValue(item, QStringLiteral("adv:vertikaleAusrichtung"));
        if (!h.isEmpty() && !v.isEmpty()) {
            // The row follows the horizontal word and the column the vertical one: "rechtsbündig"
            // with "oben" is row 2, column 0, which gives 8. Any other horizontal word counts as
            // centred, any other vertical one as baseline.
            const int row = h == QStringLiteral("linksbündig") ? 0 : h == QStringLiteral("rechtsbündig") ? 2 : 1;
            const int column = v == QLatin1String("oben") ? 0 : v == QLatin1String("Mitte") ? 1 : 2;
            static const int table[3][3] = {{6, 9, 0}, {7, 10, 1}, {8, 11, 2}};
            T->Set_Alignment(table[row][column]);
        }
    } else {
        // For GmlType 3 an upright label starts from the top left and a turned one from its
        // middle, unless a valid justification below says otherwise. The rotation must already be
        // set at this point.
        if (aGmlType == 3)
            T->Set_Alignment(T->Get_Rotation() != 0 ? 10 : 6);
        const QString j = KvGetValue(item, KartoKeys(ns).Justyfikacja);
        if (!j.isEmpty()) {
            const int n = mapazas::StrToIntDef(j, -1);
            // The two tables differ only for codes 1 to 3: 1 gives 0, the baseline, for GmlType 3
            // and edition 2021, and 12, the bottom, elsewhere, while 5 gives 10 in both. Codes
            // outside 1 to 9 change nothing.
            static const int baseline[9] = {0, 1, 2, 9, 10, 11, 6, 7, 8};
            static const int bottom[9] = {12, 13, 14, 9, 10, 11, 6, 7, 8};
            if (n >= 1 && n <= 9)
                T->Set_Alignment(aGmlType == 3 || edition2021 ? baseline[n - 1] : bottom[n - 1]);
        }
    }

    if (!Q.isEmpty()) {
        const std::shared_ptr<ICadModelEntity> L = GetKartoGeometryMember(K, KvGetValue(Q, QStringLiteral("id")));
        // A symbol gives a leader of a single vertex, which ApplyLabelProps may complete along the
        // text; a polyline is copied vertex by vertex, so later changes do not touch the source
        // geometry.
        std::shared_ptr<ICadModelPolylineEntity> leader = KartoNewPolyline();
        if (L && L->Get_EntityType() == cmeSymbol) {
            CmSymbolEntity *symbol = mapazas::ModelSymbol(*L);
            leader->AppendVertex(symbol ? symbol->Get_InsertionPoint()
                                        : std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(L)->Get_InsertionPoint());
        } else if (L && L->Get_EntityType() == cmePolyline) {
            const auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(L);
            for (int v = 0; v < line->Get_VertexCount(); ++v)
                leader->AppendVertex(line->Get_Vertex(v));
        }
        if (leader->Get_VertexCount() == 3) {
            const TCadPoint3D v1 = leader->Get_Vertex(1);
            const TCadPoint3D v2 = leader->Get_Vertex(2);
            // A third vertex equal to the second would be a segment of no length. Without it
            // ApplyLabelProps treats the leader as one with two vertices and can add the part
            // along the text.
            if (v1.X == v2.X && v1.Y == v2.Y)
                leader->DeleteVertex(2);
        }
        // An empty line is not attached, since a set leader makes the later steps build one along
        // the text.
        T->Set_Leader(leader->Get_VertexCount() > 0 ? leader : nullptr);
    }
}

// Makes one label item, which may become two texts with a line between them. ReadKartoText fills
// the first text, this method splits it if needed, and ApplyLabelProps styles and attaches the
// first before the second. Two-part height labels are moved between those calls, because the
// spacing needs the first text's final height.
void TMapaZasCadModelProcessor::CreateKartoLabel(const QString &GNt, const std::shared_ptr<ICadModelEntity> &K,
                                                 const QString &item, const TGM_rule *rule, int aGmlType,
                                                 const std::shared_ptr<ICadModelEntities> &aEntities,
                                                 const std::shared_ptr<ICadModelEntity> &O)
{
    const bool edition2021 = BaseMapModelVersion == 3;
    const QString ns = edition2021 ? GNt : QStringLiteral("bt");
    std::shared_ptr<ICadModelTextEntity> T = NewCmObject<CmTextEntity>();
    std::shared_ptr<ICadModelTextEntity> T2;
    // Remembers how the two heights are to be arranged. The moves wait until ApplyLabelProps has
    // set the height; 0 means no move.
    int layout = 0;
    QString options;
    try {
        ReadKartoText(ns, K, item, aGmlType, T, options);
        QString s = T->Get_TextString();
        if (!s.isEmpty() && aGmlType != 3) {
            QString first, second;
            if (SplitAtStr(s, QStringLiteral("\n"), first, second)) {
                const auto leader = T->Get_Leader();
                if (leader && leader->Get_VertexCount() >= 2) {
                    const TCadPoint3D p = T->Get_InsertionPoint();
                    // With a leader, the upper text is set just below its second vertex before the
                    // copy is taken, so both halves share the new point.
                    KartoMoveText(T, p.X, leader->Get_Vertex(1).Y - 0.1, p.Z);
                }
                T2 = KartoCopyText(T);
                T->Set_TextString(first);
                // The upper line stands on the common point (13) and the lower one hangs from it
                // (7), so the two do not overlap.
                T->Set_Alignment(13);
                T2->Set_TextString(second);
                T2->Set_Alignment(7);
            } else if (s.contains(QLatin1String("\\n"))) {
                if (aGmlType == 1 || aGmlType == 4) {
                    SplitAtStr(s, QStringLiteral("\\n"), first, second);
                    T2 = KartoCopyText(T);
                    T->Set_TextString(first);
                    T2->Set_TextString(second);
                    const int alignment = T->Get_Alignment();
                    auto leader = T->Get_Leader();
                    // The side is kept while the halves part around the point: middle left becomes
                    // bottom left above and top left below, and the same on the right. Other
                    // alignments end up centred.
                    if (alignment == 9) {
                        T->Set_Alignment(12);
                        T2->Set_Alignment(6);
                    } else if (alignment == 11) {
                        T->Set_Alignment(14);
                        T2->Set_Alignment(8);
                    } else {
                        T->Set_Alignment(13);
                        T2->Set_Alignment(7);
                        if (leader && leader->Get_VertexCount() == 3) {
                            const TCadPoint3D v1 = leader->Get_Vertex(1);
                            const TCadPoint3D v2 = leader->Get_Vertex(2);
                            const TCadPoint3D p = T->Get_InsertionPoint();
                            // Centres both halves on the leader's last segment, a little under it:
                            // from (0, 0) to (10, 0) with a height of 2 the point is (5, -0.2).
                            KartoMoveText(T, (v1.X + v2.X) / 2, (v1.Y + v2.Y) / 2 - 0.1 * T->Get_Height(), p.Z);
                            T2->Set_InsertionPoint(T->Get_InsertionPoint());
                        }
                    }
                    if (!leader) {
                        leader = KartoNewPolyline();
                        // A single vertex at the text is enough of a leader here: for GmlType 4
                        // ApplyLabelProps makes it a line as wide as the first text.
                        leader->AppendVertex(T->Get_InsertionPoint());
                        T->Set_Leader(leader);
                    } else if (first.isEmpty() && T->Get_Rotation() == 0) {
                        // A text that starts with the break has an empty upper half. Both halves
                        // move up by half the height, and the leader's part along the text, its
                        // last segment when there are three vertices, is laid level just above
                        // them. A leader with one vertex cannot supply the segment, so the item is
                        // given up.
                        const TCadPoint3D p = T->Get_InsertionPoint();
                        KartoMoveText(T, p.X, p.Y + T->Get_Height() / 2, 0);
                        KartoMoveText(T2, T2->Get_InsertionPoint().X, T->Get_InsertionPoint().Y, 0);
                        const double y = T->Get_InsertionPoint().Y + 0.1 * T->Get_Height();
                        const int from = leader->Get_VertexCount() == 3 ? 1 : 0;
                        KartoSetVertexY(leader, from, y);
                        KartoSetVertexY(leader, from + 1, y);
                    }
                } else {
                    s.replace(QLatin1String("\\n"), QLatin1String(" "));
                    T->Set_TextString(s);
                }
            }
        } else if (aGmlType == 3 || edition2021) {
            const QString ox = ObjectXData(O);
            // The heights are taken when some attribute starts with rzedna and none with
            // rzednaObiektu. The leading semicolon ties the match to the start of a key.
            if (ox.contains(QLatin1String(";rzedna")) && !ox.contains(QLatin1String(";rzednaObiektu"))) {
                QString top, bottom;
                const bool hasTop = KvTryGetValue(ox, QStringLiteral("rzednaGory"), top);
                const bool hasBottom = KvTryGetValue(ox, QStringLiteral("rzednaDolu"), bottom);
                if (hasTop) {
                    FormatHeightValue(top, false);
                    T->Set_TextString(top);
                }
                if (hasBottom)
                    FormatHeightValue(bottom, false);
                if (hasTop && hasBottom) {
                    if (!T->Get_Leader())
                        T->Set_Leader(KartoNewPolyline());
                    T->Set_Rotation(0);
                    T2 = KartoCopyText(T);
                    T2->Set_TextString(bottom);
                    // The first text, the upper height, is turned to stand on the line, and layout
                    // records what moves later. Baseline and bottom labels keep the lower text in
                    // place and raise the upper one (1); top centre and top right keep the upper
                    // and lower the other (-1). Top left moves both (3), middle left and right
                    // only the line (2), and the centred rest just the lower text (-2).
                    const int a = T->Get_Alignment();
                    if (a >= 0 && a <= 2) {
                        T->Set_Alignment(a + 12);
                        layout = 1;
                    } else if (a >= 12 && a <= 14) {
                        layout = 1;
                    } else if ((a >= 3 && a <= 5) || a == 10 || a > 14) {
                        T->Set_Alignment(13);
                        T2->Set_Alignment(7);
                        layout = -2;
                    } else if (a == 6) {
                        T->Set_Alignment(12);
                        T2->Set_Alignment(6);
                        layout = 3;
                    } else if (a == 7 || a == 8) {
                        layout = -1;
                    } else if (a == 9) {
                        T->Set_Alignment(12);
                        T2->Set_Alignment(6);
                        layout = 2;
                    } else if (a == 11) {
                        T->Set_Alignment(14);
                        T2->Set_Alignment(8);
                        layout = 2;
                    }
                }
            }
        }

        // T is passed by reference: in edition 2021 it comes back null when no text was found for
        // it.
        ApplyLabelProps(T, aGmlType, options, rule, O, aEntities);
        if (!T2)
            return;
        if (aGmlType == 3 || edition2021) {
            // The second text is placed relative to the first, so without the first it is dropped
            // as well.
            if (!T)
                throw EKartoLabelAbandoned();
            // Positions are read once before any move, so the steps below work from the same
            // starting values. ApplyLabelProps has already turned the leader round: vertices 0 and
            // 1 are its part along the text.
            const double h = T->Get_Height();
            const TCadPoint3D t = T->Get_InsertionPoint();
            const TCadPoint3D t2 = T2->Get_InsertionPoint();
            const auto leader = T->Get_Leader();
            switch (layout) {
            case -2:
                KartoMoveText(T2, t2.X, t.Y - 0.2 * h, 0);
                break;
            case -1:
                KartoMoveText(T2, t2.X, t.Y - 1.2 * h, 0);
                KartoSetVertexY(leader, 0, t.Y - 1.1 * h);
                KartoSetVertexY(leader, 1, t.Y - 1.1 * h);
                break;
            case 1:
                // With the lower text at Y 100 and a height of 2, the upper one goes to 102.4 and
                // the line to 102.2, just beneath it.
                KartoMoveText(T, t.X, t2.Y + 1.2 * h, 0);
                KartoSetVertexY(leader, 0, t2.Y + 1.1 * h);
                KartoSetVertexY(leader, 1, t2.Y + 1.1 * h);
                break;
            case 2:
                KartoSetVertexY(leader, 0, t2.Y + 0.1 * h);
                KartoSetVertexY(leader, 1, t2.Y + 0.1 * h);
                break;
            case 3:
                // The second text still has the position it was copied with, so both rise by one
                // height from the same t.Y: from 100 with a height of 2 both stand at 102, with
                // the line at 102.2.
                KartoMoveText(T2, t2.X, t.Y + h, 0);
                KartoMoveText(T, t.X, t.Y + h, 0);
                KartoSetVertexY(leader, 0, t.Y + h + 0.1 * h);
                KartoSetVertexY(leader, 1, t.Y + h + 0.1 * h);
                break;
            default:
                break;
            }
        }
        // The second text has no leader, so this call only styles and attaches it. It must come
        // after the first, because the order of attachment is relied on when symbol attributes are
        // paired.
        ApplyLabelProps(T2, aGmlType, options, rule, O, aEntities);
    } catch (const EKartoLabelAbandoned &) {
        // The rest of this item is given up; texts already attached stay.
    }
}

// ---------------------------------------------------------------------------------------------
// Label style and attachment
// ---------------------------------------------------------------------------------------------

const TMapaZasCadModelProcessor::TKartoKeys &TMapaZasCadModelProcessor::KartoKeys(const QString &aNs)
{
    // The key names are joined anew only when the namespace changes. The second test makes the
    // first call build them even for an empty namespace. The returned reference points to the one
    // shared set, so it must not be held across a call with another namespace.
    if (aNs != fKartoKeys.Ns || fKartoKeys.ObiektPrzedstawiany.isEmpty()) {
        fKartoKeys.Ns = aNs;
        fKartoKeys.ObiektPrzedstawiany = aNs + QStringLiteral(":obiektPrzedstawiany");
        fKartoKeys.Etykieta = aNs + QStringLiteral(":Etykieta");
        fKartoKeys.Geometria = aNs + QStringLiteral(":geometria");
        fKartoKeys.Odnosnik = aNs + QStringLiteral(":odnosnik");
        fKartoKeys.KatObrotu = aNs + QStringLiteral(":katObrotu");
        fKartoKeys.Justyfikacja = aNs + QStringLiteral(":justyfikacja");
    }
    return fKartoKeys;
}

QString TMapaZasCadModelProcessor::ObjectXData(const std::shared_ptr<ICadModelEntity> &aObject) const
{
    // Answers from the copy ReadKartoObject keeps while it works on this object, and asks the
    // entity itself in other cases.
    return aObject.get() == fXDataKeptOf ? fXDataKept : aObject->Get_XDataString();
}

bool TMapaZasCadModelProcessor::RuleValue(const TGM_rule &aRule, const QString &aKey, QString &aValue)
{
    TRuleKeys &keys = fRuleKeys[&aRule];
    // Held by the cache, the text read cannot change in place: other data means another text.
    if (keys.Props.constData() != aRule.EntityProps.constData() || keys.Props.size() != aRule.EntityProps.size()) {
        keys.Props = aRule.EntityProps;
        keys.Answers.clear();
    }
    auto answer = keys.Answers.constFind(aKey);
    if (answer == keys.Answers.cend()) {
        QString value;
        const bool found = KvTryGetValue(aRule.EntityProps, aKey, value);
        // Misses are stored too, so a key the rule lacks is searched for once. The value is
        // assigned on a miss as well, which means the caller's old value does not survive.
        answer = keys.Answers.insert(aKey, {found, value});
    }
    aValue = answer->second;
    return answer->first;
}

bool TMapaZasCadModelProcessor::RuleLabelKey(const TGM_rule &aRule, const QString &aKey, const QString &aAttribute,
                                             QString &aValue)
{
    // A setting for one attribute goes before the general one: for TH_ and the attribute rzedna,
    // TH_rzedna is tried first and then TH_.
    if (!aAttribute.isEmpty() && RuleValue(aRule, aKey + aAttribute, aValue))
        return true;
    return RuleValue(aRule, aKey, aValue);
}

QString TMapaZasCadModelProcessor::PlainLabelText(const QString &aObjectXData, const QString &aObjectClass,
                                                  int aAlignment)
{
    const auto height = [&](const char *aKey) {
        QString value = KvGetAnyValue(aObjectXData, QLatin1String(aKey));
        if (!value.isEmpty())
            FormatHeightValue(value, false);
        return value;
    };
    // A height point shows its height; other objects the label their class gives; an object
    // with only a top or a bottom height shows it (both: the one the label's side names).
    if (const QString value = height("rzedna"); !value.isEmpty())
        return value;
    QString label;
    GetObjectLabelEx(aObjectXData, aObjectClass, nullptr, label, nullptr);
    if (!label.isEmpty())
        return label;
    const QString top = height("rzednaGory"), bottom = height("rzednaDolu");
    // With both heights present the alignment decides: a label hanging from its top (6 to 8) shows
    // the lower height, others the upper one. If one is missing the other is shown, and if both
    // are, the result is empty.
    return top.isEmpty() || (!bottom.isEmpty() && aAlignment >= 6 && aAlignment <= 8) ? bottom : top;
}

// Finishes one text: finds its content if still empty, applies layer, colour and size from the
// options, the rule or the defaults, shapes the leader around the finished text, and attaches the
// text to its symbol or to the collection. In edition 2021 a label with nothing to show is
// released through the reference, and the caller must expect null.
void TMapaZasCadModelProcessor::ApplyLabelProps(std::shared_ptr<ICadModelTextEntity> &T, int aGmlType,
                                                QString &options, const TGM_rule *rule,
                                                const std::shared_ptr<ICadModelEntity> &O,
                                                const std::shared_ptr<ICadModelEntities> &aEntities)
{
    if (!T || !O)
        return;
    const bool edition2021 = BaseMapModelVersion == 3;
    const QString ox = ObjectXData(O);
    QString A, tag, attributeName;
    bool bottomLabel = false;
    if (!rule) {
        T->Set_LayerName(RulesSharedText(O->Get_LayerName() + QStringLiteral("_O")));
        T->Set_Color(O->Get_Color());
        QString v;
        const double height = KvTryGetValue(options, QStringLiteral("wys"), v) ? KartoNumber(v) : 0;
        T->Set_Height(height > 0 ? height : DefaultTextHeight);
        T->Set_ScaleFactor(DefaultTextScaleFactor);
        // A label of an object whose class the catalogue lacks has no rule to take its text
        // from: it shows the object's own value, plainly, and is counted by class.
        if (edition2021 && !fLabelsOfMissingObject) {
            // Falls back on the layer name without its prefix, so the counts below still have a
            // class to go under.
            QString objectClass = KvGetValue(ox, QStringLiteral("GOn"));
            if (objectClass.isEmpty())
                objectClass = O->Get_LayerName().startsWith(LayerPrefix) ? O->Get_LayerName().mid(LayerPrefix.size())
                                                                         : O->Get_LayerName();
            if (T->Get_TextString().isEmpty())
                T->Set_TextString(PlainLabelText(ox, objectClass, T->Get_Alignment()));
            // Counted after the text has been filled in, so an object without any value goes under
            // LabelsWithoutText.
            ++(T->Get_TextString().isEmpty() ? Report.LabelsWithoutText : Report.PlainLabels)[objectClass];
        }
    } else {
        const TGM_rule &E = *rule;
        // A is the name of the attribute the label shows. It selects the rule's settings for that
        // attribute and, for symbols, how the text is attached. It comes from the options, else
        // from matching the text, else from the rule.
        A = KvGetValue(options, QStringLiteral("ref"));
        const QString text = T->Get_TextString();
        if (A.isEmpty() && !text.isEmpty()) {
            // The attribute of the object whose value the label shows.
            QStringList keys, subKeys, values;
            KvSplitToLists(ox, keys, subKeys, values);
            double textNumber = 0;
            const bool textIsNumber = KartoTryNumber(text, textNumber);
            for (qsizetype i = 0; i < keys.size(); ++i) {
                const QString &v = values.at(i);
                if (v.isEmpty())
                    continue;
                double number = 0;
                // Numbers are compared by value, so the text "1,50" matches an attribute "1.5";
                // zero and negative values do not count. Other texts need at least two characters,
                // since a single one would match too easily by chance. The first attribute that
                // fits wins.
                if ((KartoTryNumber(v, number) && number > 0 && textIsNumber && number == textNumber)
                    || (v == text && v.size() >= 2)) {
                    A = keys.at(i);
                    break;
                }
            }
        }
        RuleValue(E, QStringLiteral("AT"), tag);
        if (!tag.isEmpty())
            RuleValue(E, QStringLiteral("AL"), attributeName);
        if (A.isEmpty())
            A = attributeName;

        if ((edition2021 || aGmlType == 0 || aGmlType == 3) && T->Get_TextString().isEmpty()) {
            QString value;
            static const mapazas::TNeedle codeSNeedle(u"KOD=S"), statusPNeedle(u"status=p");
            // Clearing A also drops the attribute named by the rule, so the text is then looked
            // for among the heights or in the object's own label.
            if (edition2021 && codeSNeedle.In(ox) && statusPNeedle.In(ox))
                A.clear(); // a planned network object: no fixed text
            else
                RuleLabelKey(E, QStringLiteral("DT_"), A, value);
            // A fixed text of the rule goes first; without one the value of attribute A is shown,
            // and A may first have to be found from the heights the object has.
            if (!value.isEmpty()) {
                T->Set_TextString(value);
            } else {
                if (A.isEmpty()) {
                    static const mapazas::TNeedle heightNeedle(u";rzedna=");
                    if (edition2021 && heightNeedle.In(ox)) {
                        A = QStringLiteral("rzedna");
                    } else {
                        static const mapazas::TNeedle topNeedle(u"rzednaGory"), bottomNeedle(u"rzednaDolu");
                        const bool G = topNeedle.In(ox);
                        const bool D = bottomNeedle.In(ox);
                        const int alignment = T->Get_Alignment();
                        if (G && !D) {
                            A = QStringLiteral("rzednaGory");
                        } else if (D && !G) {
                            A = QStringLiteral("rzednaDolu");
                            // The lower height hangs under its line, so in edition 2021 the leader
                            // is later drawn along the top edge of the text.
                            bottomLabel = edition2021;
                        } else if (G && D) {
                            // With both heights the alignment tells which one is meant: a text
                            // centred on or standing above its point shows the upper, one hanging
                            // below it the lower. Alignments 0 to 5 leave A empty, and the
                            // object's label is used instead.
                            if (alignment >= 9 && alignment <= 14)
                                A = QStringLiteral("rzednaGory");
                            else if (alignment >= 6 && alignment <= 8)
                                A = QStringLiteral("rzednaDolu");
                        }
                    }
                }
                if (!A.isEmpty()) {
                    value = KvGetValue(ox, A);
                    if (A.startsWith(QLatin1String("rzedna"))) {
                        // Objects with these codes show their height with one decimal, the others
                        // by the two-decimal rule of FormatHeightValue.
                        static const QStringList oneDecimalCodes = {QStringLiteral("OTRN"), QStringLiteral("SUPS_E"),
                                                                    QStringLiteral("SUPS_T")};
                        FormatHeightValue(value, oneDecimalCodes.contains(KvGetValue(ox, QStringLiteral("KOD")),
                                                                          Qt::CaseInsensitive));
                    }
                    T->Set_TextString(value);
                } else {
                    QString label;
                    if (edition2021) {
                        // Only the objects that name this building can be a block of it: the
                        // label asks them instead of the whole collection.
                        if (!fBlockCandidates)
                            IndexBuildingBlocks();
                        // The list is shared by all labels, so the blocks of the previous building
                        // must go first.
                        fBlockCandidates->Clear();
                        for (const auto &block : fBuildingBlocks.value(O->Get_Handle()))
                            fBlockCandidates->AddObj(block, false);
                        GetObjectLabelEx(ox, rule->XML_ElementName, fBlockCandidates, label, O);
                    }
                    else
                        GetObjectLabel(ox, rule->XML_ElementName, label);
                    T->Set_TextString(label);
                }
            }
        }

        QString v;
        T->Set_LayerName(RulesSharedText(RuleLabelKey(E, QStringLiteral("LA_"), A, v) ? v
                                                                         : O->Get_LayerName() + QStringLiteral("_O")));
        T->Set_Color(RuleLabelKey(E, QStringLiteral("CO_"), A, v) ? qint16(mapazas::StrToIntDef(v, 0)) : O->Get_Color());
        T->Set_Lineweight(RuleLabelKey(E, QStringLiteral("LW_"), A, v) ? UstnWeightToLineWeight(mapazas::StrToIntDef(v, 0))
                                                                        : 0);
        if (RuleLabelKey(E, QStringLiteral("TM_"), A, v) && mapazas::StrToIntDef(v, 0) > 0)
            T->Set_Mask(true);
        double height = 0;
        // The options win over the rule even when their value is unusable: a "wys" of 0 leads to
        // the default height, not to the rule's. The width factor below works the same way.
        if (KvTryGetValue(options, QStringLiteral("wys"), v) || RuleLabelKey(E, QStringLiteral("TH_"), A, v))
            height = KartoNumber(v);
        T->Set_Height(height > 0 ? height : DefaultTextHeight);
        double width = 0;
        if (KvTryGetValue(options, QStringLiteral("prop"), v) || RuleLabelKey(E, QStringLiteral("TS_"), A, v))
            width = KartoNumber(v);
        T->Set_ScaleFactor(width > 0 ? width : DefaultTextScaleFactor);
    }

    // Common end.
    if (T->Get_TextString().isEmpty()) {
        if (edition2021) {
            // Nothing is attached or counted as a label text; CreateKartoLabel sees the null and
            // gives up a second text too.
            T.reset();
            return;
        }
        // Older editions keep a visible mark for a label without text. The pairing of heights
        // further down recognises it by this dash.
        T->Set_TextString(QStringLiteral("-"));
    }
    const std::shared_ptr<ICadModelPolylineEntity> leader = T->Get_Leader();
    if (leader) {
        leader->Set_LayerName(edition2021 ? T->Get_LayerName() : O->Get_LayerName());
        leader->Set_Color(edition2021 ? T->Get_Color() : O->Get_Color());
        leader->Set_Lineweight(T->Get_Lineweight());
        leader->Set_Linetype(QStringLiteral("0"));
        const TCadPoint3D ins = T->Get_InsertionPoint();
        double blx = ins.X, bly = ins.Y, tlx = ins.X, tly = ins.Y, trx = ins.X, try_ = ins.Y, brx = ins.X,
               bry = ins.Y;
        // The text, height and width factor must be final by now, because the leader is fitted to
        // the corners of the text box.
        GetTextBoxCorners(*T, blx, bly, tlx, tly, trx, try_, brx, bry);
        const TCadPoint3D BL{blx, bly, 0}, TL{tlx, tly, 0}, TR{trx, try_, 0}, BR{brx, bry, 0};
        const int n = leader->Get_VertexCount();
        const int alignment = T->Get_Alignment();
        const double h = T->Get_Height();
        if (n < 2 && !edition2021 && n == 1) {
            // For GmlType 4 a single vertex becomes a line under the text, from its right edge to
            // its left and raised by 0.12 of the height. For other types of these editions the
            // leader stays a single vertex.
            if (aGmlType == 4) {
                TCadPoint3D v0 = leader->Get_Vertex(0);
                v0.X = BR.X;
                v0.Y += 0.12 * h;
                leader->Set_Vertex(0, v0);
                leader->AppendVertex(TCadPoint3D{BL.X, v0.Y, 0});
            }
        } else if (n < 2) {
            bool left = true;
            if (n > 0) {
                // The leader reaches the text at the edge its alignment names and then runs along
                // it to the other edge. For centred texts, and always for GmlType 4, the nearer
                // edge is taken. Without any vertex the line simply runs from left to right.
                if (aGmlType != 4 && (alignment == 2 || alignment == 8 || alignment == 11 || alignment == 14))
                    left = false;
                else if (aGmlType != 4 && (alignment == 0 || alignment == 6 || alignment == 9 || alignment == 12))
                    left = true;
                else
                    left = KartoDistance(leader->Get_Vertex(0), BL) < KartoDistance(leader->Get_Vertex(0), BR);
            }
            const TCadPoint3D &a = bottomLabel ? TL : BL;
            const TCadPoint3D &b = bottomLabel ? TR : BR;
            leader->AppendVertex(left ? a : b);
            leader->AppendVertex(left ? b : a);
        } else if (n == 2 && (aGmlType == 2 || aGmlType == 3)) {
            const TCadPoint3D v0 = leader->Get_Vertex(0);
            const TCadPoint3D v1 = leader->Get_Vertex(1);
            if (v1.Y != v0.Y) {
                const TCadPoint3D &far = KartoDistance(v1, BL) < KartoDistance(v1, BR) ? BR : BL;
                // The sloping leader gets a part along the bottom of the text, to the corner
                // farther from its end. With v0 (0, 0), v1 (20, 5) and corners at X 10 and 20, the
                // new vertex is (10, 5).
                const TCadPoint3D v2{far.X, far.Y, v1.Z};
                leader->AppendVertex(v2);
                // If the new vertex is nearer the start than v1, the two trade places, so the line
                // does not run to the far corner and double back.
                if (KartoDistance(v2, v0) < KartoDistance(v1, v0)) {
                    leader->Set_Vertex(1, v2);
                    leader->Set_Vertex(2, v1);
                }
            }
        } else if (n == 3 && aGmlType == 2 && T->Get_Rotation() == 0 && T->Get_TextString().size() >= 2) {
            TCadPoint3D v2 = leader->Get_Vertex(2);
            // The last part keeps its direction and is cut or stretched to end at the edge of the
            // text.
            v2.X = v2.X < leader->Get_Vertex(1).X ? BL.X : BR.X;
            leader->Set_Vertex(2, v2);
        }
        const int last = leader->Get_VertexCount() - 1;
        if (last > 0) {
            // The ends are exchanged, which reverses a leader of two or three vertices: the part
            // along the text now comes first. CreateKartoLabel counts on this when it moves
            // vertices 0 and 1.
            const TCadPoint3D firstVertex = leader->Get_Vertex(0);
            leader->Set_Vertex(0, leader->Get_Vertex(last));
            leader->Set_Vertex(last, firstVertex);
        }
        // A centred text sitting on the knee of its leader would be crossed by the line. After the
        // exchange vertex 2 is the far end: with the knee at X 10 and the end at 20 the text gets
        // 14, bottom right, and so extends away from it.
        if (options.isEmpty() && T->Get_Alignment() == 10 && leader->Get_VertexCount() == 3
            && KartoDistance(leader->Get_Vertex(1), T->Get_InsertionPoint()) <= 0.0001)
            T->Set_Alignment(leader->Get_Vertex(1).X < leader->Get_Vertex(2).X ? 14 : 12);
    }

    // Attaching.
    ++Report.LabelTexts;
    // A label that shows a known attribute of a symbol becomes part of that symbol, and is not
    // added to the collection as well. AT holds the short name and AL the full one.
    if (!A.isEmpty() && O->Get_EntityType() == cmeSymbol && !fLabelsOfMissingObject) {
        CmSymbolEntity *modelSymbol = mapazas::ModelSymbol(*O);
        const auto symbol = modelSymbol ? nullptr : std::dynamic_pointer_cast<ICadModelSymbolEntity>(O);
        if (A == attributeName) {
            T->Set_XDataString(QStringLiteral("AT=") + tag + QStringLiteral(";AL=") + attributeName);
        } else {
            QString alias;
            DictShortValue(QStringLiteral("MAIN"), A, alias);
            T->Set_XDataString(QStringLiteral("AT=") + alias + QStringLiteral(";AL=") + A);
        }
        const auto attributes = modelSymbol ? modelSymbol->GetAttributes() : symbol->GetAttributes();
        attributes->AddObj(T, true);
        if (aGmlType == 2 && A == QLatin1String("rzednaDolu")) {
            const int entityCount = aEntities->Get_Count();
            // When the lower height is the symbol's first attribute and the newest entity is a
            // dash label, the dash is taken for the missing upper height. It leaves the collection
            // and goes in front, so the pair stays together in order.
            if (attributes->Get_Count() == 1 && entityCount > 0) {
                const auto placeholder = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntities->Item(entityCount - 1));
                if (placeholder && placeholder->Get_TextString() == QLatin1String("-")) {
                    aEntities->DeleteItem(entityCount - 1);
                    attributes->Insert(0, placeholder);
                    placeholder->Set_Owner(attributes);
                }
            } else if (attributes->Get_Count() == 2) {
                const auto firstText = std::dynamic_pointer_cast<ICadModelTextEntity>(attributes->Item(0));
                const auto firstLeader = firstText ? firstText->Get_Leader() : nullptr;
                // Two heights that share one leader: the first stands on the knee, the second
                // hangs below and has no line of its own.
                if (firstLeader && !T->Get_Leader() && firstText->Get_Rotation() == 0 && T->Get_Rotation() == 0
                    && (T->Get_Alignment() == 6 || T->Get_Alignment() == 8) && firstLeader->Get_VertexCount() > 1) {
                    const TCadPoint3D knee = firstLeader->Get_Vertex(1);
                    const TCadPoint3D at = firstText->Get_InsertionPoint();
                    const TCadPoint3D t = T->Get_InsertionPoint();
                    // A gap of more than half the text height is closed: with the knee at Y 100, a
                    // height of 2 and the lower text at 98, the text moves up to 99.7. Smaller
                    // gaps stay.
                    if (std::abs(knee.X - at.X) <= 0.001 && std::abs(knee.Y - at.Y) <= 0.001
                        && knee.Y - t.Y > 0.5 * T->Get_Height())
                        T->Set_InsertionPoint(TCadPoint3D{t.X, knee.Y - 0.15 * T->Get_Height(), t.Z});
                }
            }
        }
        return;
    }
    if (fLabelsOfMissingObject) {
        // Kept where it stands, with the reference it could not resolve.
        ++Report.LabelsWithoutObject;
        T->Set_XDataString(ox);
    } else {
        // A separate text keeps its tie to the object through the object's handle.
        T->Set_XDataString(QStringLiteral("LINK=") + O->Get_Handle());
    }
    aEntities->AddObj(T, true);
}
