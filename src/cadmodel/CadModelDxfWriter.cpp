// The DXF writer: file structure (HEADER, CLASSES, TABLES, BLOCKS, ENTITIES, OBJECTS), handle
// numbering and the handle seed, the temporary file and the writer thread. The entities
// themselves are written in CadModelDxfWriterEntities.cpp.
#include "CadModelDxfWriter.h"

#include "AnsiCodePage_p.h"
#include "CadModelDxfWriter_p.h"
#include "CadModelImplDocument.h"
#include "CadModelTools.h"
#include "CadPropertyCodes.h"
#include "Lang.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Text values in the declared code page

namespace {

/// Appends one code unit as "\U+" and four upper-case hexadecimal digits.
void AppendEscape(std::string &aOut, char16_t c)
{
    // The array has no terminator, so append gets its length of 7. Four-bit groups are taken from
    // the top: for c = 0x0142 they are 0, 1, 4, 2 and the output is \U+0142.
    static const char hex[] = "0123456789ABCDEF";
    const char esc[7] = {'\\', 'U', '+', hex[(c >> 12) & 15], hex[(c >> 8) & 15], hex[(c >> 4) & 15], hex[c & 15]};
    aOut.append(esc, 7);
}

/// The bytes of the character that starts at aText[i] (a code unit, or both halves of a
/// surrogate pair) appended to aOut; returns the number of code units taken.
qsizetype AppendCharacter(std::string &aOut, const QChar *aText, qsizetype i, qsizetype n)
{
    // Three outcomes: a printable ASCII unit goes out as itself, a unit known to the code page as
    // one byte, anything else as an escape. Control characters below 32 fall through to the
    // escape, so a line break inside a text cannot end the value's line and throw the pairing of
    // group codes and values out of step.
    const char16_t c = aText[i].unicode();
    if (c >= 32 && c < 128) {
        // A backslash that starts "\U+" would be read as an escape: it is escaped itself.
        if (c == u'\\' && i + 2 < n && aText[i + 1].unicode() == u'U' && aText[i + 2].unicode() == u'+')
            AppendEscape(aOut, c);
        else
            aOut.push_back(char(c));
        // One unit is taken even when the backslash was escaped; the "U+" after it is handled by
        // the next calls as plain text. The literal text \U+0041 is thus written as \U+005CU+0041.
        return 1;
    }
    if (c >= 128) {
        // Zero from AnsiByte stands for a character without a byte in the code page, which then
        // goes on to the escape below.
        if (const unsigned char b = rvx_detail::AnsiByte(c)) {
            aOut.push_back(char(b));
            return 1;
        }
    }
    AppendEscape(aOut, c);
    // A surrogate pair becomes two escapes in a row, 14 bytes: U+1F600 gives \U+D83D\U+DE00.
    // Returning 2 keeps the halves together, so callers that split or measure text never cut
    // between them. A high surrogate with no partner is escaped alone.
    if (QChar::isHighSurrogate(c) && i + 1 < n && aText[i + 1].isLowSurrogate()) {
        AppendEscape(aOut, aText[i + 1].unicode());
        return 2;
    }
    return 1;
}

} // namespace

// Shared by the plain and the splitting conversions, so the same text gives the same bytes
// whichever one is used. It appends to aOut and leaves what is already there.
void TDxfOutput::AppendEncoded(std::string &aOut, const QString &aText)
{
    const QChar *text = aText.constData();
    const qsizetype n = aText.size();
    for (qsizetype i = 0; i < n;) {
        // Numbers, handles and most names are plain ASCII.
        const char16_t c = text[i].unicode();
        // The backslash is kept off this fast path because its output depends on the two
        // characters after it, which AppendCharacter looks at.
        if (c >= 32 && c < 128 && c != u'\\') {
            aOut.push_back(char(c));
            ++i;
        } else {
            i += AppendCharacter(aOut, text, i, n);
        }
    }
}

std::string TDxfOutput::ToCp1250(const QString &aText)
{
    std::string out;
    // One byte per code unit is the least the result can take; escapes make it grow beyond the
    // reserve.
    out.reserve(size_t(aText.size()));
    AppendEncoded(out, aText);
    return out;
}

// Cuts a long text into pieces of at most aMaxBytes encoded bytes, so that a caller can spread it
// over several groups. The pieces joined together equal the output of AppendEncoded, and an empty
// text gives one empty piece, not an empty list.
std::vector<std::string> TDxfOutput::SplitEncoded(const QString &aText, size_t aMaxBytes)
{
    // A code unit takes at most 7 bytes, so with a limit of 250 a text of up to 35 units needs 245
    // bytes at most and the measuring below can be skipped.
    if (size_t(aText.size()) <= aMaxBytes / 7) { // fits even if every character is escaped
        std::vector<std::string> one(1);
        AppendEncoded(one.back(), aText);
        return one;
    }
    // The list starts with one empty piece so that back() is valid from the first character on.
    std::vector<std::string> pieces(1);
    std::string ch;
    const QChar *text = aText.constData();
    const qsizetype n = aText.size();
    for (qsizetype i = 0; i < n;) {
        ch.clear();
        i += AppendCharacter(ch, text, i, n);
        // The length is tested for the whole character, so an escape is not broken in two: with a
        // limit of 10, two escaped characters give two pieces, as 7 + 7 is over 10. The test for
        // an empty piece stops a blank one being left behind when a single character is longer
        // than the limit; that character then forms an overlong piece by itself.
        if (pieces.back().size() + ch.size() > aMaxBytes && !pieces.back().empty())
            pieces.emplace_back();
        pieces.back() += ch;
    }
    return pieces;
}

// Tells how much of the text fits in aMaxBytes once encoded. The result counts code units of
// aText, not bytes, and so can be used to cut the QString. It is 0 when even the first character
// does not fit, which a caller that loops must be ready for.
qsizetype TDxfOutput::FitEncoded(const QString &aText, size_t aMaxBytes)
{
    std::string ch;
    size_t bytes = 0;
    const QChar *text = aText.constData();
    const qsizetype n = aText.size();
    qsizetype i = 0;
    while (i < n) {
        ch.clear();
        const qsizetype taken = AppendCharacter(ch, text, i, n);
        // Stopping before the character is counted leaves i at a character boundary, so an escape
        // or a surrogate pair stays whole.
        if (bytes + ch.size() > aMaxBytes)
            break;
        bytes += ch.size();
        i += taken;
    }
    return i;
}

// The number in the message is FLines + 1 because the offending line has not been counted yet.
// Thrown during WriteFile, the exception ends in its catch blocks and the target file is not
// replaced.
void TDxfOutput::LineTooLong() const
{
    throw EDxfWriteError(TranslateUserMsg(QStringLiteral("msgDxfWriteLineTooLong"),
                                          QStringLiteral("wiersz %1 miałby ponad %2 bajtów, a tak długiego wiersza "
                                                         "czytnik DXF nie przeczyta"))
                             .arg(FLines + 1)
                             .arg(MaxLineLength));
}

// ---------------------------------------------------------------------------------------------
// Construction

TCadModelDxfWriter::TCadModelDxfWriter(const std::shared_ptr<ICadModelDocument> &document)
{
    Init();
    FDocument = document;
    // A null document leaves both members null; the constructor accepts that and WriteFile refuses
    // with a message.
    Fentities = document ? document->Get_ModelSpace() : nullptr;
}

// Writes a bare set of entities. The tables come from the document the set belongs to, or from a
// new one made here when it belongs to none.
TCadModelDxfWriter::TCadModelDxfWriter(const std::shared_ptr<ICadModelEntities> &entities)
{
    Init();
    Fentities = entities;
    FDocument = entities ? entities->Get_Document() : nullptr;
    if (!FDocument) {
        FDocument = CmDocument::Create();
        // The flag changes later steps: WriteFile fills the new document's tables from the
        // entities, and the sections write fixed layer colours, lineweights and block contents in
        // place of values that this document does not hold.
        IsDummyDocument = true;
    }
}

TCadModelDxfWriter::~TCadModelDxfWriter() = default;

// Runs in both constructors, since WriteFile clears this set without testing it for null.
void TCadModelDxfWriter::Init()
{
    TooLongXDataEntities = std::make_shared<CmEntities>();
}

// Turns the counter into upper-case hexadecimal and then steps it, so DxfHandle is the next free
// number, not the last one used. With DxfHandle at 255 the result is "FF" and the counter becomes
// 256. Handles of new objects must come from here, or the seed written at the end could name one
// that is in use.
std::string TCadModelDxfWriter::IssueHandle()
{
    char tmp[20];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, DxfHandle, 16);
    ++DxfHandle;
    // to_chars writes no terminator; the length is the distance to the end pointer it returns.
    std::string h(tmp, size_t(r.ptr - tmp));
    for (char &c : h)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return h;
}

// Keeps a list of the objects in the order they are written to ENTITIES. It does nothing outside
// that pass, so the contents of blocks, written through the same entity code, stay out of the
// list.
void TCadModelDxfWriter::NoteObject(const std::string &aHandle, bool aTopLevel)
{
    if (!FNotingObjects)
        return;
    TWrittenObject object;
    object.TopLevel = aTopLevel;
    qint64 value = 0;
    const char *end = aHandle.data() + aHandle.size();
    const auto r = std::from_chars(aHandle.data(), end, value, 16);
    // The whole string must be a hexadecimal number: "1G" stops the parse before the end and is
    // refused. The object is still listed then, with Handle at its default, so the list keeps its
    // order and length.
    if (!aHandle.empty() && r.ec == std::errc() && r.ptr == end && value >= 0)
        object.Handle = value;
    WrittenObjects.push_back(object);
}

void TCadModelDxfWriter::NoteObject(const QString &aHandle, bool aTopLevel)
{
    // The flag is tested here as well to spare the string conversion when nothing is being noted.
    if (FNotingObjects)
        NoteObject(aHandle.toStdString(), aTopLevel);
}

// The two model space spellings must match in full, while the paper space ones are prefixes, so
// "*Paper_Space0" counts too. WriteBlocks uses the answer to leave such blocks without contents.
bool TCadModelDxfWriter::IsStandardModelBlockName(const QString &BlockName)
{
    if (!BlockName.startsWith(QLatin1Char('*')))
        return false;
    return BlockName == QLatin1String("*Model_Space") || BlockName == QLatin1String("*MODEL_SPACE")
        || BlockName.startsWith(QLatin1String("*Paper_Space")) || BlockName.startsWith(QLatin1String("*PAPER_SPACE"));
}

// The pattern is "#", a digit 0 to 2 and at least one more character: "#0Standard" qualifies, "#0"
// and "#3X" do not. The minimum length guarantees that a name is left when WriteObjects cuts off
// the first two characters.
bool TCadModelDxfWriter::IsMultiLineStyleName(const QString &LineStyleName)
{
    if (LineStyleName.size() <= 2 || LineStyleName.at(0) != QLatin1Char('#'))
        return false;
    const QChar c = LineStyleName.at(1);
    return c == QLatin1Char('0') || c == QLatin1Char('1') || c == QLatin1Char('2');
}

// ---------------------------------------------------------------------------------------------
// Names

QString TCadModelDxfWriter::DxfSafeName(const QString &aName, bool aKeepLeadingStar)
{
    // Each forbidden or control character is replaced by one underscore, so the length is kept:
    // "A/B:C" becomes "A_B_C". Two different names can end up the same this way; TNameMap tells
    // them apart.
    static const QString forbidden = QStringLiteral("<>/\\\":;?*|=`");
    QString out = aName;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        // The star is let through at the first position only, for block names such as
        // "*Model_Space"; a star further on is replaced.
        if (i == 0 && aKeepLeadingStar && c == QLatin1Char('*'))
            continue;
        if (c.unicode() < 32 || c.unicode() == 127 || forbidden.contains(c))
            out[i] = QLatin1Char('_');
    }
    return out;
}

// Names that need no change claim themselves in the first pass, before the changed ones are worked
// out in the second. With the table "A/B", "A_B" the second name stays "A_B" and the first becomes
// "A_B_2"; in a single pass the valid name would be the one to change. KeepLeadingStar must be set
// before the call.
void TCadModelDxfWriter::TNameMap::Reset(const QStringList &aTableNames)
{
    Written.clear();
    Taken.clear();
    for (const QString &name : aTableNames) {
        // Names that differ in case alone share one entry, and the first spelling in the table is
        // the one written for both.
        if (DxfSafeName(name, KeepLeadingStar) == name && !Written.contains(name.toUpper())) {
            Written.insert(name.toUpper(), name);
            Taken.insert(name.toUpper());
        }
    }
    for (const QString &name : aTableNames)
        Out(name);
}

// Gives the name under which aName stands in the file and remembers it, so a table record and the
// entities that refer to it agree. A name not seen by Reset is still made unique and stored, but
// that adds no record to the table.
QString TCadModelDxfWriter::TNameMap::Out(const QString &aName)
{
    const QString key = aName.toUpper();
    if (const auto it = Written.constFind(key); it != Written.constEnd())
        return it.value();
    const QString safe = DxfSafeName(aName, KeepLeadingStar);
    QString name = safe;
    // Suffixes start at 2 and rise until the name is free, compared without regard to case: "A_B",
    // then "A_B_2", then "A_B_3".
    for (int k = 2; Taken.contains(name.toUpper()); ++k)
        name = safe + QLatin1Char('_') + QString::number(k);
    Written.insert(key, name);
    Taken.insert(name.toUpper());
    return name;
}

// Fills the three name maps from the document's tables. It has to run after WriteFile has added
// its own linetype and block, so that those take part in settling clashes, and before the first
// section, since the header already uses the maps.
void TCadModelDxfWriter::PrepareNames()
{
    QStringList layers, blocks, linetypes;
    if (auto table = FDocument->Get_Layers()) {
        for (int i = 0; i < table->Get_Count(); ++i) {
            if (auto item = table->Item(i))
                layers << item->Get_Name();
        }
    }
    if (auto table = FDocument->Get_Blocks()) {
        for (int i = 0; i < table->Get_Count(); ++i) {
            if (auto item = table->Item(i))
                blocks << item->Get_Name();
        }
    }
    if (auto table = FDocument->Get_Linetypes()) {
        for (int i = 0; i < table->Get_Count(); ++i) {
            if (auto item = table->Item(i)) {
                QString name = item->Get_Name();
                // The same normalization is applied in WriteHeader and WriteLinetypeTable before
                // they ask the map. If one of them differed, its key would not be found and a
                // second name would be made. Multi-line styles are exempt, because their names are
                // recognised by the "#" prefix.
                if (!dxfMicroStationMode && !IsMultiLineStyleName(name))
                    NormalizeLinetypeName(name);
                linetypes << name;
            }
        }
    }
    // The flags come before Reset, which reads them while it cleans the names.
    FLayerNames.KeepLeadingStar = false;
    FBlockNames.KeepLeadingStar = true;
    FLinetypeNames.KeepLeadingStar = false;
    FLayerNames.Reset(layers);
    FBlockNames.Reset(blocks);
    FLinetypeNames.Reset(linetypes);
}

// An empty layer name means layer "0" here, so a group 8 is not left blank for an entity without a
// layer.
QString TCadModelDxfWriter::LayerOut(const QString &aName)
{
    return FLayerNames.Out(aName.isEmpty() ? QStringLiteral("0") : aName);
}

// ---------------------------------------------------------------------------------------------
// Renumbering

namespace {

// In these modes the parts of a complex after the first, and the holes of an outline, carry
// "LINK=" and the handle of the object they belong to.
bool IsLinkMode(TCadModelDxfWriter::TComplexEntityOperation aOp)
{
    return aOp == TCadModelDxfWriter::TComplexEntityOperation::coDropAndLink
        || aOp == TCadModelDxfWriter::TComplexEntityOperation::coLinkAndCreateGroup;
}

// In these modes WriteObjects writes a GROUP for the complexes of the drawing.
// coLinkAndCreateGroup belongs to both this set and the link set, so the two tests are independent
// and not alternatives.
bool IsGroupMode(TCadModelDxfWriter::TComplexEntityOperation aOp)
{
    return aOp == TCadModelDxfWriter::TComplexEntityOperation::coCreateGroup
        || aOp == TCadModelDxfWriter::TComplexEntityOperation::coLinkAndCreateGroup;
}

/// Kinds that the entity writer puts into the file; only they take handles.
bool IsWrittenKind(const std::shared_ptr<ICadModelEntity> &e)
{
    // The list has to agree with what the entity writer really writes. A kind missing here would
    // be written without a handle of its own, and one too many would use up a number for nothing.
    switch (e->Get_EntityType()) {
    case cmePolyline:
    case cmePolyarc:
    case cmeArc:
    case cmeCircle:
    case cmeEllipse:
    case cmePoint:
    case cmeSymbol:
    case cmeText:
    case cmeNone:
        return true;
    case cmeComplex: {
        // An empty complex writes nothing.
        auto c = std::dynamic_pointer_cast<ICadModelComplexEntity>(e);
        // A failed cast or a missing member list counts as empty.
        return c && c->Get_Members() && c->Get_Members()->Get_Count() > 0;
    }
    default:
        return false;
    }
}

} // namespace

namespace dxfwriter_detail {

// True for the polygons whose holes go into a hatch. AssignSubHandles relies on it to give no
// handles to such holes.
bool IsFilledShape(ICadModelPolylineEntity &aPolyline)
{
    const int polyType = aPolyline.Get_PolyType();
    return polyType == 4 || polyType == 5 || TCadModelDxfWriter::IsMultiLineStyleName(aPolyline.Get_Linetype());
}

// Makes a hole look like and point to its outline. The outline must have its final handle by now,
// as the link text is built from it: for an outline 2A the hole gets "LINK=2A".
void LinkInteriorRing(const std::shared_ptr<ICadModelEntity> &aOutline, const std::shared_ptr<ICadModelEntity> &aHole,
                      const QString &aHandle, bool aLink)
{
    aHole->Set_Handle(aHandle);
    aHole->CopyPropertiesFromEntity(aOutline);
    if (aLink)
        aHole->Set_XDataString(QStringLiteral("LINK=") + aOutline->Get_Handle());
}

/// Gives the objects written with an entity (attributes, leaders, complex members) their
/// handles, in the order the entity writer writes them. Attributes with an empty text are not
/// written and take none. aRecord, when set, is told each object's handle before and after, so
/// that a link naming an attribute or a member follows it as a link naming an entity does.
void AssignSubHandles(const std::shared_ptr<ICadModelEntity> &e, const std::function<std::string()> &aIssue,
                      TCadModelDxfWriter::TComplexEntityOperation aOp,
                      const std::function<void(const QString &aOld, const QString &aNew)> &aRecord)
{
    // The old handle is read before it is overwritten, and an object that had none is not
    // reported, since nothing could have referred to it.
    const auto renew = [&aIssue, &aRecord](ICadModelBaseObject &aObject) {
        const QString old = aObject.Get_Handle();
        const QString handle = QString::fromStdString(aIssue());
        aObject.Set_Handle(handle);
        if (aRecord && !old.isEmpty())
            aRecord(old, handle);
    };
    switch (e->Get_EntityType()) {
    case cmeSymbol: {
        auto s = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e);
        if (!s || s->Get_Name().isEmpty() || !s->HasAttributes())
            break;
        auto attrs = s->GetAttributes();
        const int n = attrs->Get_Count();
        // Texts are numbered in a first pass and leaders in a second. Two attributes A and B that
        // both have leaders take their handles in the order A, B, leader of A, leader of B.
        for (int i = 0; i < n; ++i) {
            auto a = std::dynamic_pointer_cast<ICadModelTextEntity>(attrs->Item(i));
            if (a && !a->Get_TextString().isEmpty())
                renew(*a);
        }
        for (int i = 0; i < n; ++i) {
            auto a = std::dynamic_pointer_cast<ICadModelTextEntity>(attrs->Item(i));
            if (a && a->Get_Leader())
                renew(*a->Get_Leader());
        }
        break;
    }
    case cmeText: {
        auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(e);
        if (t && t->Get_Leader())
            renew(*t->Get_Leader());
        break;
    }
    case cmePolyline:
    case cmePolyarc: {
        // The holes of an outline are written after it as closed polylines of their own, linked
        // to it as the parts of a complex are; a filled shape keeps them in its hatch.
        auto p = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e);
        // ExistingInteriors may give nothing, and a filled shape is treated the same way: no holes
        // to number.
        const auto interiors = p && !IsFilledShape(*p) ? ExistingInteriors(*p) : nullptr;
        if (!interiors)
            break;
        for (int i = 0; i < interiors->Get_Count(); ++i)
            if (const auto hole = interiors->Item(i)) {
                // Read before LinkInteriorRing replaces the handle; afterwards the old value would
                // be lost for the record.
                const QString old = hole->Get_Handle();
                const QString handle = QString::fromStdString(aIssue());
                LinkInteriorRing(e, hole, handle, IsLinkMode(aOp));
                if (aRecord && !old.isEmpty())
                    aRecord(old, handle);
            }
        break;
    }
    case cmeComplex: {
        auto c = std::dynamic_pointer_cast<ICadModelComplexEntity>(e);
        auto members = c ? c->Get_Members() : nullptr;
        if (!members || members->Get_Count() == 0)
            break;
        // The complex must already carry its new handle: it is passed on to the first member and
        // named in the links of the others.
        const QString handle = e->Get_Handle();
        const bool link = IsLinkMode(aOp);
        for (int i = 0; i < members->Get_Count(); ++i) {
            auto m = members->Item(i);
            if (!m)
                continue;
            if (i == 0) {
                // The first member is the complex entity in the drawing: a link to it goes there.
                const QString old = m->Get_Handle();
                // No number is issued for the first member. A complex 30 with three plain members
                // gives them 30, 31 and 32, so the complex's own handle stays valid although no
                // object is written for the complex itself.
                m->Set_Handle(handle);
                if (aRecord && !old.isEmpty())
                    aRecord(old, handle);
                // The first member stands for the complex and so takes over its extended data; the
                // members after it get the link text in that place.
                if (link)
                    m->Set_XDataString(e->Get_XDataString());
            } else {
                // Skipped before renew, so that a member that is not written takes no handle.
                if (!IsWrittenKind(m))
                    continue;
                renew(*m);
                if (link)
                    m->Set_XDataString(QStringLiteral("LINK=") + handle);
            }
            m->CopyPropertiesFromEntity(e);
            // The member's handle is set by now, as the recursion needs: a nested complex hands it
            // on to its own first member. What belongs to a member is numbered before the next
            // member, so the numbers run depth first.
            AssignSubHandles(m, aIssue, aOp, aRecord);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace dxfwriter_detail

// Gives new handles to the entities that will be written and to what is written with them, and
// keeps the way from old to new in OldHandlesList when that is asked for. The handles are stored
// in the model's own objects, not in a copy.
void TCadModelDxfWriter::Renumber()
{
    auto issue = [this] { return IssueHandle(); };
    // The first handle an old one meets wins, as for the entities themselves.
    std::function<void(const QString &, const QString &)> record;
    // Left empty when the map is not wanted; AssignSubHandles tests the function before calling
    // it.
    if (OldHandlesNeeded)
        record = [this](const QString &aOld, const QString &aNew) {
            if (!OldHandlesList.contains(aOld))
                OldHandlesList.insert(aOld, aNew);
        };
    auto en = Fentities->GetEnumerator();
    while (en && en->MoveNext()) {
        auto e = en->GetCurrent();
        if (!e || !IsWrittenKind(e))
            continue;
        const QString old = e->Get_Handle();
        const QString handle = QString::fromStdString(IssueHandle());
        e->Set_Handle(handle);
        // Duplicate old handles do occur as keys: the first entity met keeps the entry, and later
        // ones with the same old handle do not overwrite it.
        if (OldHandlesNeeded && !old.isEmpty() && !OldHandlesList.contains(old))
            OldHandlesList.insert(old, handle);
        // Called after Set_Handle because links and first members copy the entity's new handle.
        dxfwriter_detail::AssignSubHandles(e, issue, ComplexEntityOperation, record);
    }
}

// The alternative to Renumber. New numbers come from DxfHandle, so that counter has to start above
// the handles that are kept for them to stay unique.
void TCadModelDxfWriter::IssueMissingHandles()
{
    // Entities keep their handles; one that has none gets the next of the file's own, with what
    // is written with it, since an empty group 5 makes the file unreadable.
    auto issue = [this] { return IssueHandle(); };
    auto en = Fentities->GetEnumerator();
    while (en && en->MoveNext()) {
        auto e = en->GetCurrent();
        // An entity that has a handle is skipped together with its attributes, leaders and
        // members, which keep theirs.
        if (!e || !IsWrittenKind(e) || !e->Get_Handle().isEmpty())
            continue;
        e->Set_Handle(QString::fromStdString(IssueHandle()));
        // The empty function means that no old handles are recorded for the objects below the
        // entity.
        dxfwriter_detail::AssignSubHandles(e, issue, ComplexEntityOperation, {});
    }
}

// ---------------------------------------------------------------------------------------------
// WriteFile

namespace {

QString WriteErrorText(const QString &aPath, const QString &aReason)
{
    // Both values go into one arg call, which fills the places in a single pass; a path that
    // contains "%2" therefore stays as it is.
    return TranslateUserMsg(QStringLiteral("msgDxfWriteFailed"), QStringLiteral("Błąd zapisu pliku DXF \"%1\": %2."))
        .arg(aPath, aReason);
}

/// Why the target cannot be written, or empty. A target that exists must be a regular file:
/// the finished file is renamed over it, which would replace a device, a FIFO or a socket.
QString TargetError(const QString &aPath)
{
    if (aPath.isEmpty())
        return TranslateUserMsg(QStringLiteral("msgDxfWriteNoName"), QStringLiteral("Nie podano nazwy pliku DXF."));
    // The system calls need the name as bytes in the encoding of the file system, not as UTF-16.
    const QByteArray name = QFile::encodeName(aPath);
    struct stat st{};
    // stat follows symbolic links, so the tests see the file a link points to. When it fails, as
    // it does for a file that does not exist yet, the folder tests below decide.
    if (::stat(name.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return TranslateUserMsg(QStringLiteral("msgDxfWriteTargetIsFolder"),
                                    QStringLiteral("\"%1\" jest folderem, a nie plikiem: nie zapisano w nim pliku DXF."))
                .arg(aPath);
        if (!S_ISREG(st.st_mode))
            return TranslateUserMsg(QStringLiteral("msgDxfWriteTargetNotRegular"),
                                    QStringLiteral("\"%1\" nie jest zwykłym plikiem (to urządzenie, potok lub gniazdo): "
                                                   "nie zapisano do niego pliku DXF."))
                .arg(aPath);
        // Replacing by rename needs rights to the folder alone, so without this test a file the
        // user may not write to would still be replaced.
        if (::access(name.constData(), W_OK) != 0)
            return TranslateUserMsg(QStringLiteral("msgDxfWriteFileDenied"),
                                    QStringLiteral("Brak uprawnień do zapisu pliku \"%1\"."))
                .arg(aPath);
    }
    const QString folder = QFileInfo(aPath).absolutePath();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.exists() || !folderInfo.isDir())
        return TranslateUserMsg(QStringLiteral("msgDxfWriteNoFolder"), QStringLiteral("Folder \"%1\" nie istnieje."))
            .arg(folder);
    // Write and search rights are both needed to create the temporary file in the folder and
    // rename it there.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return TranslateUserMsg(QStringLiteral("msgDxfWriteFolderDenied"),
                                QStringLiteral("Brak uprawnień do zapisu w folderze \"%1\"."))
            .arg(folder);
    return {};
}

} // namespace

// Runs the whole save: clears the results of an earlier call, tests the target, settles names and
// handles, writes the sections to a temporary file and patches the seed. It returns false with the
// reason in FLastError. DxfHandle is not reset, so a second call on the same writer goes on
// numbering where the first one stopped.
bool TCadModelDxfWriter::WriteFile(const QString &path)
{
    OldHandlesList.clear();
    WrittenObjects.clear();
    FNotingObjects = false;
    TooLongXDataEntities->Clear();
    FWarnings.clear();
    FLastError.clear();
    FBlockOwner.clear();
    if (!Fentities || !FDocument) {
        FLastError = WriteErrorText(path, TranslateUserMsg(QStringLiteral("msgDxfWriteNothing"),
                                                           QStringLiteral("brak rysunku do zapisania")));
        return false;
    }
    // Refused before anything changes in the model.
    FLastError = TargetError(path);
    if (!FLastError.isEmpty())
        return false;
    try {
        // Issued first because the layer records in TABLES already name this object, which is
        // written as the last one in OBJECTS. From here on the model is changed, and a later
        // failure does not undo the new handles or table entries.
        plotstylehnd = IssueHandle();
        // Gives the multi-line style dictionary its "Standard" entry, which $CMLSTYLE in the
        // header names; WriteObjects drops the "#0".
        FDocument->Get_Linetypes()->GetOrCreate(QStringLiteral("#0Standard"));
        if (IsDummyDocument)
            EnsureEntityTables(FDocument, Fentities, false);
        // The block must be in the table before the names and the block records are made, since
        // WriteBlocks meets it by walking that table.
        if (!DxfWriterAllEntitiesAsSingleBlockName.isEmpty())
            FDocument->Get_Blocks()->GetOrCreate(DxfWriterAllEntitiesAsSingleBlockName);
        PrepareNames();
        if (AssignNewHandlesNeeded)
            Renumber();
        else
            IssueMissingHandles();
        // DxfHandle points at the next free number, hence the minus one. Handles above this value
        // belong to tables, blocks and objects issued while the sections are written.
        LastEntityHandle = DxfHandle - 1;

        // The file is written beside the target and renamed over it only when complete; a
        // failure anywhere leaves the target as it was and no temporary file behind. The
        // replaced file's permissions are kept.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            FLastError = TranslateUserMsg(QStringLiteral("msgDxfWriteCannotCreate"),
                                          QStringLiteral("Nie można utworzyć pliku DXF \"%1\": %2."))
                             .arg(path, file.errorString());
            return false;
        }
        TDxfOutput out(&file);
        WriteSections(out);
        out.G("  0", "EOF");
        // What is still in the output's buffer has to reach the file before the seek below, or it
        // would be written at the seed's position.
        out.Flush();

        // The handle seed is known only now: patch the placeholder (13 bytes) in place.
        const std::string seed = IssueHandle();
        // The patch overwrites the group code, the line break and the ten digits of the
        // placeholder. It is padded on the left, where blanks before a group code do no harm: the
        // seed 2F4 gives seven blanks, "5", CR, LF and "2F4", 13 bytes in all.
        std::string patch = "5\r\n" + seed;
        if (patch.size() < 13)
            patch.insert(0, 13 - patch.size(), ' ');
        // A seed of more than ten digits would make the patch longer than its place and overwrite
        // what follows, so that counts as a failure like a seek or write error.
        if (patch.size() != 13 || !file.seek(aHandSeedPosition)
            || file.write(patch.data(), qint64(patch.size())) != qint64(patch.size())) {
            FLastError = WriteErrorText(path, file.errorString());
            // Leaving without commit makes QSaveFile drop the temporary file.
            return false;
        }
        // The target is replaced here and nowhere earlier. A full disk may also show up only at
        // this point, so the result has to be tested.
        if (!file.commit()) {
            FLastError = TranslateUserMsg(QStringLiteral("msgDxfWriteCannotReplace"),
                                          QStringLiteral("Nie można zapisać pliku DXF \"%1\" w miejscu docelowym: %2."))
                             .arg(path, file.errorString());
            return false;
        }
    } catch (const Exception &e) {
        // The project's own exceptions come first because their message is a QString; the standard
        // ones need conversion from the local encoding, and anything else gets a general text.
        FLastError = WriteErrorText(path, e.Message());
        return false;
    } catch (const std::exception &e) {
        FLastError = WriteErrorText(path, QString::fromLocal8Bit(e.what()));
        return false;
    } catch (...) {
        FLastError = WriteErrorText(path, TranslateUserMsg(QStringLiteral("msgDxfWriteUnknown"),
                                                           QStringLiteral("nieznany błąd")));
        return false;
    }
    // Reached after a successful commit only, so this warning accompanies a file that was written.
    ReportTooLongXData();
    return true;
}

// Turns the set of entities whose extended data was left out into one warning with their handles.
void TCadModelDxfWriter::ReportTooLongXData()
{
    const int n = TooLongXDataEntities->Get_Count();
    if (n == 0)
        return;
    // A drawing may have thousands of them: the first ones by handle, then the count.
    constexpr int cListed = 50;
    QStringList handles;
    for (int i = 0; i < n && i < cListed; ++i) {
        const QString h = TooLongXDataEntities->Item(i)->Get_Handle();
        handles << (h.isEmpty() ? TranslateUserMsg(QStringLiteral("msgDxfNoHandle"), QStringLiteral("(bez uchwytu)")) : h);
    }
    // With 120 entities the text has 50 handles followed by one item giving the total of 120.
    if (n > cListed)
        handles << TranslateUserMsg(QStringLiteral("msgDxfAndMore"), QStringLiteral("… (razem %1)")).arg(n);
    FWarnings << TranslateUserMsg(QStringLiteral("msgDxfXDataTooLong"),
                                  QStringLiteral("Nie zapisano za długich danych rozszerzonych (ponad %1 znaków) "
                                                 "obiektów: %2."))
                     .arg(DxfWriterMaxXDataBlock)
                     .arg(handles.join(QStringLiteral(", ")));
}

// The order is that of the format, and the steps also depend on it: WriteHeader sets the seed's
// position, WriteTables gives blocks and multi-line styles the handles that WriteBlocks and
// WriteObjects read, and WriteObjects refers to entities already numbered.
void TCadModelDxfWriter::WriteSections(TDxfOutput &f)
{
    WriteHeader(f);
    WriteClasses(f);
    WriteTables(f);
    WriteBlocks(f);
    WriteEntities(f);
    WriteObjects(f);
}

// ---------------------------------------------------------------------------------------------
// Extents

namespace {

// Widens the running box by that of one entity. aMin and aMax are not read until aAny is true, so
// the caller need not set them.
void AddBox(ICadModelEntity &e, bool &aAny, TCadPoint3D &aMin, TCadPoint3D &aMax)
{
    TCadPoint3D lo, hi;
    if (!e.GetBoundingBox(lo, hi))
        return;
    // One infinite or NaN coordinate drops the entity's box as a whole; merged in, it could make
    // the extents of the drawing useless.
    if (!std::isfinite(lo.X) || !std::isfinite(lo.Y) || !std::isfinite(lo.Z) || !std::isfinite(hi.X)
        || !std::isfinite(hi.Y) || !std::isfinite(hi.Z))
        return;
    // The first box is copied, not merged, as there is nothing yet to compare it with.
    if (!aAny) {
        aMin = lo;
        aMax = hi;
        aAny = true;
        return;
    }
    aMin.X = std::min(aMin.X, lo.X);
    aMin.Y = std::min(aMin.Y, lo.Y);
    aMin.Z = std::min(aMin.Z, lo.Z);
    aMax.X = std::max(aMax.X, hi.X);
    aMax.Y = std::max(aMax.Y, hi.Y);
    aMax.Z = std::max(aMax.Z, hi.Z);
}

/// The box of an entity as written: with the attributes and leaders written beside it.
void AddWrittenBox(const std::shared_ptr<ICadModelEntity> &e, bool &aAny, TCadPoint3D &aMin, TCadPoint3D &aMax)
{
    // Each case adds what goes with the entity and then breaks to the common call at the end,
    // which adds the entity itself. Cases that return have no box of their own to add.
    switch (e->Get_EntityType()) {
    case cmeNone: return; // written as an invisible point
    case cmeText:
        if (auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(e); t && t->Get_Leader())
            AddBox(*t->Get_Leader(), aAny, aMin, aMax);
        break;
    case cmeSymbol:
        if (auto s = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e); s && s->HasAttributes()) {
            auto attrs = s->GetAttributes();
            for (int i = 0; i < attrs->Get_Count(); ++i) {
                auto a = std::dynamic_pointer_cast<ICadModelTextEntity>(attrs->Item(i));
                // Attributes without text are not written, so neither they nor their leaders may
                // widen the extents.
                if (!a || a->Get_TextString().isEmpty())
                    continue;
                AddBox(*a, aAny, aMin, aMax);
                if (a->Get_Leader())
                    AddBox(*a->Get_Leader(), aAny, aMin, aMax);
            }
        }
        break;
    case cmeComplex:
        if (auto c = std::dynamic_pointer_cast<ICadModelComplexEntity>(e); c && c->Get_Members()) {
            auto members = c->Get_Members();
            for (int i = 0; i < members->Get_Count(); ++i) {
                // Members are added by the same rules, so nested complexes and attributes of
                // member symbols are counted too.
                if (auto m = members->Item(i))
                    AddWrittenBox(m, aAny, aMin, aMax);
            }
        }
        return;
    default: break;
    }
    AddBox(*e, aAny, aMin, aMax);
}

} // namespace

// Returns false when no entity gave a usable box, and the two points are then left as they were.
// Only the entities being written are walked, not the contents of blocks on their own.
bool TCadModelDxfWriter::DrawingExtents(TCadPoint3D &aMin, TCadPoint3D &aMax)
{
    bool any = false;
    auto en = Fentities->GetEnumerator();
    while (en && en->MoveNext()) {
        if (auto e = en->GetCurrent(); e && IsWrittenKind(e))
            AddWrittenBox(e, any, aMin, aMax);
    }
    return any;
}

// ---------------------------------------------------------------------------------------------
// HEADER

void TCadModelDxfWriter::WriteHeader(TDxfOutput &f)
{
    f.G("  0", "SECTION");
    f.G("  2", "HEADER");
    // Small helpers for the fixed variables: group 9 with the name, then the value under the code
    // that belongs to that variable. point3 repeats one value for X, Y and Z.
    auto var = [&f](std::string_view name, std::string_view code, std::string_view value) {
        f.G("9", name);
        f.G(code, value);
    };
    auto vars = [&var](std::initializer_list<std::string_view> names, std::string_view code, std::string_view value) {
        for (auto n : names)
            var(n, code, value);
    };
    auto point3 = [&f](std::string_view name, std::string_view v) {
        f.G("9", name);
        f.G("10", v);
        f.G("20", v);
        f.G("30", v);
    };
    auto point2 = [&f](std::string_view name, std::string_view x, std::string_view y) {
        f.G("9", name);
        f.G("10", x);
        f.G("20", y);
    };

    var("$ACADVER", "  1", "AC1015");
    var("$ACADMAINTVER", " 70", "     6");
    // The code page every text value is written in (TDxfOutput).
    var("$DWGCODEPAGE", "  3", "ansi_" + std::to_string(rvx_detail::AnsiCodePageNumber));
    point3("$INSBASE", "0.000");
    // The drawing's extents, so that a CAD program's zoom to extents shows it at once.
    TCadPoint3D extMin, extMax;
    // Extents are computed before the tables are written and need nothing from them.
    if (DrawingExtents(extMin, extMax)) {
        f.G("9", "$EXTMIN");
        f.GPoint("10", "20", "30", extMin);
        f.G("9", "$EXTMAX");
        f.GPoint("10", "20", "30", extMax);
    } else { // nothing placed: a square at the origin, as the limits
        point3("$EXTMIN", "0.000");
        point3("$EXTMAX", "100.000");
    }
    point2("$LIMMIN", "0.000", "0.000");
    point2("$LIMMAX", "100.000", "100.000");
    var("$ORTHOMODE", "70", "0");
    vars({"$REGENMODE", "$FILLMODE"}, "70", "1");
    vars({"$QTEXTMODE", "$MIRRTEXT"}, "70", "0");
    var("$REGENMODE", "70", "1");
    // The drawing's global linetype scale as read, 1 when the document has none.
    {
        bool ok = false;
        const double ltScale = FDocument->GetVariable(QStringLiteral("LTSCALE")).toDouble(&ok);
        f.G("9", "$LTSCALE");
        // A missing, unreadable, zero, negative or infinite scale is written as "1.000", and so is
        // a plain 1; a scale of 2.5 goes out as its own number.
        const bool given = ok && ltScale > 0 && std::isfinite(ltScale) && ltScale != 1.0;
        f.GA("40", given ? InvariantFloatToStr(ltScale) : QStringLiteral("1.000"));
    }
    var("$ATTMODE", "70", "1");
    f.G("9", "$TEXTSIZE");
    // A value that is not a number converts to 0 and is written as such.
    f.GF("40", FDocument->GetVariable(QStringLiteral("TEXTSIZE")).toDouble(), 6);
    var("$TRACEWID", "40", "1.000");
    f.G("9", "$TEXTSTYLE");
    // Must be made by the same call as the name of the record in the STYLE table, which is also
    // what $DIMTXSTY names below; otherwise the header would refer to a style the file does not
    // have.
    f.GRaw("7", DxfSafeName(DxfWriterFontName));
    auto layer = FDocument->Get_ActiveLayer();
    f.G("9", "$CLAYER");
    // LayerOut gives the name as it stands in the LAYER table. Without an active layer the value
    // is empty.
    f.GRaw("8", layer ? LayerOut(layer->Get_Name()) : QString());
    auto linetype = FDocument->Get_ActiveLinetype();
    f.G("9", "$CELTYPE");
    QString linetypeName = linetype ? linetype->Get_Name() : QString();
    if (!linetypeName.isEmpty() && !dxfMicroStationMode && !IsMultiLineStyleName(linetypeName))
        NormalizeLinetypeName(linetypeName);
    // An empty name goes round the map, which would otherwise store it as a linetype name of its
    // own.
    f.GRaw("6", linetypeName.isEmpty() ? linetypeName : FLinetypeNames.Out(linetypeName));
    f.G("9", "$CECOLOR");
    f.GI("62", FDocument->Get_ActiveColor());
    f.G("9", "$CELTSCALE");
    f.GF("40", FDocument->GetVariable(QStringLiteral("CELTSCALE")).toDouble(), 6);
    var("$DISPSILH", "70", "0");
    var("$DIMSCALE", "40", "1.000");
    var("$DIMASZ", "40", "2.500");
    var("$DIMEXO", "40", "0.625");
    var("$DIMDLI", "40", "3.750");
    vars({"$DIMRND", "$DIMDLE"}, "40", "0.000");
    var("$DIMEXE", "40", "1.250");
    vars({"$DIMTP", "$DIMTM"}, "40", "0.000");
    vars({"$DIMTXT", "$DIMCEN"}, "40", "2.500");
    var("$DIMTSZ", "40", "0.000");
    vars({"$DIMTOL", "$DIMLIM", "$DIMTIH", "$DIMTOH", "$DIMSE1", "$DIMSE2"}, "70", "0");
    var("$DIMTAD", "70", "1");
    var("$DIMZIN", "70", "8");
    var("$DIMBLK", "1", "");
    vars({"$DIMASO", "$DIMSHO"}, "70", "1");
    vars({"$DIMPOST", "$DIMAPOST"}, "1", "");
    var("$DIMALT", "70", "0");
    var("$DIMALTD", "70", "3");
    var("$DIMALTF", "40", "0.039");
    var("$DIMLFAC", "40", "1.000");
    var("$DIMTOFL", "70", "1");
    var("$DIMTVP", "40", "0.000");
    vars({"$DIMTIX", "$DIMSOXD", "$DIMSAH"}, "70", "0");
    vars({"$DIMBLK1", "$DIMBLK2"}, "1", "");
    var("$DIMSTYLE", "2", "ISO-25");
    vars({"$DIMCLRD", "$DIMCLRE", "$DIMCLRT"}, "70", "0");
    var("$DIMTFAC", "40", "1.000");
    var("$DIMGAP", "40", "0.625");
    vars({"$DIMJUST", "$DIMSD1", "$DIMSD2", "$DIMTOLJ"}, "70", "0");
    var("$DIMTZIN", "70", "8");
    vars({"$DIMALTZ", "$DIMALTTZ", "$DIMUPT"}, "70", "0");
    vars({"$DIMDEC", "$DIMTDEC", "$DIMALTU"}, "70", "2");
    var("$DIMALTTD", "70", "3");
    f.G("9", "$DIMTXSTY");
    f.GRaw("7", DxfSafeName(DxfWriterFontName));
    vars({"$DIMAUNIT", "$DIMADEC"}, "70", "0");
    var("$DIMALTRND", "40", "0.000");
    var("$DIMAZIN", "70", "0");
    var("$DIMDSEP", "70", "44");
    var("$DIMATFIT", "70", "3");
    var("$DIMFRAC", "70", "0");
    var("$DIMLDRBLK", "1", "");
    var("$DIMLUNIT", "70", "2");
    vars({"$DIMLWD", "$DIMLWE"}, "70", "-2");
    var("$DIMTMOVE", "70", "0");
    var("$LUNITS", "70", "2");
    var("$LUPREC", "70", "4");
    var("$SKETCHINC", "40", "1.000");
    var("$FILLETRAD", "40", "0.000");
    vars({"$AUNITS", "$AUPREC"}, "70", "0");
    var("$MENU", "1", ".");
    vars({"$ELEVATION", "$PELEVATION", "$THICKNESS"}, "40", "0.000");
    var("$LIMCHECK", "70", "0");
    vars({"$CHAMFERA", "$CHAMFERB", "$CHAMFERC", "$CHAMFERD"}, "40", "0.000");
    var("$SKPOLY", "70", "0");
    // The times here, like the two GUIDs further down, are constants, so the header does not
    // depend on when the file is written.
    var("$TDCREATE", "40", "2454189.435");
    var("$TDUCREATE", "40", "2454189.144");
    var("$TDUPDATE", "40", "2454189.578");
    var("$TDUUPDATE", "40", "2454189.286");
    vars({"$TDINDWG", "$TDUSRTIMER"}, "40", "0.002");
    var("$USRTIMER", "70", "1");
    var("$ANGBASE", "50", "0.000");
    vars({"$ANGDIR", "$PDMODE"}, "70", "0");
    vars({"$PDSIZE", "$PLINEWID"}, "40", "0.000");
    var("$SPLFRAME", "70", "0");
    var("$SPLINETYPE", "70", "6");
    var("$SPLINESEGS", "70", "8");
    // Everything up to the variable name goes out first, so that the position of the seed's
    // placeholder is known; the placeholder has room for ten hexadecimal digits.
    f.Line("9");
    f.Line("$HANDSEED");
    f.Flush();
    // The position is that of the group code line, not of the digits after it.
    aHandSeedPosition = f.Position();
    // The code is written as a bare "5": one character, CR, LF and ten digits make the 13 bytes
    // that WriteFile overwrites. Padding it like the other codes would shift the digits and break
    // the patch.
    f.G("5", "1111111111");
    vars({"$SURFTAB1", "$SURFTAB2", "$SURFTYPE", "$SURFU", "$SURFV"}, "70", "6");
    vars({"$USERI1", "$USERI2", "$USERI3", "$USERI4", "$USERI5"}, "70", "0");
    vars({"$USERR1", "$USERR2", "$USERR3", "$USERR4", "$USERR5"}, "40", "0.000");
    var("$WORLDVIEW", "70", "1");
    var("$SHADEDGE", "70", "3");
    var("$SHADEDIF", "70", "70");
    var("$TILEMODE", "70", "1");
    var("$MAXACTVP", "70", "64");
    point3("$PINSBASE", "0.000");
    var("$PLIMCHECK", "70", "0");
    // The minimum is above the maximum on purpose: inverted extents mark an empty paper space.
    point3("$PEXTMIN", "1E+20");
    point3("$PEXTMAX", "-1E+20");
    point2("$PLIMMIN", "0.000", "0.000");
    point2("$PLIMMAX", "420.000", "297.000");
    var("$UNITMODE", "70", "0");
    var("$VISRETAIN", "70", "1");
    var("$PLINEGEN", "70", "0");
    var("$PSLTSCALE", "70", "1");
    var("$TREEDEPTH", "70", "3020");
    var("$CMLSTYLE", "2", "Standard");
    var("$CMLJUST", "70", "0");
    var("$CMLSCALE", "40", "20.000");
    vars({"$PROXYGRAPHICS", "$MEASUREMENT"}, "70", "1");
    f.G("9", "$CELWEIGHT");
    // For an entity set without a document -1 is written, which means BYLAYER.
    if (IsDummyDocument)
        f.G("370", "-1");
    else
        f.GI("370", FDocument->Get_ActiveLineweight());
    vars({"$ENDCAPS", "$JOINSTYLE"}, "280", "0");
    var("$LWDISPLAY", "290", "1");
    var("$INSUNITS", "70", "0");
    var("$HYPERLINKBASE", "1", "");
    var("$XEDIT", "290", "1");
    var("$CEPSNTYPE", "380", "0");
    var("$PSTYLEMODE", "290", "1");
    var("$FINGERPRINTGUID", "2", "{524C8FE7-B6E9-4386-8FA1-AF0A208456CC}");
    var("$VERSIONGUID", "2", "{CA070152-80C5-4718-8D81-8BEF97485764}");
    var("$EXTNAMES", "290", "1");
    var("$PSVPSCALE", "40", "0.000");
    f.G("  0", "ENDSEC");
}

// ---------------------------------------------------------------------------------------------
// CLASSES

void TCadModelDxfWriter::WriteClasses(TDxfOutput &f)
{
    f.G("  0", "SECTION");
    f.G("  2", "CLASSES");
    // WriteObjects writes objects of the first and third of these classes; a reader looks up such
    // names here, as they are not among the basic DXF types.
    static const char *const classes[][2] = {{"ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault"},
                                             {"DICTIONARYVAR", "AcDbDictionaryVar"},
                                             {"ACDBPLACEHOLDER", "AcDbPlaceHolder"},
                                             {"LAYOUT", "AcDbLayout"}};
    for (const auto &c : classes) {
        f.G("0", "CLASS");
        f.G("1", c[0]);
        f.G("2", c[1]);
        f.G("3", "ObjectDBX Classes");
        f.G("90", "0");
        f.G("280", "0");
        f.G("281", "0");
    }
    f.G("  0", "ENDSEC");
}

// ---------------------------------------------------------------------------------------------
// TABLES

void TCadModelDxfWriter::WriteTables(TDxfOutput &f)
{
    f.G("  0", "SECTION");
    f.G("  2", "TABLES");

    // VPORT
    {
        // The table's handle is kept because the record below names it as its owner in group 330.
        const std::string hT = IssueHandle();
        f.G("  0", "TABLE");
        f.G("  2", "VPORT");
        f.G("  5", hT);
        f.G("330", "0");
        f.G("100", "AcDbSymbolTable");
        f.G("  0", "VPORT");
        f.G("  5", IssueHandle());
        f.G("330", hT);
        f.G("100", "AcDbSymbolTableRecord");
        f.G("100", "AcDbViewportTableRecord");
        f.G("  2", "*ACTIVE");
        // A fixed view of the area around (100, 100), the centre in groups 12 and 22, about 21.15
        // units high by group 40. It is not fitted to the drawing; the header's extents serve for
        // that.
        static const char *const fixed[][2] = {
            {" 70", "     0"}, {" 10", "0.0"}, {" 20", "0.0"}, {" 11", "1.0"}, {" 21", "1.0"},
            {" 12", "100.0"}, {" 22", "100.0"}, {" 13", "0.0"}, {" 23", "0.0"}, {" 14", "10.0"},
            {" 24", "10.0"}, {" 15", "10.0"}, {" 25", "10.0"}, {" 16", "0.0"}, {" 26", "0.0"},
            {" 36", "1.0"}, {" 17", "0.0"}, {" 27", "0.0"}, {" 37", "0.0"}, {" 40", "21.149895407937"},
            {" 41", "1.207317073171"}, {" 42", "50.0"}, {" 43", "0.0"}, {" 44", "0.0"}, {" 50", "0.0"},
            {" 51", "0.0"}, {" 71", "    16"}, {" 72", "   100"}, {" 73", "     1"}, {" 74", "     3"},
            {" 75", "     0"}, {" 76", "     0"}, {" 77", "     0"}, {" 78", "     0"}, {"281", "     0"},
            {" 65", "     1"}, {"110", "0.0"}, {"120", "0.0"}, {"130", "0.0"}, {"111", "1.0"},
            {"121", "0.0"}, {"131", "0.0"}, {"112", "0.0"}, {"122", "1.0"}, {"132", "0.0"},
            {" 79", "     0"}, {"146", "0.0"}};
        for (const auto &g : fixed)
            f.G(g[0], g[1]);
        f.G("  0", "ENDTAB");
    }

    // Linetypes come before layers because the layer records refer to them by name.
    WriteLinetypeTable(f);
    WriteLayerTable(f);

    // STYLE: one record, whatever text styles the document holds.
    f.G("   0", "TABLE");
    f.G("  2", "STYLE");
    f.G("  5", IssueHandle());
    f.G("100", "AcDbSymbolTable");
    f.G(" 0", "STYLE");
    f.G("  5", IssueHandle());
    f.G("100", "AcDbSymbolTableRecord");
    f.G("100", "AcDbTextStyleTableRecord");
    f.GRaw("  2", DxfSafeName(DxfWriterFontName));
    f.G(" 70", "     0");
    f.G(" 40", "0.0");
    f.G(" 41", "0.9");
    f.G(" 50", "0.0");
    f.G(" 71", "     0");
    f.G(" 42", "2.5");
    f.G("  3", "arial.ttf");
    f.G("  4", "");
    f.G("  0", "ENDTAB");

    // Both tables are written empty, yet each still takes a handle.
    for (const char *name : {"VIEW", "UCS"}) {
        f.G("  0", "TABLE");
        f.G("  2", name);
        f.G("  5", IssueHandle());
        f.G("100", "AcDbSymbolTable");
        f.G("  0", "ENDTAB");
    }

    // APPID: "ARVEX" is the application id of the extended data.
    {
        const std::string hT = IssueHandle();
        f.G("  0", "TABLE");
        f.G("  2", "APPID");
        f.G("  5", hT);
        f.G("100", "AcDbSymbolTable");
        QStringList names{QStringLiteral("ACAD"), QStringLiteral("ARVEX")};
        // The test runs against the growing list and ignores case, so neither an extra "arvex" nor
        // an id given twice is registered a second time.
        for (const QString &name : std::as_const(ExtraAppIds))
            if (!names.contains(name, Qt::CaseInsensitive))
                names << name;
        for (const QString &name : std::as_const(names)) {
            f.G("  0", "APPID");
            f.G("  5", IssueHandle());
            f.G("330", hT);
            f.G("100", "AcDbSymbolTableRecord");
            f.G("100", "AcDbRegAppTableRecord");
            f.GRaw("  2", name);
            f.G(" 70", "     0");
        }
        f.G("  0", "ENDTAB");
    }

    f.G("   0", "TABLE");
    f.G("  2", "DIMSTYLE");
    f.G("  5", IssueHandle());
    f.G("100", "AcDbSymbolTable");
    f.G("100", "AcDbDimStyleTable");
    f.G("  0", "ENDTAB");

    // BLOCK_RECORD: each block takes its record's handle as its own.
    {
        const std::string hT = IssueHandle();
        f.G("  0", "TABLE");
        f.G("  2", "BLOCK_RECORD");
        f.G("  5", hT);
        f.G("330", "0");
        f.G("100", "AcDbSymbolTable");
        auto blocks = FDocument->Get_Blocks();
        for (int i = 0; i < blocks->Get_Count(); ++i) {
            auto block = blocks->Item(i);
            if (!block)
                continue;
            const std::string bh = IssueHandle();
            // Kept in the block because WriteBlocks reads it back as the owner of the BLOCK, the
            // ENDBLK and the entities between them. The handle the block had before is replaced.
            block->Set_Handle(QString::fromStdString(bh));
            f.G("  0", "BLOCK_RECORD");
            f.G("  5", bh);
            f.G("330", hT);
            f.G("100", "AcDbSymbolTableRecord");
            f.G("100", "AcDbBlockTableRecord");
            // The same map is asked here and in WriteBlocks, so the record and the block
            // definition bear one name.
            f.GRaw("  2", FBlockNames.Out(block->Get_Name()));
        }
        f.G("  0", "ENDTAB");
    }

    f.G("  0", "ENDSEC");
}

namespace {

/// The DXF pattern of a linetype definition record: codes 253 dot, 254 dash, 255 gap with
/// their lengths (the Y parts) in hundredths of a drawing unit.
void WriteLinetypePattern(TDxfOutput &f, const TLDf &aDef)
{
    // This loop only counts and sums; the second one writes. The count must equal the number of
    // groups 49 that follow, so the two loops have to change together. For dash 50, gap 25 and a
    // dot with 25 before it the count is 4, the length 1.0 and the elements 0.5, -0.25, -0.25 and
    // 0.
    int count = 0;
    double total = 0.0;
    for (const auto &el : aDef.ElLLst) {
        total += el.Y;
        if (el.Code == 253)
            count += el.Y != 0.0 ? 2 : 1;
        else if (el.Y != 0.0)
            ++count;
    }
    f.GI(" 73", count);
    f.GF(" 40", total / 100.0, 4);
    for (const auto &el : aDef.ElLLst) {
        const double len = el.Y / 100.0;
        if (el.Code == 253) {
            // A dot: the gap before it when it has one, then the dot itself, of length 0.
            if (el.Y != 0.0) {
                f.GF(" 49", -len, 4);
                f.G(" 74", "     0");
                f.G(" 49", "0.0");
            } else {
                f.GF(" 49", 0.0, 4);
            }
            // Closes the dot's element in both cases: each group 49 is followed by its own group
            // 74.
            f.G(" 74", "     0");
            continue;
        }
        // A dash or gap without length is left out, as it was from the count; written as 0 it
        // would be read as a dot.
        if (el.Y == 0.0)
            continue;
        // The sign tells the two apart: dashes are positive, gaps negative. Any code other than
        // dash ends up as a gap here.
        f.GF(" 49", el.Code == 254 ? len : -len, 4);
        f.G(" 74", "     0");
    }
}

} // namespace

// Writes one record per linetype, except for multi-line styles, which only get their handle here.
// That handle is then used twice in OBJECTS, in the dictionary and in the style itself.
void TCadModelDxfWriter::WriteLinetypeTable(TDxfOutput &f)
{
    f.G("  0", "TABLE");
    f.G("  2", "LTYPE");
    f.G("  5", IssueHandle());
    f.G("100", "AcDbSymbolTable");
    auto linetypes = FDocument->Get_Linetypes();
    for (int i = 0; i < linetypes->Get_Count(); ++i) {
        auto lt = linetypes->Item(i);
        if (!lt)
            continue;
        QString name = lt->Get_Name();
        if (IsMultiLineStyleName(name)) {
            // Written as a multi-line style in OBJECTS under this handle.
            lt->Set_Handle(QString::fromStdString(IssueHandle()));
            continue;
        }
        if (!dxfMicroStationMode)
            NormalizeLinetypeName(name);
        f.G("  0", "LTYPE");
        f.G("  5", IssueHandle());
        f.G("100", "AcDbSymbolTableRecord");
        f.G("100", "AcDbLinetypeTableRecord");
        f.GEsc(2, FLinetypeNames.Out(name));
        f.G(" 70", "     0");
        // For a dummy document the name stands in for the description.
        f.GEsc(3, IsDummyDocument ? name : lt->Get_Description());
        f.G(" 72", "    65");
        PLDf def = lt->GetDefinition();
        // These three have no pattern, so they are written with zero elements whatever definition
        // they hold. The comparison is exact and works on the normalized name, not on the one from
        // the table.
        if (name == QLatin1String("CONTINUOUS") || name == QLatin1String("BYLAYER")
            || name == QLatin1String("BYBLOCK")) {
            f.G(" 73", "     0");
            f.G(" 40", "0.0");
        } else if (def) {
            WriteLinetypePattern(f, *def);
        } else {
            // A linetype without a definition gets a plain dashed pattern: two elements, dash 1.5
            // and gap 0.5, with the total of 2.0.
            f.G(" 73", "     2");
            f.G(" 40", "2.0");
            f.G(" 49", "1.5");
            f.G(" 74", "     0");
            f.G(" 49", "-0.5");
            f.G(" 74", "     0");
        }
    }
    f.G("  0", "ENDTAB");
}

// Writes one record per named layer. Colour comes in two forms, an index in group 62 or a true
// colour in group 420, and the off state is the minus sign of group 62 in both.
void TCadModelDxfWriter::WriteLayerTable(TDxfOutput &f)
{
    f.G("  0", "TABLE");
    f.G("  2", "LAYER");
    f.G("  5", IssueHandle());
    f.G("100", "AcDbSymbolTable");
    auto layers = FDocument->Get_Layers();
    for (int i = 0; i < layers->Get_Count(); ++i) {
        auto layer = layers->Item(i);
        // LayerOut would turn an empty name into "0" and so write that layer a second time.
        if (!layer || layer->Get_Name().isEmpty())
            continue;
        f.G("  0", "LAYER");
        f.G("  5", IssueHandle());
        f.G("100", "AcDbSymbolTableRecord");
        f.G("100", "AcDbLayerTableRecord");
        f.GEsc(2, LayerOut(layer->Get_Name()));
        f.G(" 70", "     0");
        if (IsDummyDocument) {
            f.G(" 62", "     7");
            f.G("6", "CONTINUOUS");
        } else {
            const int c = layer->Get_Color();
            if (c != -1) {
                // A layer's colour is an index 1 to 255: BYBLOCK and BYLAYER mean nothing on a
                // layer, and 0 could not carry the layer's off state in its sign.
                const int index = c >= 1 && c <= 255 ? c : 7;
                // Colour 3 is written as 3 when the layer is on and as -3 when it is off; 0 or 300
                // counts as 7.
                f.GI(" 62", layer->Get_LayerOn() ? index : -index);
            } else {
                // With a true colour there is no index to negate, so an index of -1 is added just
                // to carry the off state.
                if (!layer->Get_LayerOn())
                    f.G("62", "-1");
                // Group 420 holds red in its highest colour byte and blue in the lowest, the
                // reverse of the display colour, hence the swap.
                f.GI("420", qint64(SwapRedBlue(TColorValue(layer->Get_DisplayColor()))));
            }
            WriteLinetypeGroup(f, layer->Get_Linetype());
        }
        const QString name = layer->Get_Name();
        // Group 290 set to 0 keeps the layer from being plotted, as is the custom for the layer
        // with the definition points of dimensions.
        if (name == QLatin1String("Defpoints") || name == QLatin1String("DEFPOINTS"))
            f.G("290", "     0");
        if (IsDummyDocument)
            f.G("370", "    -3");
        else
            f.GI("370", layer->Get_Lineweight());
        // The object with this handle is the placeholder at the end of OBJECTS.
        f.G("390", plotstylehnd);
    }
    f.G("  0", "ENDTAB");
}

// ---------------------------------------------------------------------------------------------
// BLOCKS and ENTITIES

void TCadModelDxfWriter::WriteBlocks(TDxfOutput &f)
{
    f.G("  0", "SECTION");
    f.G("  2", "BLOCKS");
    auto blocks = FDocument->Get_Blocks();
    auto issue = [this] { return IssueHandle(); };
    for (int i = 0; i < blocks->Get_Count(); ++i) {
        auto block = blocks->Item(i);
        if (!block)
            continue;
        const QString name = block->Get_Name();
        // Set by WriteTables a moment ago; without that step the owner groups below would name an
        // old or empty handle.
        const QString bh = block->Get_Handle();
        f.G("  0", "BLOCK");
        f.G("  5", IssueHandle());
        f.GA("330", bh);
        f.G("100", "AcDbEntity");
        f.G("  8", "0");
        f.G("100", "AcDbBlockBegin");
        f.GRaw("  2", FBlockNames.Out(name));
        f.G(" 70", "     0");
        f.G(" 10", "0.0");
        f.G(" 20", "0.0");
        f.G(" 30", "0.0");
        f.GRaw("  3", FBlockNames.Out(name));
        f.G("  1", "");
        // While it is set, it tells the entity writer which block record owns the entities. It has
        // to be cleared after the block, or entities in ENTITIES would seem to belong to the last
        // block.
        FBlockOwner = bh.toStdString();
        // Model and paper space blocks get the BLOCK and ENDBLK frame with nothing inside; the
        // drawing's own entities go to ENTITIES.
        if (!IsStandardModelBlockName(name)) {
            // In single-block mode the whole drawing becomes the contents of this one block. Its
            // entities were numbered before the sections began, so they are written here with the
            // handles they have.
            if (!DxfWriterAllEntitiesAsSingleBlockName.isEmpty() && name == DxfWriterAllEntitiesAsSingleBlockName) {
                auto en = Fentities->GetEnumerator();
                while (en && en->MoveNext()) {
                    if (auto e = en->GetCurrent())
                        WriteEntity(f, e);
                }
            } else if (!IsDummyDocument) {
                for (int k = 0; k < block->Get_Count(); ++k) {
                    auto e = block->Item(k);
                    if (!e || !IsWrittenKind(e))
                        continue;
                    // Entities of blocks are numbered here, just before they are written, whether
                    // or not AssignNewHandlesNeeded is set, and their old handles are not
                    // recorded. The handles of what belongs to the entity come next, before
                    // WriteEntity uses them.
                    e->Set_Handle(QString::fromStdString(IssueHandle()));
                    dxfwriter_detail::AssignSubHandles(e, issue, ComplexEntityOperation, {});
                    WriteEntity(f, e);
                }
            } else {
                // A block of a dummy document gets a small circle of radius 0.1 at its origin, so
                // that an INSERT of it shows something.
                f.G("  0", "CIRCLE");
                f.G("  5", IssueHandle());
                f.G("100", "AcDbEntity");
                f.G("  8", "0");
                f.G("370", "0");
                f.G("100", "AcDbCircle");
                f.G(" 10", "0.0");
                f.G(" 20", "0.0");
                f.G(" 30", "0.0");
                f.G(" 40", "0.1");
            }
        }
        FBlockOwner.clear();
        f.G("  0", "ENDBLK");
        f.G("  5", IssueHandle());
        f.GA("330", bh);
        f.G("100", "AcDbEntity");
        f.G("  8", "0");
        f.G("100", "AcDbBlockEnd");
    }
    f.G("  0", "ENDSEC");
}

// Writes the drawing's entities, or in single-block mode one INSERT of the block that holds them.
void TCadModelDxfWriter::WriteEntities(TDxfOutput &f)
{
    f.G("  0", "SECTION");
    f.G("  2", "ENTITIES");
    if (!DxfWriterAllEntitiesAsSingleBlockName.isEmpty()) {
        f.G("  0", "INSERT");
        f.G("  5", IssueHandle());
        f.G("100", "AcDbEntity");
        f.G("  8", "0");
        f.G("100", "AcDbBlockReference");
        f.GRaw("  2", FBlockNames.Out(DxfWriterAllEntitiesAsSingleBlockName));
        // At the origin with a scale of 1 the entities in the block keep their coordinates.
        f.G(" 10", "0.0");
        f.G(" 20", "0.0");
        f.G(" 30", "0.0");
        f.G(" 41", "1.0");
        f.G(" 42", "1.0");
        f.G(" 43", "1.0");
    } else {
        // Noting covers this loop alone. If an entity throws, the flag stays set until the next
        // WriteFile resets it.
        FNotingObjects = RecordWrittenObjects;
        auto en = Fentities->GetEnumerator();
        while (en && en->MoveNext()) {
            if (auto e = en->GetCurrent())
                WriteEntity(f, e);
        }
        FNotingObjects = false;
    }
    f.G("  0", "ENDSEC");
}

// ---------------------------------------------------------------------------------------------
// OBJECTS

void TCadModelDxfWriter::WriteObjects(TDxfOutput &f)
{
    f.G("  0", "SECTION");
    f.G("  2", "OBJECTS");
    // The root dictionary comes first and has owner 0; the others name it as theirs.
    const std::string hR = IssueHandle();
    f.G("  0", "DICTIONARY");
    f.G("  5", hR);
    f.G("330", "0");
    f.G("100", "AcDbDictionary");
    // The position in this array matters: the loop below gives 0 the groups, 2 the multi-line
    // styles and 3 the plot style, while 1 stays empty.
    static const char *const dictNames[4] = {"ACAD_GROUP", "ACAD_LAYOUT", "ACAD_MLINESTYLE", "ACAD_PLOTSTYLENAME"};
    std::string dictHandles[4];
    for (int i = 0; i < 4; ++i) {
        // Handles are issued before the dictionaries are written, because the root's entries must
        // name them.
        dictHandles[i] = IssueHandle();
        f.G("  3", dictNames[i]);
        f.G("350", dictHandles[i]);
    }
    std::vector<std::string> extraHandles;
    for (const auto &dictionary : ExtraDictionaries) {
        // extraHandles runs parallel to ExtraDictionaries; the loop further down finds its handle
        // by the same index.
        extraHandles.push_back(IssueHandle());
        f.GRaw("  3", dictionary.first);
        f.G("350", extraHandles.back());
    }

    auto linetypes = FDocument->Get_Linetypes();
    std::vector<std::shared_ptr<ICadModelLinetype>> mlineStyles;
    for (int i = 0; i < linetypes->Get_Count(); ++i) {
        auto lt = linetypes->Item(i);
        if (lt && IsMultiLineStyleName(lt->Get_Name()))
            mlineStyles.push_back(lt);
    }

    const bool groups = IsGroupMode(ComplexEntityOperation);
    qint64 g0 = 0;
    std::vector<std::shared_ptr<ICadModelComplexEntity>> complexes;
    for (int i = 0; i < 4; ++i) {
        f.G("  0", i == 3 ? "ACDBDICTIONARYWDFLT" : "DICTIONARY");
        f.G("  5", dictHandles[i]);
        f.G("330", hR);
        f.G("100", "AcDbDictionary");
        f.G("281", "     1");
        if (i == 0 && groups) {
            // The groups' handles are issued one after another in this loop with nothing issued in
            // between, so the first number is enough to find the others later. Issuing any other
            // handle inside the loop would break that.
            g0 = DxfHandle;
            const int n = Fentities->Get_Count();
            for (int k = 0; k < n; ++k) {
                auto e = Fentities->Item(k);
                if (!e || e->Get_EntityType() != cmeComplex)
                    continue;
                auto c = std::dynamic_pointer_cast<ICadModelComplexEntity>(e);
                if (!c)
                    continue;
                complexes.push_back(c);
                // The complex was added just before, so the names start at "*A1".
                f.G("  3", "*A" + std::to_string(complexes.size()));
                f.G("350", IssueHandle());
            }
        } else if (i == 2) {
            for (const auto &lt : mlineStyles) {
                // The first two characters are the marker that tells multi-line styles from
                // linetypes and are not part of the style's name; the MLINESTYLE object below
                // drops them likewise.
                f.GRaw("  3", FLinetypeNames.Out(lt->Get_Name()).mid(2));
                f.GA("350", lt->Get_Handle());
            }
        } else if (i == 3) {
            f.G("  3", "Normal");
            f.G("350", plotstylehnd);
            f.G("100", "AcDbDictionaryWithDefault");
            // The default entry is the same placeholder as "Normal".
            f.G("340", plotstylehnd);
        }
    }

    for (size_t k = 0; k < complexes.size(); ++k) {
        char tmp[20];
        // Rebuilds the handle given to the dictionary entry: with g0 at 1A0 the third complex, k =
        // 2, has 1A2. The form must match that of IssueHandle, upper case included. Without group
        // mode the list is empty and no group is written.
        auto r = std::to_chars(tmp, tmp + sizeof tmp, g0 + qint64(k), 16);
        std::string gh(tmp, size_t(r.ptr - tmp));
        for (char &c : gh)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        f.G("  0", "GROUP");
        f.G("  5", gh);
        f.G("330", dictHandles[0]);
        f.G("100", "AcDbGroup");
        f.G("300", "");
        f.G(" 70", "     1");
        f.G(" 71", "     1");
        auto members = complexes[k]->Get_Members();
        for (int m = 0; members && m < members->Get_Count(); ++m) {
            // These handles come from AssignSubHandles, so the first one listed is the handle of
            // the complex itself.
            if (auto me = members->Item(m))
                f.GA("340", me->Get_Handle());
        }
    }

    for (const auto &lt : mlineStyles) {
        f.G("  0", "MLINESTYLE");
        // The handle stored by WriteLinetypeTable, the same one the dictionary entry points to.
        f.GA("  5", lt->Get_Handle());
        f.G("330", dictHandles[2]);
        f.G("100", "AcDbMlineStyle");
        f.GRaw("  2", FLinetypeNames.Out(lt->Get_Name()).mid(2));
        f.G(" 70", "     0");
        f.G("  3", "");
        f.G(" 62", "   256");
        f.G(" 51", "90.0");
        f.G(" 52", "90.0");
        // Two parallel lines at offsets 0.5 and -0.5, each with colour 256, that is BYLAYER. The
        // count of 2 must match the number of 49, 62, 6 sets after it.
        f.G(" 71", "     2");
        f.G(" 49", "0.5");
        f.G(" 62", "   256");
        f.G("  6", "CONTINUOUS");
        f.G(" 49", "-0.5");
        f.G(" 62", "   256");
        f.G("  6", "CONTINUOUS");
    }

    for (size_t d = 0; d < ExtraDictionaries.size(); ++d) {
        const auto &[name, records] = ExtraDictionaries[d];
        std::vector<std::string> recordHandles;
        f.G("  0", "DICTIONARY");
        f.G("  5", extraHandles[d]);
        f.G("330", hR);
        f.G("100", "AcDbDictionary");
        f.G("281", "     1");
        // The names and handles of the records go out first and the records after them, since the
        // dictionary has to be complete before the next object begins.
        for (const TExtraGroups &record : records) {
            recordHandles.push_back(IssueHandle());
            f.GRaw("  3", record.Name);
            f.G("350", recordHandles.back());
        }
        for (size_t r = 0; r < records.size(); ++r) {
            f.G("  0", "XRECORD");
            f.G("  5", recordHandles[r]);
            f.G("330", extraHandles[d]);
            f.G("100", "AcDbXrecord");
            f.G("280", "     1");
            for (qsizetype i = 0; i < records[r].Codes.size(); ++i)
                WriteExtraGroup(f, records[r].Codes.at(i), records[r].Values.value(i));
        }
    }

    // Its handle was issued at the very start of WriteFile and is already named by the layers and
    // by the plot style dictionary, which owns it.
    f.G("   0", "ACDBPLACEHOLDER");
    f.G("  5", plotstylehnd);
    f.G("330", dictHandles[3]);
    f.G("  0", "ENDSEC");
}

// ---------------------------------------------------------------------------------------------
// Entity sets and the writer thread

bool SaveEntitiesAsDxf(const std::shared_ptr<ICadModelEntities> &entities, const QString &path)
{
    // Writes in the calling thread. The writer is local, so its error text and warnings are gone
    // on return and the caller learns only whether it worked.
    TCadModelDxfWriter writer(entities);
    return writer.WriteFile(path);
}

// Takes the writer over for good: the caller must not use it after the call, as the thread frees
// it when the file is done.
void TCadModelDxfWriter::WriteFileAsyncAndFree(std::unique_ptr<TCadModelDxfWriter> aWriter, const QString &path,
                                               TDxfWriteFinishProc aOnWriteFinishProc)
{
    TDxfWriterThread::Start(std::move(aWriter), path, std::move(aOnWriteFinishProc));
}

// Returns at once and writes on a thread of its own. WriteFile stores handles in the entities, so
// they should be left alone until the finish procedure has been called.
void TDxfWriterThread::Start(const std::shared_ptr<ICadModelEntities> &_entities, const QString &_dxfpath,
                             TDxfWriteFinishProc _OnWriteFinishProc)
{
    // The writer is made on the thread, as the entity form of the thread does.
    auto result = std::make_shared<bool>(false);
    QThread *thread = QThread::create([_entities, _dxfpath, result] {
        // An exception that left the thread function would end the program, so whatever escapes is
        // turned into a failure here.
        try {
            TCadModelDxfWriter writer(_entities);
            *result = writer.WriteFile(_dxfpath);
        } catch (...) {
            *result = false;
        }
    });
    // The application object as receiver and the queued connection bring the call to the main
    // thread, which therefore needs a running event loop. The shared result is read after the
    // thread has ended, so no lock is needed.
    QObject::connect(thread, &QThread::finished, QCoreApplication::instance(),
                     [thread, result, proc = std::move(_OnWriteFinishProc)] {
                         thread->deleteLater();
                         if (proc)
                             proc(*result);
                     },
                     Qt::QueuedConnection);
    // Started after the connection is made, so a very short run cannot finish unnoticed.
    thread->start();
}

// The same for a writer the caller has already set up, with its options kept.
void TDxfWriterThread::Start(std::unique_ptr<TCadModelDxfWriter> DxfWriter, const QString &_dxfpath,
                             TDxfWriteFinishProc _OnWriteFinishProc)
{
    auto result = std::make_shared<bool>(false);
    // The shared holder lets the thread's function empty the pointer: a unique_ptr captured
    // directly would be constant inside the lambda and could not be reset there.
    auto holder = std::make_shared<std::unique_ptr<TCadModelDxfWriter>>(std::move(DxfWriter));
    QThread *thread = QThread::create([holder, _dxfpath, result] {
        try {
            // Without a writer the result stays false and the finish procedure is still called.
            if (*holder)
                *result = (*holder)->WriteFile(_dxfpath);
        } catch (...) {
            *result = false;
        }
        holder->reset(); // the writer is freed on the thread, in every case
    });
    // The finish procedure runs on the main thread once the thread has ended.
    QObject::connect(thread, &QThread::finished, QCoreApplication::instance(),
                     [thread, result, proc = std::move(_OnWriteFinishProc)] {
                         thread->deleteLater();
                         if (proc)
                             proc(*result);
                     },
                     Qt::QueuedConnection);
    thread->start();
}
