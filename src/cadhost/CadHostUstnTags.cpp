// The MicroStation face's element tags, the key-in "CHANGE TAGS DROPTEXT" that drops a tag into a
// text, the display of levels, and the link's BASIC macro that writes a located element's
// properties. Tags live beside the drawing (DXF has no such thing), by host and element handle.
#include "CadHostUstnTags.h"

#include "CadHostObjects_p.h"
#include "CadHostTrace.h"
#include "CadHostUstnElements_p.h"
#include "CadModelIntf.h"
#include "CadPropertyCodes.h"
#include "DocumentCadHost.h"
#include "InvariantNumbers.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace {

// One tag as the host keeps it: a serial number names it for its tag objects.
struct THostTagsEntry {
    // Tag objects compare this number and not a position in the list, because removing a tag
    // shifts the positions of those behind it.
    qint64 Serial = 0;
    TCadHostUstnTag Tag;
};

// What one host holds: the tags by element handle (upper case), and the drop command's state.
struct THostTagsStore {
    // The list keeps the order in which SetCadHostUstnTags received the tags; HostTagsDrop relies
    // on it when it takes the last suitable one.
    QHash<QString, std::vector<THostTagsEntry>> Tags;
    // Only ever counts up, so a serial is not given out twice within one store, even after its tag
    // is gone.
    qint64 NextSerial = 1;
    // Set by the key-in and cleared when a data point finds another command running.
    bool Dropping = false;
    // Key of the element found by the first data point. Empty means that the next point locates,
    // filled means that it accepts.
    QString Located;
};

// The stores by host; a host that has gone leaves its store to be dropped at the next look.
std::map<std::weak_ptr<TDocumentCadHost *>, THostTagsStore, std::owner_less<std::weak_ptr<TDocumentCadHost *>>> &
HostTagsStores()
{
    // owner_less compares the owners and not the pointers, so a key keeps its place in the map
    // after its host has expired.
    static std::map<std::weak_ptr<TDocumentCadHost *>, THostTagsStore, std::owner_less<std::weak_ptr<TDocumentCadHost *>>>
        stores;
    return stores;
}

// Finds the host's store and creates an empty one at the first call. The store lives outside the
// host, so a const host will do. A reference to it stays good while the host lives, since map
// nodes do not move when others are added or erased.
THostTagsStore &HostTagsStore(const TDocumentCadHost &aHost)
{
    auto &stores = HostTagsStores();
    // erase hands back the next iterator; stepping on from an erased one would be invalid.
    for (auto it = stores.begin(); it != stores.end();)
        it = it->first.expired() ? stores.erase(it) : std::next(it);
    return stores[std::weak_ptr<TDocumentCadHost *>(aHost.SelfCell())];
}

// The drawing's handle of an element key ("~N" keys of elements not in the model have no tags).
QString HostTagsHandle(const TDocumentCadHost &aHost, const QString &aKey)
{
    const QString live = CadHostUstnLiveHandle(aHost, aKey);
    const std::shared_ptr<ICadModelEntity> entity = live.startsWith(QLatin1Char('~')) ? nullptr : aHost.EntityByHandle(live);
    // The entity's own handle in upper case is the spelling the store uses for its keys, whatever
    // spelling the caller passed.
    return entity ? entity->Get_Handle().toUpper() : QString();
}

// Gives the stored list itself, so DeleteTag can erase from it. Asking for an element without tags
// adds an empty list under its handle, and for that reason HostTagsLocate has to skip empty lists.
// The reference holds only until another key is added to the hash.
std::vector<THostTagsEntry> &HostTagsOf(TDocumentCadHost &aHost, const QString &aKey)
{
    const QString handle = HostTagsHandle(aHost, aKey);
    if (handle.isEmpty()) {
        // An element that is not in the model gets this shared list; it is emptied at every such
        // call so that nothing a caller put in shows up later.
        static std::vector<THostTagsEntry> none;
        none.clear();
        return none;
    }
    return HostTagsStore(aHost).Tags[handle];
}

QString HostTagsXy(double aX, double aY)
{
    return InvariantFloatToStr(aX) + QLatin1Char(',') + InvariantFloatToStr(aY);
}

// A tag object: it names its tag by element and serial number, so a removed tag raises.
TAutomationRef HostTagObject(TDocumentCadHost &aHost, const QString &aHandle, qint64 aSerial, const QString &aName)
{
    auto tag = std::make_shared<TUstnObject>(aHost.SelfCell(), QStringLiteral("Tag[%1]").arg(aName));
    // Captures the handle and the serial, not a pointer to the entry, and looks the tag up again
    // at every property read. A pointer would dangle once the list is erased from or replaced.
    const auto entry = [aHandle, aSerial](TDocumentCadHost &aCaller) -> THostTagsEntry & {
        for (THostTagsEntry &e : HostTagsOf(aCaller, aHandle))
            if (e.Serial == aSerial)
                return e;
        throw EOleError(QStringLiteral("The tag has been removed"));
    };
    tag->Property(QStringLiteral("TagDefinitionName"), [entry](TDocumentCadHost &h) { return QVariant(entry(h).Tag.Name); })
        .Property(QStringLiteral("Name"), [entry](TDocumentCadHost &h) { return QVariant(entry(h).Tag.Name); })
        .Property(QStringLiteral("Value"), [entry](TDocumentCadHost &h) { return QVariant(entry(h).Tag.Value); })
        .Property(QStringLiteral("IsHidden"), [entry](TDocumentCadHost &h) { return QVariant(entry(h).Tag.Hidden); })
        .Property(QStringLiteral("Origin"), [entry](TDocumentCadHost &h) {
            const auto &o = entry(h).Tag.Origin;
            return QVariant(CadHostUstnPoint3d(o[0], o[1], o[2]));
        });
    // Answers without looking the tag up, so it can still be read from a removed tag; DeleteTag
    // then finds no match and raises its own error.
    tag->Property(QStringLiteral("TagSerial"), [aSerial](TDocumentCadHost &) { return QVariant(aSerial); });
    return tag;
}

// The tagged element a data point locates: the one whose range holds the point, the nearest of
// several; empty when none does.
QString HostTagsLocate(TDocumentCadHost &aHost, double aX, double aY)
{
    QString best;
    // Starting at infinity lets the first element that holds the point win, whatever its finite
    // distance.
    double bestDistance = std::numeric_limits<double>::infinity();
    for (auto it = HostTagsStore(aHost).Tags.cbegin(); it != HostTagsStore(aHost).Tags.cend(); ++it) {
        const std::shared_ptr<ICadModelEntity> entity = aHost.EntityByHandle(it.key());
        TCadPoint3D low, high;
        // Passes over lists that are empty, because their last tag was deleted or a mere query
        // created them, and over handles whose entity has gone or has no range.
        if (it.value().empty() || !entity || !entity->GetBoundingBox(low, high))
            continue;
        // The tolerance grows with the coordinates, as rounding errors do: at (0, 0) it is
        // 0.000001, at (1000, 2000) it is 0.003001.
        const double tolerance = 1e-6 * (1 + std::fabs(aX) + std::fabs(aY));
        if (aX < low.X - tolerance || aX > high.X + tolerance || aY < low.Y - tolerance || aY > high.Y + tolerance)
            continue;
        TCadPoint3D closest;
        // The distance is measured in the XY plane only. An element that yields no closest point
        // counts as distance 0 and so wins over one that lies a little way off.
        const double distance = entity->GetClosestPoint(TCadPoint3D{aX, aY, 0}, closest)
                                    ? std::hypot(closest.X - aX, closest.Y - aY)
                                    : 0.0;
        // With equal distances the element visited first stays, and the hash does not define which
        // one that is.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = it.key();
        }
    }
    return best;
}

// The drop accepted: the element's last shown tag with a value becomes a text at the tag's place,
// on the element's level, as high as the drawing's texts.
void HostTagsDrop(TDocumentCadHost &aHost, const QString &aHandle)
{
    const std::vector<THostTagsEntry> &tags = HostTagsOf(aHost, aHandle);
    // Points into the stored list, so the element's tags must not be changed before the last use
    // at the end of the method.
    const THostTagsEntry *chosen = nullptr;
    // Walks from the back: with a shown tag "12", then a hidden one, then a shown one without a
    // value, the first of the three is dropped.
    for (auto it = tags.rbegin(); it != tags.rend() && !chosen; ++it)
        if (!it->Tag.Hidden && !it->Tag.Value.isEmpty())
            chosen = &*it;
    if (!chosen) {
        aHost.TraceEvent(QStringLiteral("no tag to drop on ") + aHandle);
        return;
    }
    const std::shared_ptr<ICadModelEntity> element = aHost.EntityByHandle(aHandle);
    const QVariant size = CadHostAcadDrawingVariable(aHost, QStringLiteral("TEXTSIZE"));
    // A TEXTSIZE that is missing, zero or negative would give no usable text height, so 1.0 stands
    // in.
    const double height = size.isValid() && size.toDouble() > 0 ? size.toDouble() : 1.0;
    const auto &o = chosen->Tag.Origin;
    const QString handle = aHost.NewEntityHandle();
    const std::shared_ptr<ICadModelTextEntity> text =
        aHost.Drawing()->Get_ModelSpace()->AddText(chosen->Tag.Value, TCadPoint3D{o[0], o[1], o[2]}, height);
    // The new text takes the handle reserved above, the same one the trace line reports.
    text->Set_Handle(handle);
    if (element)
        text->Set_LayerName(element->Get_LayerName());
    aHost.TraceEvent(QStringLiteral("tag %1 dropped to text %2").arg(CadHostQuote(chosen->Tag.Name), handle));
}

// ---------------------------------------------------------------------------------------------
// The properties macro

std::vector<QRegularExpression> HostTagsProgram(bool aV8)
{
    // The macro's source as a pattern, line by line. The three {S} places capture, in this order,
    // the prompt, the result file and the marker file, and HostTagsPlayPropertiesMacro reads them
    // by that position. Blank lines and indentation are left out because RunCadHostUstnTagsMacro
    // strips them from the incoming macro.
    QStringList lines{
        "Sub Main", "Dim saveMsgs as Integer", "Dim elemSet as New MbeElementSet", "Dim elem as New MbeElement",
        "Dim filePos as Long", "Dim point as MbePoint", "Dim firstScreenPt as MbePoint", "Dim view as Integer",
        "Dim haveAcceptPoint as Integer", "dim points() as MbePoint", "dim iPoint as Integer", "dim i as Integer",
        "Dim continueLocate as Integer", "Dim s as String", "Dim elemText as String", "Dim cmdString as String",
        "On Error resume next", "SaveMsgs=MbeState.messages", "MbeSendCommand \"NULL\"",
        "If elemSet.fromSelectionSet (1) = MBE_Success Then", "elemSet.clear", "End If", "MbeState.messages=0",
        "MbeWritePrompt {S}", "MbeStartLocate 0,0,0,FALSE",
        "MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput",
        "If MbeState.inputType = MBE_DataPointInput Then",
        "stat = MbeState.getInputDataPoint (point, view, firstScreenPt)", "MbeSendLastInput", "Else", "GoTo Lab1",
        "End If", "filePos = elem.fromLocate ()", "If filepos>=0 Then",
        "if MbeState.locateHeaderFilePos<>MbeState.locateComponentFilePos Then",
        "filePos = elem.fromFile (MbeState.locateHeaderFilePos, MbeState.locateFileNum)", "End If",
        "Open {S} For Output As #1", "i = -1000", "i = elem.type", "print #1,i", "print #1,Str$(filePos)",
        "print #1,Str$(point.x)", "print #1,Str$(point.y)", "print #1,Str$(point.z)", "If (elem.type=MBE_Text) Then",
        "print #1,elem.charHeight", "print #1,elem.charWidth", "print #1,elem.justification", "print #1,elem.font",
        "status=elem.getString(elemText)", "print #1,elemText", "Else", "print #1,\"-1\"", "print #1,\"-1\"",
        "print #1,\"-1\"", "print #1,\"-1\"", "print #1,\" \"", "End If",
        "If (elem.type=MBE_CellHeader) or (elem.type=MBE_SharedCell) Then", "print #1,elem.cellName",
        "If elem.type = MBE_CellHeader Then", "stat=elem.nextComponent", "End If", "Else", "print #1,\" \"", "End If",
        "print #1,elem.color", "print #1,elem.level", "i = 0"};
    // The V8 macro differs from the V7 one in two added lines, this one and the level name below.
    // The print lines are the same in both, so the result file keeps its layout.
    if (aV8)
        lines << QStringLiteral("i = elem.levelCode");
    lines << QStringLiteral("print #1,i") << QStringLiteral("s = \"\"");
    if (aV8)
        lines << QStringLiteral("s = elem.levelName");
    lines << QStringList{"print #1,s", "print #1,elem.style", "print #1,elem.weight", "If elem.isFromActiveModel Then",
                         "print #1,0", "Else", "print #1,elem.fileNum", "End If", "Close #1",
                         "elem.display MBE_NormalDraw", "End If", "Lab1:", "MbeState.messages   = saveMsgs",
                         "MbeWriteStatus", "MbeWritePrompt", "MbeWriteCommand",
                         "If MbeState.inputType = MBE_CommandInput Then",
                         "If MbeState.getInputCommand (cmdString) = MBE_Success Then", "MbeSendCommand cmdString",
                         "End If", "Else", "MbeStartDefaultCommand", "End If", "Open {S} For Output As #1",
                         "print #1, \"123\"", "Close #1", "End Sub"};
    return CadHostUstnCompileMacro(lines);
}



// The 18 lines the macro prints for the located element, as BASIC's print writes them.
QString HostTagsPropertiesText(TDocumentCadHost &aHost, const QString &aHandle, const TCadHostInput &aInput, bool aV8)
{
    const auto number = [](double aValue) { return CadHostUstnBasicNumber(aValue) + QStringLiteral("\r\n"); };
    const auto line = [](const QString &aText) { return aText + QStringLiteral("\r\n"); };
    // The file position is the second line printed, ahead of the data point's coordinates.
    const int position = CadHostUstnFilePosition(aHost, aHandle);
    QString text;
    std::optional<TCadHostUstnDumpElement> element;
    // An element without a dump form must not stop the macro, which itself runs under "On Error
    // resume next"; the exception therefore only leaves the optional empty.
    try {
        element = CadHostUstnDumpElementOf(aHost, aHandle);
    } catch (const EOleError &) {
        // No element form: the type stays -1000 and the element's own values cannot be printed.
    }
    // The -1000 is the value the macro puts into i before it reads the element's type.
    text += number(element ? element->Type : -1000) + number(position) + number(aInput.X) + number(aInput.Y) +
            number(aInput.Z);
    // Type 17 is the macro's MBE_Text. Both branches print five lines, four numbers and a text, so
    // the lines that follow keep their places for other elements too.
    if (element && element->Type == 17)
        text += number(element->TextHeight) + number(element->TextWidth) + number(element->Justification) +
                number(element->Font) + line(element->Text);
    else
        text += line(QStringLiteral("-1")).repeated(4) + line(QStringLiteral(" "));
    // Types 2 and 35 are the cell header and the shared cell of the macro's condition; other
    // elements print a single blank here.
    text += element && (element->Type == 2 || element->Type == 35) ? line(element->CellName) : line(QStringLiteral(" "));
    // Without an element only the macro's own variables i and s still print, as 0 and an empty
    // line. The text then ends after 13 lines instead of 18.
    if (!element)
        return text + number(0) + line(QString());
    // V8 prints the level number twice, as level and as level code, and then the name; V7 prints 0
    // and an empty line for the last two. The closing 0 is the macro's answer for an element of
    // the active model.
    text += number(element->Color) + number(element->LevelNumber) + number(aV8 ? element->LevelNumber : 0) +
            line(aV8 ? element->LevelName : QString()) + number(element->StyleNumber) + number(element->Weight) +
            number(0);
    return text;
}

// Plays the macro's steps in its own order: the NULL key-in, the selection cleared, the prompt,
// one input, the result file, the end of the locate and last the marker file. The result file is
// written only when an element was located, the marker file in every case where the steps run
// through.
void HostTagsPlayPropertiesMacro(TDocumentCadHost &aHost, const QStringList &aCaptures, bool aV8,
                                 const std::function<void(const QString &)> &aKeyin)
{
    // Prompt, result file, marker.
    aHost.TraceEvent(QStringLiteral("BASIC element properties"));
    aKeyin(QStringLiteral("NULL"));
    if (!aHost.PickFirstSelection().isEmpty())
        aHost.SetPickFirstSelection({});
    // Set before the input is asked for, because the request below reads the prompt back from the
    // host.
    aHost.SetPromptMessage(CadHostUstnBasicText(aCaptures.at(0)));
    const TCadHostInput input =
        aHost.NextInput({TCadHostInputRequest::TUse::Entity, aHost.PromptMessage(), {}});
    // Any other input, such as a reset or a command, skips the result, as the macro's jump to Lab1
    // does.
    if (input.Kind == TCadHostInput::TKind::Point) {
        const std::shared_ptr<ICadModelEntity> entity = input.Handle.isEmpty() ? nullptr : aHost.EntityByHandle(input.Handle);
        const QString handle = entity ? entity->Get_Handle() : QString();
        // A negative file position means nothing located, the macro's own test "If filepos>=0".
        if (!handle.isEmpty() && CadHostUstnFilePosition(aHost, handle) >= 0) {
            aHost.TraceEvent(QStringLiteral("element located ") + handle);
            aHost.WriteAnswerFile(CadHostUstnBasicText(aCaptures.at(1)),
                                  TDocumentCadHost::EncodeFileText(HostTagsPropertiesText(aHost, handle, input, aV8)), false);
        } else {
            aHost.TraceEvent(QStringLiteral("no element located"));
        }
    }
    // Receives the input as well, since the macro ends differently after a command than after a
    // point or a reset.
    CadHostUstnEndLocateMacro(aHost, input, aKeyin);
    // Comes last, so whoever finds the marker can count on the result file having been dealt with
    // before it.
    aHost.WriteAnswerFile(CadHostUstnBasicText(aCaptures.at(2)), TDocumentCadHost::EncodeFileText(QStringLiteral("123\r\n")),
                          false);
}

} // namespace

// Replaces the element's whole list and numbers the tags anew, even those passed in unchanged. Tag
// objects handed out earlier therefore raise at their next property read. An empty vector leaves
// the element without tags. The handle is only put into upper case, not checked against the
// drawing.
void SetCadHostUstnTags(TDocumentCadHost &aHost, const QString &aHandle, const std::vector<TCadHostUstnTag> &aTags)
{
    THostTagsStore &store = HostTagsStore(aHost);
    std::vector<THostTagsEntry> entries;
    for (const TCadHostUstnTag &tag : aTags)
        entries.push_back({store.NextSerial++, tag});
    store.Tags[aHandle.toUpper()] = entries;
}

// Returns copies without their serials. An unknown handle gives an empty vector, and value() adds
// no entry for it, unlike the lookup in HostTagsOf.
std::vector<TCadHostUstnTag> CadHostUstnTags(const TDocumentCadHost &aHost, const QString &aHandle)
{
    std::vector<TCadHostUstnTag> tags;
    for (const THostTagsEntry &entry : HostTagsStore(aHost).Tags.value(aHandle.toUpper()))
        tags.push_back(entry.Tag);
    return tags;
}

// The tag members keep no tags of their own: they go to the host's store at every call, so tags
// set or deleted in between show at once.
void CadHostUstnTagsElementMembers(TUstnObject &aElement)
{
    const TUstnElementKey key;
    aElement
        .Property(QStringLiteral("HasAnyTags"),
                  [key](TDocumentCadHost &aHost) { return QVariant(!HostTagsOf(aHost, key).empty()); })
        .Method(QStringLiteral("GetTags"),
                [key](TDocumentCadHost &aHost, QVariantList &) {
                    // The tag objects get the resolved handle and not the key, so they find their
                    // tag again without this element object.
                    const QString handle = HostTagsHandle(aHost, key);
                    QVariantList tags;
                    for (const THostTagsEntry &entry : HostTagsOf(aHost, key))
                        tags << OleVariant(HostTagObject(aHost, handle, entry.Serial, entry.Tag.Name));
                    return QVariant(tags);
                })
        .Method(QStringLiteral("DeleteTag"),
                [key](TDocumentCadHost &aHost, QVariantList &aArgs) {
                    // A missing argument and one that is no object end in the same error.
                    const TAutomationRef tag = aArgs.isEmpty() ? nullptr : OleObject(aArgs.at(0));
                    if (!tag)
                        throw EOleError(QStringLiteral("DeleteTag: argument 1 is no tag"));
                    // The serial alone decides which tag goes; two tags of the same name on one
                    // element stay distinct.
                    const qint64 serial = tag->GetProperty(QStringLiteral("TagSerial")).toLongLong();
                    std::vector<THostTagsEntry> &tags = HostTagsOf(aHost, key);
                    for (auto it = tags.begin(); it != tags.end(); ++it) {
                        if (it->Serial != serial)
                            continue;
                        // Traced before the erase, which would leave the iterator and the name it
                        // leads to invalid.
                        aHost.TraceEvent(QStringLiteral("tag %1 removed from %2").arg(CadHostQuote(it->Tag.Name),
                                                                                     HostTagsHandle(aHost, key)));
                        tags.erase(it);
                        // Leaves at once, because the loop's iterator is no longer valid after the
                        // erase.
                        return QVariant();
                    }
                    // Reached for a tag that was deleted before, or whose serial belongs to
                    // another element of this host.
                    throw EOleError(QStringLiteral("DeleteTag: the element has no such tag"));
                })
        // The host locks no element, and its elements are top-level ones.
        .Property(QStringLiteral("IsLocked"), [](TDocumentCadHost &) { return QVariant(false); })
        .Property(QStringLiteral("IsComponentElement"), [](TDocumentCadHost &) { return QVariant(false); });
}

void CadHostUstnTagsLevelMembers(TUstnObject &aLevel, std::function<QString()> aLevelName)
{
    // Finds the layer by name at every access, without regard to case, and asks aLevelName for the
    // name each time. A level that has been removed from the drawing therefore raises instead of
    // answering from a stale layer.
    const auto layer = [aLevelName](TDocumentCadHost &aHost) {
        const QString name = aLevelName();
        const std::shared_ptr<ICadModelLayers> layers = aHost.Drawing()->Get_Layers();
        for (int i = 0; i < layers->Get_Count(); ++i)
            if (layers->Item(i)->Get_Name().compare(name, Qt::CaseInsensitive) == 0)
                return layers->Item(i);
        throw EOleError(QStringLiteral("Level \"%1\" is not in the design file").arg(name));
    };
    aLevel.Property(
        QStringLiteral("IsDisplayed"), [layer](TDocumentCadHost &aHost) { return QVariant(layer(aHost)->Get_LayerOn()); },
        [layer, aLevelName](TDocumentCadHost &aHost, const QVariant &aValue) {
            // Only the trace line needs this name; the lookup below fetches its own.
            const QString name = aLevelName();
            layer(aHost)->Set_LayerOn(aValue.toBool());
            aHost.TraceEvent(QStringLiteral("level %1 display %2")
                                 .arg(CadHostQuote(name), aValue.toBool() ? QStringLiteral("on") : QStringLiteral("off")));
        });
    // The level's symbology as MicroStation numbers it; a colour the level keeps switched off
    // (negative) is still its colour.
    aLevel.Property(QStringLiteral("ElementColor"),
                    [layer](TDocumentCadHost &aHost) {
                        const int color = std::abs(int(layer(aHost)->Get_Color()));
                        // Colours outside 1 to 255 are taken as 7 before the conversion: -3 has
                        // become 3 and is converted as it is, while 0 and 256 both turn into 7.
                        return QVariant(AciToUstnColor(color < 1 || color > 255 ? 7 : color));
                    })
        .Property(QStringLiteral("Description"), [layer](TDocumentCadHost &aHost) { return QVariant(layer(aHost)->Get_Description()); })
        .Property(QStringLiteral("IsFrozen"), [layer](TDocumentCadHost &aHost) { return QVariant(layer(aHost)->Get_Freeze()); })
        .Property(QStringLiteral("ElementLineWeight"),
                  [layer](TDocumentCadHost &aHost) {
                      // Negative lineweights are no real widths, so they are converted as 0.
                      const int weight = layer(aHost)->Get_Lineweight();
                      return QVariant(LineWeightToUstnWeight(weight < 0 ? 0 : weight));
                  })
        .Property(QStringLiteral("ElementLineStyle"), [layer](TDocumentCadHost &aHost) {
            // MicroStation's solid line style is style 0.
            const QString name = layer(aHost)->Get_Linetype();
            return QVariant(name.isEmpty() ? QStringLiteral("0") : name);
        });
}

// Returns false for any other key-in and leaves the state alone. The words may be in any case and
// have several spaces between them, but nothing may follow DROPTEXT.
bool RunCadHostUstnTagsKeyin(TDocumentCadHost &aHost, const QString &aKeyin)
{
    static const QRegularExpression drop(QStringLiteral("^change\\s+tags\\s+droptext$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!drop.match(aKeyin.trimmed()).hasMatch())
        return false;
    TCadHostUstnState &state = aHost.UstnState();
    // The running command has to end here: CadHostUstnTagsDataPoint takes any command other than
    // None as having replaced the drop and would cancel it at the first point.
    state.Command = TCadHostUstnState::TCommand::None;
    state.CommandPoints.clear();
    THostTagsStore &store = HostTagsStore(aHost);
    store.Dropping = true;
    // Forgets an element located by an earlier run; otherwise the first point would already accept
    // it.
    store.Located.clear();
    aHost.TraceEvent(QStringLiteral("tag drop started"));
    return true;
}

// Takes the data points of the drop in pairs: the first locates a tagged element, the second
// accepts it and drops its tag. True means that the point was used up, false that the drop is not
// active and the point is free for others.
bool CadHostUstnTagsDataPoint(TDocumentCadHost &aHost, double aX, double aY, double aZ)
{
    Q_UNUSED(aZ);
    THostTagsStore &store = HostTagsStore(aHost);
    if (!store.Dropping)
        return false;
    // Another command took over meanwhile.
    if (aHost.UstnState().Command != TCadHostUstnState::TCommand::None) {
        store.Dropping = false;
        return false;
    }
    if (store.Located.isEmpty()) {
        // When nothing is found Located stays empty, so the next point tries to locate again. The
        // point counts as used all the same.
        store.Located = HostTagsLocate(aHost, aX, aY);
        aHost.TraceEvent(store.Located.isEmpty() ? QStringLiteral("no tagged element at ") + HostTagsXy(aX, aY)
                                                 : QStringLiteral("tagged element located ") + store.Located);
        return true;
    }
    // The accepting point: the drop is made and the command waits for the next element.
    const QString located = store.Located;
    store.Located.clear();
    HostTagsDrop(aHost, located);
    return true;
}

// Recognises the properties macro by its full text and plays it. True means recognised, even if no
// element was located; false leaves the macro to the caller.
bool RunCadHostUstnTagsMacro(TDocumentCadHost &aHost, const QStringList &aLines,
                             const std::function<void(const QString &)> &aKeyin)
{
    // Both patterns are compiled once, at the first call, and kept.
    static const std::vector<QRegularExpression> v7 = HostTagsProgram(false);
    static const std::vector<QRegularExpression> v8 = HostTagsProgram(true);
    QStringList lines;
    // The patterns hold neither indentation nor blank lines, so both are removed before matching.
    for (const QString &line : aLines)
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    // The version that matches also decides whether the level code and name are filled in the
    // result file.
    for (const bool isV8 : {true, false}) {
        if (const std::optional<QStringList> c = CadHostUstnMatchMacro(isV8 ? v8 : v7, lines)) {
            HostTagsPlayPropertiesMacro(aHost, *c, isV8, aKeyin);
            return true;
        }
    }
    return false;
}
