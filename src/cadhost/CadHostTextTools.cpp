// The members the drawing-side text tools use, played on the host's drawing: on the AutoCAD face
// every entity's "Visible", a multiline text's "BackgroundFill" (a single-line text refuses it,
// as AutoCAD's does), block references' attributes (HasAttributes, GetAttributes and the
// attribute objects); on the MicroStation face a text element's text style background; and the
// EXBLK program that turns block attributes into texts.
#include "CadHostObjects_p.h"
#include "CadHostTextTools_p.h"
#include "CadHostUstnElements_p.h"

#include "CadHostTrace.h"
#include "CadModelDxfWriter.h"
#include "CadModelIntf.h"
#include "KeyValueString.h"

#include <QSet>

#include <cmath>
#include <map>

namespace {

// What the drawing model does not keep, per host: which texts were made as multiline texts,
// attributes' obliquing and the MicroStation text styles' colours of single elements.
struct TTextToolsState {
    // Handles are put in and looked up in upper case, so "2a" and "2A" name the same text.
    QSet<QString> MTexts; // upper-case handles
    // Keyed by the attribute's address. An attribute with no entry here reads back an oblique
    // angle of 0.0.
    std::map<const ICadModelEntity *, double> Oblique;
    QHash<QString, QHash<QString, QVariant>> UstnStyles; // by element key: attribute -> value
};

// The host's cell is held weakly, so this table does not keep it alive, and expired() tells when
// the entry can go.
struct TTextToolsEntry {
    std::weak_ptr<TDocumentCadHost *> Cell;
    std::shared_ptr<TTextToolsState> State;
};

// Finds or creates the state of one host. The result is a shared pointer so that the property
// closures built on it can hold the state themselves, even after its table entry is erased.
std::shared_ptr<TTextToolsState> TextToolsState(TDocumentCadHost &aHost)
{
    static std::map<TDocumentCadHost **, TTextToolsEntry> states;
    // Entries of gone hosts are swept before the lookup. The map key is a bare address, and a new
    // host's cell could get the address of an old one and would then inherit its texts and styles.
    for (auto it = states.begin(); it != states.end();)
        it = it->second.Cell.expired() ? states.erase(it) : std::next(it);
    const std::shared_ptr<TDocumentCadHost *> cell = aHost.SelfCell();
    // operator[] creates an empty entry for a new host; the null State is what marks it as new and
    // triggers the set-up below.
    TTextToolsEntry &entry = states[cell.get()];
    if (!entry.State) {
        entry.Cell = cell;
        entry.State = std::make_shared<TTextToolsState>();
    }
    return entry.State;
}

// Reads a number for a setter or raises EOleError with the member's name in front. QVariant also
// converts numeric strings, so "2.5" passes as 2.5, while text such as "abc", NaN and infinities
// are refused before they can reach the drawing.
double TextToolsNumber(const QVariant &aValue, const char *aMember)
{
    bool ok = false;
    const double value = aValue.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw EOleError(QStringLiteral("%1: not a number").arg(QLatin1String(aMember)));
    return value;
}

// An attribute is a text entity whose tag lives under the key AT of its extended data string.
QString AttributeTag(ICadModelEntity &aAttribute)
{
    return KvGetValue(aAttribute.Get_XDataString(), QStringLiteral("AT"));
}

// A missing or unreadable flags value counts as 0, which makes the attribute visible, as bit 1 is
// the one tested for invisibility.
int AttributeFlags(ICadModelEntity &aAttribute)
{
    bool ok = false;
    const int flags = KvGetValue(aAttribute.Get_XDataString(), DxfAttribFlagsKey()).toInt(&ok);
    return ok ? flags : 0;
}

// Writes the flags back in the form AttributeFlags reads. Zero is stored by removing the key,
// which reads as 0 again and leaves no empty setting behind in the data.
void SetAttributeFlags(ICadModelEntity &aAttribute, int aFlags)
{
    QString data = aAttribute.Get_XDataString();
    if (aFlags == 0)
        KvDeleteKey(data, DxfAttribFlagsKey());
    else
        KvSetValue(data, DxfAttribFlagsKey(), QString::number(aFlags));
    // The string above is a local copy; without this call the change would be lost.
    aAttribute.Set_XDataString(data);
}

// The attribute as the block reference holds it at each call: raises when the reference was
// erased or the attribute deleted.
std::shared_ptr<ICadModelTextEntity> LiveAttribute(TDocumentCadHost &aHost, const QString &aBlock,
                                                   const std::weak_ptr<ICadModelTextEntity> &aAttribute)
{
    // The block is looked up by handle at each call, not kept as a pointer. The cast also yields
    // null when the handle finds nothing or something other than a block reference, and both cases
    // end in the error below.
    const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aHost.EntityByHandle(aBlock));
    const std::shared_ptr<ICadModelTextEntity> attribute = aAttribute.lock();
    if (symbol && attribute && symbol->HasAttributes()) {
        // A successful lock is not proof enough: a deleted attribute can still be held by someone
        // else, so it must also still be in the block's list.
        if (symbol->GetAttributes()->IndexOf(attribute) >= 0)
            return attribute;
    }
    throw EOleError(QStringLiteral("Object was erased (attribute of %1)").arg(aBlock));
}

// Builds the automation object of one attribute. It holds no attribute data: each member resolves
// the attribute anew through LiveAttribute and so shows current values, or raises once the block
// or attribute is gone. The few values the drawing does not keep come from the host's
// TTextToolsState.
std::shared_ptr<TCadHostObject> AttributeObject(TDocumentCadHost &aHost, const QString &aBlock,
                                                const std::shared_ptr<ICadModelTextEntity> &aAttribute)
{
    TDocumentCadHost *host = &aHost;
    const std::shared_ptr<TTextToolsState> state = TextToolsState(aHost);
    // The object holds the attribute weakly, so a script that keeps the object does not keep a
    // deleted attribute in existence.
    const std::weak_ptr<ICadModelTextEntity> weak = aAttribute;
    auto live = [host, aBlock, weak] { return LiveAttribute(*host, aBlock, weak); };
    // The shared member helpers take a source of plain entities, so the text lookup is wrapped to
    // return the base type.
    auto liveEntity = [live]() -> std::shared_ptr<ICadModelEntity> { return live(); };
    // The name is composed from the tag at this moment, for example Attribute[2A.TITLE] for the
    // tag TITLE in block 2A; a later TagString change does not rebuild it.
    auto object = std::make_shared<TCadHostObject>(
        aHost.SelfCell(), QStringLiteral("Attribute[%1.%2]").arg(aBlock, AttributeTag(*aAttribute)));
    AddCadHostDrawTextsEntityMembers(*object, liveEntity);
    AddCadHostAcadGeometryMembers(*object, QStringLiteral("AcDbText"), liveEntity);
    object->Property(QStringLiteral("Handle"), [live] { return QVariant(live()->Get_Handle()); })
        .Property(QStringLiteral("ObjectName"),
                  [live] {
                      // Called for its exception alone: the class name is constant, but reading it
                      // from an erased attribute must still fail.
                      live();
                      return QVariant(QStringLiteral("AcDbAttribute"));
                  })
        .Property(
            QStringLiteral("TagString"), [live] { return QVariant(AttributeTag(*live())); },
            [live](const QVariant &aValue) {
                const QString tag = aValue.toString();
                // An empty tag or one with a blank is refused before the attribute is touched.
                if (tag.isEmpty() || tag.contains(QLatin1Char(' ')))
                    throw EOleError(QStringLiteral("TagString: \"%1\" is no tag").arg(tag));
                const auto attribute = live();
                QString data = attribute->Get_XDataString();
                KvSetValue(data, QStringLiteral("AT"), tag);
                attribute->Set_XDataString(data);
            })
        .Property(
            QStringLiteral("TextString"), [live] { return QVariant(live()->Get_TextString()); },
            [live](const QVariant &aValue) { live()->Set_TextString(aValue.toString()); })
        .Property(
            QStringLiteral("Height"), [live] { return QVariant(live()->Get_Height()); },
            [live](const QVariant &aValue) {
                // The value is checked before the attribute is resolved, so a bad height raises
                // the number error even on an erased attribute, and nothing is changed.
                const double height = TextToolsNumber(aValue, "Height");
                if (!(height > 0))
                    throw EOleError(QStringLiteral("Height: must be above 0"));
                live()->Set_Height(height);
            })
        .Property(
            QStringLiteral("ScaleFactor"), [live] { return QVariant(live()->Get_ScaleFactor()); },
            [live](const QVariant &aValue) { live()->Set_ScaleFactor(TextToolsNumber(aValue, "ScaleFactor")); })
        .Property(
            QStringLiteral("StyleName"),
            [live, host] {
                // The lookup is made for its exception; the answer itself is the name of the
                // drawing's active text style, with "Standard" when no style is active.
                live();
                const auto active = host->Drawing()->Get_ActiveTextStyle();
                return QVariant(active ? active->Get_Name() : QStringLiteral("Standard"));
            },
            [live](const QVariant &) { live(); })
        .Property(
            QStringLiteral("ObliqueAngle"),
            [live, state] {
                // Looks up without inserting, so reading the angle leaves no entry behind.
                const auto found = state->Oblique.find(live().get());
                return QVariant(found == state->Oblique.end() ? 0.0 : found->second);
            },
            [live, state](const QVariant &aValue) { state->Oblique[live().get()] = TextToolsNumber(aValue, "ObliqueAngle"); })
        .Property(
            QStringLiteral("Layer"), [live] { return QVariant(live()->Get_LayerName()); },
            [live](const QVariant &aValue) { live()->Set_LayerName(aValue.toString()); })
        .Property(
            QStringLiteral("color"), [live] { return QVariant(int(live()->Get_Color())); },
            [live](const QVariant &aValue) {
                bool ok = false;
                const int index = aValue.toInt(&ok);
                // Both ends are allowed, 0 and 256, and this range also makes the narrowing to
                // qint16 below lossless.
                if (!ok || index < 0 || index > 256)
                    throw EOleError(QStringLiteral("color: %1 is no colour index").arg(aValue.toString()));
                live()->Set_Color(qint16(index));
            })
        .Property(
            QStringLiteral("Invisible"), [live] { return QVariant((AttributeFlags(*live()) & 1) != 0); },
            [live](const QVariant &aValue) {
                // Only bit 1 changes and the other flags survive: 4 becomes 5 when hidden and 4
                // again when shown. Flags of 1 become 0 when shown, which removes the key
                // altogether.
                const auto attribute = live();
                const int flags = AttributeFlags(*attribute);
                SetAttributeFlags(*attribute, aValue.toBool() ? flags | 1 : flags & ~1);
            })
        .Method(QStringLiteral("Move"),
                [live](QVariantList &aArgs) {
                    if (aArgs.size() < 2)
                        throw EOleError(QStringLiteral("Move: two points expected"));
                    // Accepts a list of two or three numbers. A missing Z becomes 0, so (10, 20)
                    // is read as (10, 20, 0). A bad coordinate raises before the attribute is
                    // moved.
                    const auto point = [](const QVariant &aValue) {
                        const QVariantList xyz = aValue.toList();
                        if (xyz.size() < 2 || xyz.size() > 3)
                            throw EOleError(QStringLiteral("Move: not a point"));
                        return TCadPoint3D{TextToolsNumber(xyz.at(0), "Move"), TextToolsNumber(xyz.at(1), "Move"),
                                           xyz.size() > 2 ? TextToolsNumber(xyz.at(2), "Move") : 0.0};
                    };
                    live()->Move(point(aArgs.at(0)), point(aArgs.at(1)));
                    return QVariant();
                })
        .Method(QStringLiteral("Update"),
                [live](QVariantList &) {
                    live();
                    return QVariant();
                })
        .Method(QStringLiteral("Delete"), [live, host, aBlock](QVariantList &) {
            // This must come first: it raises unless the handle still leads to a block reference
            // that lists the attribute, which is why the symbol below is used without a null
            // check. The shared pointer also keeps the attribute readable for the trace after its
            // deletion.
            const auto attribute = live();
            const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(host->EntityByHandle(aBlock));
            symbol->GetAttributes()->DeleteObj(attribute);
            host->TraceEvent(QStringLiteral("attribute deleted %1 %2").arg(aBlock, CadHostQuote(AttributeTag(*attribute))));
            return QVariant();
        });
    return object;
}

// The attributes of a block reference, in its order.
std::vector<std::shared_ptr<ICadModelTextEntity>> BlockAttributes(ICadModelSymbolEntity &aSymbol)
{
    // The result is a snapshot that shares ownership of the attributes. Callers rely on this:
    // RunExblk deletes attributes from the block while it walks this list.
    std::vector<std::shared_ptr<ICadModelTextEntity>> result;
    if (!aSymbol.HasAttributes())
        return result;
    const std::shared_ptr<ICadModelTextEntities> attributes = aSymbol.GetAttributes();
    // List members that are not text entities are passed over, so the result can be shorter than
    // the block's own count.
    for (int i = 0; i < attributes->Get_Count(); ++i)
        if (auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(attributes->ItemObj(i)))
            result.push_back(text);
    return result;
}

// A product whose GetAttributes gives a collection object, not an array.
bool AttributesAsCollection(const TDocumentCadHost &aHost)
{
    // Both conditions must hold; the product name is compared without regard to case. Hosts that
    // fail either get the plain array.
    return aHost.Platform() == 21 && aHost.Product().Name.compare(QLatin1String("progeCAD"), Qt::CaseInsensitive) == 0;
}

bool IsMultilineText(ICadModelTextEntity &aText)
{
    // Looks for the two characters backslash and P, or for a real line feed or carriage return.
    // "A\PB" is multiline by this test, while "A B" is not.
    const QString string = aText.Get_TextString();
    return string.contains(QLatin1String("\\P")) || string.contains(QLatin1Char('\n')) || string.contains(QLatin1Char('\r'));
}

} // namespace

// To be called for a text made as a multiline text. One that holds a single line has nothing in
// its string to tell it apart, so without this note it would refuse BackgroundFill until its mask
// is on.
void CadHostTextToolsNoteMText(TDocumentCadHost &aHost, const QString &aHandle)
{
    TextToolsState(aHost)->MTexts.insert(aHandle.toUpper());
}

// Adds Visible to any entity object, BackgroundFill to texts and the attribute members to block
// references, chosen by the class name. aLive is copied into the closures and called at each
// access, so the members work on the entity as it is then.
void AddCadHostTextToolsEntityMembers(TDocumentCadHost &aHost, TCadHostObject &aObject, const QString &aClassName,
                                      std::function<std::shared_ptr<ICadModelEntity>()> aLive)
{
    TDocumentCadHost *host = &aHost;
    aObject.Property(
        QStringLiteral("Visible"), [aLive] { return QVariant(aLive()->Get_Visible()); },
        [aLive](const QVariant &aValue) { aLive()->Set_Visible(aValue.toBool()); });

    // Multiline texts come through this same class name, so whether the background is allowed is
    // decided per text at each access, not by the class.
    if (aClassName == QLatin1String("AcDbText")) {
        // A single-line text has no background; one made as a multiline text has.
        const std::shared_ptr<TTextToolsState> state = TextToolsState(aHost);
        auto text = [aLive] {
            auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(aLive());
            if (!t)
                throw EOleError(QStringLiteral("The entity is no text"));
            return t;
        };
        // One sign is enough: the note made at creation, a line break in the string, or a mask
        // that is already on. The last lets a masked text be read and switched off. It is
        // evaluated at each call, so editing the string can change the answer.
        auto multiline = [state, text] {
            const auto t = text();
            return state->MTexts.contains(t->Get_Handle().toUpper()) || IsMultilineText(*t) || t->Get_Mask();
        };
        aObject.Property(
            QStringLiteral("BackgroundFill"),
            [text, multiline] {
                if (!multiline())
                    throw EOleError(QStringLiteral("BackgroundFill: the text is no multiline text"));
                return QVariant(text()->Get_Mask());
            },
            [text, multiline](const QVariant &aValue) {
                if (!multiline())
                    throw EOleError(QStringLiteral("BackgroundFill: the text is no multiline text"));
                text()->Set_Mask(aValue.toBool());
            });
    }

    if (aClassName != QLatin1String("AcDbBlockReference"))
        return;
    // The class name was given when the object was built, but the entity is fetched later, so its
    // real type is checked again before it is used as a block reference.
    auto symbol = [aLive] {
        auto s = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aLive());
        if (!s)
            throw EOleError(QStringLiteral("The entity is no block reference"));
        return s;
    };
    aObject.Property(QStringLiteral("HasAttributes"), [symbol] { return QVariant(symbol()->HasAttributes()); })
        .Method(QStringLiteral("GetAttributes"), [host, symbol](QVariantList &) {
            // New attribute objects are made at each call, in the block's order. They carry the
            // block's handle, with which they find their block again later.
            const auto s = symbol();
            const QString block = s->Get_Handle();
            std::vector<std::shared_ptr<TCadHostObject>> objects;
            for (const auto &attribute : BlockAttributes(*s))
                objects.push_back(AttributeObject(*host, block, attribute));
            // Most of the work is shared; the two kinds of host differ just in how the same
            // objects are wrapped, as a list or as an object with Count and Item.
            if (!AttributesAsCollection(*host)) {
                QVariantList list;
                for (const auto &object : objects)
                    list << OleVariant(object);
                return QVariant(list);
            }
            // The collection copies the list of objects. Its Count stays the same when an
            // attribute is deleted afterwards; the object of the deleted attribute then raises
            // when used.
            auto collection = std::make_shared<TCadHostObject>(host->SelfCell(), QStringLiteral("Attributes[%1]").arg(block));
            collection->Property(QStringLiteral("Count"), [objects] { return QVariant(int(objects.size())); })
                .Method(QStringLiteral("Item"), [host, objects](QVariantList &aArgs) {
                    bool ok = false;
                    // The caller's index is shifted by the host's base: with base 1, Item(1) takes
                    // objects[0] and Item(0) gives -1, which is refused. A missing argument is an
                    // invalid variant, fails the conversion and ends in the same error.
                    const int index = aArgs.value(0).toInt(&ok) - host->ItemBase();
                    if (!ok || index < 0 || index >= int(objects.size()))
                        throw EOleError(QStringLiteral("Item: index %1 out of range").arg(aArgs.value(0).toString()));
                    return OleVariant(objects.at(size_t(index)));
                });
            return OleVariant(collection);
        });
}

// Adds the text members to a MicroStation element object. The closures keep neither host nor
// element: the host arrives as an argument, and the element key and cell are asked from
// TUstnObject while the call runs.
void CadHostTextToolsElementMembers(TUstnObject &aElement)
{
    // Shared lookup of the members below: the key is resolved at each use, and an element that is
    // not a text raises.
    const auto text = [](TDocumentCadHost &aHost, const QString &aKey) {
        auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(CadHostUstnEntity(aHost, aKey));
        if (!t)
            throw EOleError(QStringLiteral("The element is no text element"));
        return t;
    };
    aElement.Method(QStringLiteral("AsTextElement"), [text](TDocumentCadHost &aHost, QVariantList &) {
        const QString &key = TUstnObject::CallingHandle();
        // The result is dropped on purpose; the call makes AsTextElement fail on an element that
        // is no text.
        text(aHost, key);
        return OleVariant(CadHostUstnElementObject(TUstnObject::CallingCell(), key));
    });
    // The element's own text style: its background switch is the text's mask; the colours, weight
    // and margins are kept beside the drawing. The style outlives the call: it keeps the key.
    aElement.Property(
        QStringLiteral("TextStyle"),
        [text](TDocumentCadHost &aHost) {
            const QString key = TUstnObject::CallingHandle();
            // Fails here, before a style object is made, when the element is no text.
            text(aHost, key);
            const std::shared_ptr<TTextToolsState> state = TextToolsState(aHost);
            auto style = std::make_shared<TUstnObject>(TUstnObject::CallingCell(), QStringLiteral("TextStyle[%1]").arg(key));
            // The switch has no copy in the style: it reads and writes the text's mask directly,
            // so two style objects of one element agree.
            style->Property(
                QStringLiteral("HasBackground"),
                [text, key](TDocumentCadHost &aCaller) { return QVariant(text(aCaller, key)->Get_Mask()); },
                [text, key](TDocumentCadHost &aCaller, const QVariant &aValue) { text(aCaller, key)->Set_Mask(aValue.toBool()); });
            // These five have no place in the drawing model and go into UstnStyles under the
            // element's key. All style objects of the same element therefore share them.
            for (const char *name : {"BackgroundFillColor", "BackgroundBorderColor", "BackgroundBorderLineWeight",
                                     "BackgroundBorderPaddingX", "BackgroundBorderPaddingY"}) {
                const QString attribute = QLatin1String(name);
                // The two paddings are real numbers; the colours and the line weight are whole
                // numbers. This decides the default, the range check and the stored type.
                const bool padding = attribute.startsWith(QLatin1String("BackgroundBorderPadding"));
                style->Property(
                    attribute,
                    [state, key, attribute, padding, text](TDocumentCadHost &aCaller) {
                        text(aCaller, key);
                        // value() returns a default without inserting: 0.0 for a padding and
                        // integer 0 for the rest, so a script gets the same type before and after
                        // the first write.
                        return state->UstnStyles.value(key).value(attribute, padding ? QVariant(0.0) : QVariant(0));
                    },
                    [state, key, attribute, padding, text, name](TDocumentCadHost &aCaller, const QVariant &aValue) {
                        text(aCaller, key);
                        const double value = TextToolsNumber(aValue, name);
                        // Negative values are refused for all five. A padding of 3.5 passes, but a
                        // colour or weight of 3.5 does not; for these 255 is the last value taken.
                        if (value < 0 || (!padding && (value > 255 || value != std::floor(value))))
                            throw EOleError(QStringLiteral("%1: %2 out of range").arg(attribute, aValue.toString()));
                        state->UstnStyles[key].insert(attribute, padding ? QVariant(value) : QVariant(int(value)));
                    });
            }
            return OleVariant(style);
        },
        // A style given back: its background switch becomes the text's mask.
        [text](TDocumentCadHost &aHost, const QVariant &aValue) {
            // The target is checked before the given value, and HasBackground is read through
            // automation. An object without that member cannot serve as a style.
            const auto t = text(aHost, TUstnObject::CallingHandle());
            if (!VarIsOleObject(aValue))
                throw EOleError(QStringLiteral("TextStyle: not a text style"));
            t->Set_Mask(OleGet(aValue, QStringLiteral("HasBackground")).toBool());
        });
}

// ---------------------------------------------------------------------------------------------
// EXBLK: block attributes into texts. The program is recognised by the functions it defines and
// the calls they make; its texts (keywords, prompts, the counts line) are taken from it, and the
// command is played on the drawing: the questions take the host's input, the attributes become
// TEXT entities and the counts go to the prompt line as the program prints them.

namespace {

// What was read from the loaded program. Two defuns fill it: EXBLK gives the first question, the
// selection prompt, the counts line and the saved variables, and EXBLK:WANTED gives YesNo,
// InvisiblePrompt and YesKeyword. RunExblk needs both parts.
struct TExblkProgram {
    QStringList Choice;        // the keywords of the first question (initget)
    QString ChoicePrompt;
    QString AllKeyword;        // the answer that takes all block references
    QString DefaultKeyword;    // what Enter counts as
    QString SelectPrompt;
    QStringList YesNo;         // the keywords of the invisible-attribute question
    QString InvisiblePrompt;
    QString YesKeyword;
    std::vector<TLispValue> CountsLine; // the pieces of the counts line's strcat
    QStringList SavedVariables;
    // Set by the EXBLK defun alone; a program with just the helper loaded is not ready to run.
    bool Defined = false;
};

// Keeps one program per host, in the same way as TextToolsState: keyed by the cell's address, with
// gone hosts swept first so that a new host cannot find an old one's program.
std::shared_ptr<TExblkProgram> ExblkProgram(TDocumentCadHost &aHost)
{
    static std::map<TDocumentCadHost **, std::pair<std::weak_ptr<TDocumentCadHost *>, std::shared_ptr<TExblkProgram>>> programs;
    for (auto it = programs.begin(); it != programs.end();)
        it = it->second.first.expired() ? programs.erase(it) : std::next(it);
    const std::shared_ptr<TDocumentCadHost *> cell = aHost.SelfCell();
    auto &entry = programs[cell.get()];
    if (!entry.second)
        entry = {cell, std::make_shared<TExblkProgram>()};
    return entry.second;
}

// Every form of aForm (at any depth, aForm itself first) for which aTest holds.
void FindForms(const TLispValue &aForm, const std::function<bool(const TLispValue &)> &aTest, std::vector<const TLispValue *> &aFound)
{
    // The form is tested before its items, so results come in reading order, outer before inner.
    // They point into aForm and are valid while it lives unchanged.
    if (aTest(aForm))
        aFound.push_back(&aForm);
    for (const TLispValue &item : aForm.Items)
        FindForms(item, aTest, aFound);
}

// Finds calls at any depth by their head. The comparison is exact, and callers here pass the names
// in upper case.
std::vector<const TLispValue *> CallsOf(const TLispValue &aForm, const char *aHead)
{
    std::vector<const TLispValue *> found;
    FindForms(aForm, [aHead](const TLispValue &aValue) { return aValue.Head() == QLatin1String(aHead); }, found);
    return found;
}

// The string arguments of (HEAD "text") calls, in order.
QStringList StringArguments(const TLispValue &aForm, const char *aHead)
{
    QStringList texts;
    // Item 0 is the head, so item 1 is the first argument. A call whose first argument is computed
    // is skipped, which means the counts tested by the recognisers are counts of literal strings.
    for (const TLispValue *call : CallsOf(aForm, aHead))
        if (call->Items.size() >= 2 && call->Items.at(1).IsString())
            texts << call->Items.at(1).Text;
    return texts;
}

// The string a (= X "text") compares with, where X satisfies aLeft.
QString ComparedString(const TLispValue &aForm, const std::function<bool(const TLispValue &)> &aLeft)
{
    // Three items are the head and two operands. The text must be on the right: (= ANS "All")
    // matches, (= "All" ANS) does not. The first match wins, and an empty string means none was
    // found.
    for (const TLispValue *call : CallsOf(aForm, "="))
        if (call->Items.size() == 3 && aLeft(call->Items.at(1)) && call->Items.at(2).IsString())
            return call->Items.at(2).Text;
    return {};
}

QStringList Keywords(const QString &aInitget)
{
    // An initget string such as "All Select" gives two keywords; repeated blanks add no empty
    // ones.
    return aInitget.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Wider than CallsOf: the symbol counts wherever it stands, as an argument or inside a quoted list
// too, not just at the head of a call. A string with the same letters does not count.
bool MentionsSymbol(const TLispValue &aForm, const QString &aSymbol)
{
    if (aForm.Kind == TLispValue::TKind::Symbol)
        return aForm.Text == aSymbol;
    for (const TLispValue &item : aForm.Items)
        if (MentionsSymbol(item, aSymbol))
            return true;
    return false;
}

// A defun of the program's helpers: recognised by its name and a function it names.
TDocumentCadHost::TLispDefunRecogniser ExblkHelper(const char *aCall)
{
    // The pointer is captured, not the text, so aCall must outlive the recogniser; the string
    // literals passed in RegisterCadHostTextTools do. An empty function as the answer means that
    // the defun is not recognised.
    return [aCall](TDocumentCadHost &, const TLispValue &aDefun) -> TDocumentCadHost::TLispFunction {
        if (!MentionsSymbol(aDefun, QLatin1String(aCall)))
            return {};
        // In (defun NAME ...) item 1 is the name. It is copied because the returned function runs
        // later, without the form.
        const QString name = aDefun.Items.at(1).Text;
        return [name](TDocumentCadHost &aHost, const std::vector<TLispValue> &) {
            aHost.TraceEvent(QStringLiteral("LISP %1 is called only by EXBLK").arg(name));
            return false;
        };
    };
}

// Thrown by the questions to leave the command from any depth and caught in RunExblk, which then
// puts the variables back.
struct TExblkCancelled {
};

// A keyword question: the keyword given (its case as the program gives it), empty for Enter.
QString AskKeyword(TDocumentCadHost &aHost, const QString &aPrompt, const QStringList &aKeywords)
{
    // Each refused input uses up one round, as continue inside the switch goes on with this loop.
    // After 100 refusals the command counts as cancelled, so a run of unusable input cannot hold
    // it forever.
    for (int refused = 0; refused < 100; ++refused) {
        aHost.SetPromptMessage(aPrompt.trimmed());
        const TCadHostInput input = aHost.NextInput({TCadHostInputRequest::TUse::Point, aPrompt.trimmed(), {}});
        switch (input.Kind) {
        case TCadHostInput::TKind::Escape:
            throw TExblkCancelled();
        case TCadHostInput::TKind::Reset:
            return QString();
        case TCadHostInput::TKind::Point:
            aHost.TraceEvent(QStringLiteral("EXBLK: invalid input"));
            continue;
        case TCadHostInput::TKind::Command: {
            const QString typed = input.Text.trimmed();
            if (typed.isEmpty())
                return QString();
            // A keyword, or a part of it that only one keyword starts with.
            QStringList starting;
            for (const QString &keyword : aKeywords) {
                // A full match returns at once and so beats a longer keyword with the same start:
                // with "Only" and "On", typing "on" gives "On". Typing "o" leaves two candidates
                // and is refused.
                if (keyword.compare(typed, Qt::CaseInsensitive) == 0)
                    return keyword;
                if (keyword.startsWith(typed, Qt::CaseInsensitive))
                    starting << keyword;
            }
            if (starting.size() == 1)
                return starting.front();
            aHost.TraceEvent(QStringLiteral("EXBLK: invalid option keyword ") + CadHostQuote(typed));
            continue;
        }
        }
    }
    throw TExblkCancelled();
}

// The block references the user picks, until Enter or a right click.
QStringList PickBlockReferences(TDocumentCadHost &aHost, const QString &aPrompt)
{
    QStringList picked;
    aHost.SetPromptMessage(aPrompt.trimmed());
    // The bound ends the selection after 100000 inputs; unlike the bound in AskKeyword it keeps
    // what was picked and does not cancel.
    for (int inputs = 0; inputs < 100000; ++inputs) {
        const TCadHostInput input = aHost.NextInput({TCadHostInputRequest::TUse::Entity, aPrompt.trimmed(), {}});
        if (input.Kind == TCadHostInput::TKind::Escape)
            throw TExblkCancelled();
        if (input.Kind == TCadHostInput::TKind::Reset ||
            (input.Kind == TCadHostInput::TKind::Command && input.Text.trimmed().isEmpty()))
            break;
        // Typed text that is not empty is ignored, and the selection goes on.
        if (input.Kind != TCadHostInput::TKind::Point)
            continue;
        const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aHost.EntityByHandle(input.Handle));
        // A point on nothing or on another kind of entity adds nothing. A block picked twice is
        // kept once, so it is not counted twice in the printed line.
        if (symbol && !picked.contains(symbol->Get_Handle()))
            picked << symbol->Get_Handle();
    }
    return picked;
}

// Plays the command from the texts in aProgram. It answers false just when the program is
// incomplete; a cancelled run has still run and answers true.
bool RunExblk(TDocumentCadHost &aHost, const TExblkProgram &aProgram)
{
    // YesNo comes from EXBLK:WANTED, so it is empty until that helper has been recognised. The
    // check stands before any variable is changed.
    if (!aProgram.Defined || aProgram.Choice.isEmpty() || aProgram.YesNo.isEmpty()) {
        aHost.TraceEvent(QStringLiteral("LISP error: EXBLK is not complete"));
        return false;
    }
    aHost.TraceEvent(QStringLiteral("EXBLK"));
    aHost.SetVariable(QStringLiteral("CMDECHO"), 0);
    aHost.SetVariable(QStringLiteral("TILEMODE"), 1);
    aHost.TraceEvent(QStringLiteral("command UNDO _begin"));
    // Parallel to SavedVariables by index. The values must be read before the three settings
    // below, or the changed values would be what restore puts back.
    std::vector<QVariant> saved;
    for (const QString &name : aProgram.SavedVariables)
        saved.push_back(aHost.Variable(name));
    aHost.SetVariable(QStringLiteral("CELTYPE"), QStringLiteral("BYLAYER"));
    aHost.SetVariable(QStringLiteral("CELWEIGHT"), -1);
    aHost.SetVariable(QStringLiteral("PLINETYPE"), 0);
    // Both the normal end and the cancel path call this, so the UNDO group opened above is closed
    // in the trace either way.
    const auto restore = [&] {
        for (qsizetype i = 0; i < aProgram.SavedVariables.size(); ++i) {
            const QString &name = aProgram.SavedVariables.at(i);
            if (name == QLatin1String("CELTYPE"))
                aHost.TraceEvent(QStringLiteral("command -LINETYPE _S ") + CadHostQuote(saved.at(size_t(i)).toString()));
            // A variable that had no valid value when it was saved is left alone.
            if (saved.at(size_t(i)).isValid())
                aHost.SetVariable(name, saved.at(size_t(i)));
        }
        aHost.TraceEvent(QStringLiteral("command UCS _W"));
        aHost.TraceEvent(QStringLiteral("command UNDO _end"));
    };
    try {
        // Enter comes back as an empty string and is replaced by the program's default. Other
        // answers carry the program's own spelling, which is why the comparison with AllKeyword
        // below can be exact.
        QString answer = AskKeyword(aHost, aProgram.ChoicePrompt, aProgram.Choice);
        if (answer.isEmpty())
            answer = aProgram.DefaultKeyword;
        QStringList blocks;
        if (answer == aProgram.AllKeyword) {
            for (const QString &handle : aHost.EntityHandles())
                if (std::dynamic_pointer_cast<ICadModelSymbolEntity>(aHost.EntityByHandle(handle)))
                    blocks << handle;
        } else
            blocks = PickBlockReferences(aHost, aProgram.SelectPrompt);
        // With nothing selected no question is asked and no counts are printed; the run goes
        // straight to restoring.
        if (!blocks.isEmpty()) {
            const std::shared_ptr<ICadModelEntities> modelSpace = aHost.Drawing()->Get_ModelSpace();
            // Unset until the first hidden attribute turns up. The question is thus asked at most
            // once per run, and not at all when no attribute is hidden.
            std::optional<bool> invisible;
            int turned = 0;
            for (const QString &handle : std::as_const(blocks)) {
                const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aHost.EntityByHandle(handle));
                if (!symbol)
                    continue;
                for (const std::shared_ptr<ICadModelTextEntity> &attribute : BlockAttributes(*symbol)) {
                    const bool hidden = (AttributeFlags(*attribute) & 1) != 0;
                    // Enter gives an empty answer, which is not the yes keyword "Yes", for
                    // example, so hidden attributes then stay as they are.
                    if (hidden && !invisible)
                        invisible = AskKeyword(aHost, aProgram.InvisiblePrompt, aProgram.YesNo) == aProgram.YesKeyword;
                    // Reading *invisible is valid because the step above has set it for a hidden
                    // attribute. Skipped attributes, refused or empty, stay in the block and are
                    // not counted.
                    if ((hidden && !*invisible) || attribute->Get_TextString().isEmpty())
                        continue;
                    // A plain text with the attribute's string, place and properties.
                    const std::shared_ptr<ICadModelEntity> text = attribute->Copy();
                    QString data = text->Get_XDataString();
                    // The tag and the flags are what make a text an attribute in this file, so the
                    // copy must lose both.
                    KvDeleteKey(data, QStringLiteral("AT"));
                    KvDeleteKey(data, DxfAttribFlagsKey());
                    text->Set_XDataString(data);
                    text->Set_Visible(true);
                    // The copy needs a handle of its own before it joins the model space, where
                    // entities are found by handle.
                    text->Set_Handle(aHost.NewEntityHandle());
                    modelSpace->AddObj(text, true);
                    // Deleted after the copy is in the drawing. The loop's snapshot still owns the
                    // attribute, so its tag can be read for the trace.
                    symbol->GetAttributes()->DeleteObj(attribute);
                    aHost.TraceEvent(QStringLiteral("EXBLK: attribute %1 of %2 into text %3")
                                         .arg(CadHostQuote(AttributeTag(*attribute)), handle, text->Get_Handle()));
                    ++turned;
                }
            }
            QString line;
            // Strings are taken as they are, and an ITOA piece becomes a number: the count of
            // selected blocks when it calls SSLENGTH, else the count of texts made. With 3 blocks
            // and 7 texts, (itoa (sslength ss)) " blocks, " (itoa n) " texts" prints "3 blocks, 7
            // texts". Pieces of other kinds add nothing.
            for (const TLispValue &piece : aProgram.CountsLine) {
                if (piece.IsString())
                    line += piece.Text;
                else if (piece.Head() == QLatin1String("ITOA"))
                    line += QString::number(piece.Calls(QStringLiteral("SSLENGTH")) ? int(blocks.size()) : turned);
            }
            aHost.SetPromptMessage(line.trimmed());
            aHost.TraceEvent(QStringLiteral("EXBLK printed ") + CadHostQuote(line.trimmed()));
        }
        restore();
    } catch (const TExblkCancelled &) {
        // The program's error handler: variables back, the cancel message not printed.
        aHost.TraceEvent(QStringLiteral("EXBLK cancelled"));
        restore();
    }
    return true;
}

// Recognises the main function by what it calls, reads its texts into the host's program and
// answers with a function that plays it. A defun that does not fit leaves the stored program
// unchanged.
TDocumentCadHost::TLispDefunRecogniser ExblkRecogniser()
{
    return [](TDocumentCadHost &aHost, const TLispValue &aDefun) -> TDocumentCadHost::TLispFunction {
        if (!aDefun.Calls(QStringLiteral("GETKWORD")) || !aDefun.Calls(QStringLiteral("SSGET")) ||
            !aDefun.Calls(QStringLiteral("VLAX-ENAME->VLA-OBJECT")))
            return {};
        const QStringList initget = StringArguments(aDefun, "INITGET");
        const QStringList prompts = StringArguments(aDefun, "GETKWORD");
        const QStringList printed = StringArguments(aDefun, "PRINC");
        const std::vector<const TLispValue *> strcats = CallsOf(aDefun, "STRCAT");
        // Exactly one literal of each kind is required, since with two there would be no telling
        // which prompt belongs to which question.
        if (initget.size() != 1 || prompts.size() != 1 || printed.size() != 1 || strcats.empty())
            return {};
        // Starts from a copy of the stored program, so the part EXBLK:WANTED may already have
        // filled in is not lost when the copy is written back.
        auto program = std::make_shared<TExblkProgram>(*ExblkProgram(aHost));
        program->Choice = Keywords(initget.front());
        program->ChoicePrompt = prompts.front();
        program->SelectPrompt = printed.front();
        program->AllKeyword = ComparedString(aDefun, [](const TLispValue &aLeft) { return aLeft.IsSymbol("ANS"); });
        // A setq holds pairs from item 1 on: in (setq A 1 ANS "All") i is 1, then 3. The bound
        // drops a last symbol without a value. When ANS is set to a string more than once, the
        // last one becomes the default.
        for (const TLispValue *setq : CallsOf(aDefun, "SETQ"))
            for (size_t i = 1; i + 1 < setq->Items.size(); i += 2) {
                const TLispValue &value = setq->Items.at(i + 1);
                if (setq->Items.at(i).IsSymbol("ANS") && value.IsString())
                    program->DefaultKeyword = value.Text;
                // A quoted list is read as (QUOTE (...)), two items, with the names in the second.
                if (setq->Items.at(i).IsSymbol("EXBLK:VARS") && value.Head() == QLatin1String("QUOTE") && value.Items.size() == 2)
                    for (const TLispValue &name : value.Items.at(1).Items)
                        program->SavedVariables << name.Text;
            }
        // The last STRCAT in reading order is taken as the counts line; its first item, the head,
        // is left off.
        program->CountsLine = std::vector<TLispValue>(strcats.back()->Items.begin() + 1, strcats.back()->Items.end());
        program->Defined = true;
        *ExblkProgram(aHost) = *program;
        return [program](TDocumentCadHost &aCaller, const std::vector<TLispValue> &) {
            // The keyword question's texts come from the helper defined beside it.
            TExblkProgram run = *program;
            // Read when the command runs, not when it is defined, so EXBLK:WANTED may be loaded
            // before or after EXBLK.
            const TExblkProgram &now = *ExblkProgram(aCaller);
            run.YesNo = now.YesNo;
            run.InvisiblePrompt = now.InvisiblePrompt;
            run.YesKeyword = now.YesKeyword;
            return RunExblk(aCaller, run);
        };
    };
}

// Recognises the helper that asks about invisible attributes. It writes its three texts into the
// shared program in place and leaves the rest as EXBLK set it. Calling the helper by itself is
// only traced.
TDocumentCadHost::TLispDefunRecogniser ExblkWantedRecogniser()
{
    return [](TDocumentCadHost &aHost, const TLispValue &aDefun) -> TDocumentCadHost::TLispFunction {
        const QStringList initget = StringArguments(aDefun, "INITGET");
        const QStringList prompts = StringArguments(aDefun, "GETKWORD");
        if (initget.size() != 1 || prompts.size() != 1 || !aDefun.Calls(QStringLiteral("VLA-GET-INVISIBLE")))
            return {};
        const std::shared_ptr<TExblkProgram> program = ExblkProgram(aHost);
        program->YesNo = Keywords(initget.front());
        program->InvisiblePrompt = prompts.front();
        // Looks for the comparison made directly on the question: (= (getkword "...") "Yes") gives
        // "Yes".
        program->YesKeyword = ComparedString(aDefun, [](const TLispValue &aLeft) { return aLeft.Head() == QLatin1String("GETKWORD"); });
        return [](TDocumentCadHost &aCaller, const std::vector<TLispValue> &) {
            aCaller.TraceEvent(QStringLiteral("LISP EXBLK:WANTED is called only by EXBLK"));
            return false;
        };
    };
}

} // namespace

// Registers a recogniser for each function of the program. The name selects it, and the second
// name given is the symbol the helper's defun must mention; a different function under the same
// name is thereby not taken for part of EXBLK.
void RegisterCadHostTextTools(TDocumentCadHost &aHost)
{
    aHost.RegisterLispDefun(QStringLiteral("EXBLK:CMD"), ExblkHelper("VL-CMDF"));
    aHost.RegisterLispDefun(QStringLiteral("EXBLK:RESTORE"), ExblkHelper("SETVAR"));
    aHost.RegisterLispDefun(QStringLiteral("EXBLK:ERROR"), ExblkHelper("EXBLK:RESTORE"));
    aHost.RegisterLispDefun(QStringLiteral("EXBLK:COPY"), ExblkHelper("VLAX-PUT-PROPERTY"));
    aHost.RegisterLispDefun(QStringLiteral("EXBLK:TOTEXT"), ExblkHelper("VLA-ADDTEXT"));
    aHost.RegisterLispDefun(QStringLiteral("EXBLK:WANTED"), ExblkWantedRecogniser());
    aHost.RegisterLispDefun(QStringLiteral("EXBLK"), ExblkRecogniser());
    // The command typed later runs the same.
    aHost.RegisterLispDefun(QStringLiteral("C:EXBLK"), [](TDocumentCadHost &, const TLispValue &aDefun) -> TDocumentCadHost::TLispFunction {
        // Four items are DEFUN, the name, the argument list and a single body form, as in (defun
        // C:EXBLK () (EXBLK)). A body with more forms is not recognised, as just the one call
        // would be played.
        if (aDefun.Items.size() != 4 || aDefun.Items.at(3).Head() != QLatin1String("EXBLK"))
            return {};
        return [](TDocumentCadHost &aHost, const std::vector<TLispValue> &) {
            // Takes the program as it stands when the command is typed, so a definition loaded
            // later is used, and works on a copy of it.
            TExblkProgram run = *ExblkProgram(aHost);
            return RunExblk(aHost, run);
        };
    });
}
