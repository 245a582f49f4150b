// Blocks, block references and groups of the host's drawing, as the link's block and group
// routines create them: the AutoCAD face's ModelSpace.InsertBlock (a block of the drawing, or a
// block file read with the DXF reader), its Blocks and Groups, the typed insert ("_-INSERT" and
// IntelliCAD's "(command "_INSERT")" form), "_.Delete _L" and the group program of LISP.
#include "CadHostObjects_p.h"

#include "CadHostTrace.h"
#include "CadHostUstnElements_p.h"
#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelImplDocument.h"
#include "CadModelImplEntity.h"
#include "CadModelIntf.h"
#include "DocumentCadHost.h"
#include "InvariantNumbers.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <array>
#include <numbers>
#include <optional>

// The groups of the drawing: one record a group in this dictionary of the host's store (code 300
// the description, 340 each member's handle), written with the drawing.
const QString CadHostGroupsDictionary = QStringLiteral("CARTHIS_HOST_GROUPS");

namespace {

using BlocksTObject = std::shared_ptr<TCadHostObject>;

// Reads argument aIndex, counted from 0, as a finite number; infinity and NaN are refused along
// with text that does not convert. The message counts from 1, so index 2 is reported as argument
// 3.
double BlocksArgNumber(const QVariantList &aArgs, int aIndex, const char *aMember)
{
    bool ok = false;
    const double value = aArgs.value(aIndex).toDouble(&ok);
    // QVariantList::value gives an invalid variant past the end instead of failing, so a missing
    // argument gets here and is refused with the same message as one that does not convert.
    if (aIndex >= aArgs.size() || !ok || !std::isfinite(value))
        throw EOleError(QStringLiteral("%1: argument %2 is no number").arg(QLatin1String(aMember)).arg(aIndex + 1));
    return value;
}

// A point of the automation interface: three numbers, or a point object (x, y, z).
TCadPoint3D BlocksArgPoint(const QVariantList &aArgs, int aIndex, const char *aMember)
{
    // Both forms end as a list of three, so the size check and the number checks below serve a
    // point object and an array alike. An array of two numbers is refused: z is not filled in
    // here, unlike in BlocksTypedPoint.
    const QVariant value = aArgs.value(aIndex);
    QVariantList xyz;
    if (VarIsOleObject(value))
        xyz = {OleGet(value, QStringLiteral("x")), OleGet(value, QStringLiteral("y")), OleGet(value, QStringLiteral("z"))};
    else
        xyz = value.toList();
    if (xyz.size() != 3)
        throw EOleError(QStringLiteral("%1: argument %2 is no point").arg(QLatin1String(aMember)).arg(aIndex + 1));
    return {BlocksArgNumber(xyz, 0, aMember), BlocksArgNumber(xyz, 1, aMember), BlocksArgNumber(xyz, 2, aMember)};
}

// Looks through the blocks in order without regard to case and gives the first match, or nullptr
// when there is none or the drawing has no block collection. Callers take Get_Name of the result
// to get the drawing's own spelling: a search for "door" may find "Door".
std::shared_ptr<ICadModelBlock> BlocksFindBlock(ICadModelDocument &aDrawing, const QString &aName)
{
    const std::shared_ptr<ICadModelBlocks> blocks = aDrawing.Get_Blocks();
    for (int i = 0; blocks && i < blocks->Get_Count(); ++i)
        if (const auto block = blocks->Item(i); block && block->Get_Name().compare(aName, Qt::CaseInsensitive) == 0)
            return block;
    return nullptr;
}

// The drawing's blocks the automation interface lists: the two layouts first, as in every drawing.
QStringList BlocksBlockNames(ICadModelDocument &aDrawing)
{
    // Item of the Blocks collection counts in this order, so the layouts hold positions 0 and 1
    // and the first other block is at 2. The list is built anew at each call, hence a deleted
    // block shifts the positions of those after it.
    QStringList names{QStringLiteral("*Model_Space"), QStringLiteral("*Paper_Space")};
    const std::shared_ptr<ICadModelBlocks> blocks = aDrawing.Get_Blocks();
    // The names the writer counts as standard are left out here, since the layouts are already put
    // in by hand above.
    for (int i = 0; blocks && i < blocks->Get_Count(); ++i)
        if (const auto block = blocks->Item(i); block && !TCadModelDxfWriter::IsStandardModelBlockName(block->Get_Name()))
            names << block->Get_Name();
    return names;
}

// Puts copies into the target in the source's order, so the source block or document keeps its own
// entities and may go away afterwards. Items that are no ICadModelEntity are passed over.
void BlocksCopyEntities(ICadModelEntitiesCollection &aFrom, ICadModelBlock &aTo)
{
    for (int i = 0; i < aFrom.Get_Count(); ++i)
        if (const auto entity = std::dynamic_pointer_cast<ICadModelEntity>(aFrom.ItemObj(i)))
            aTo.AddObj(entity->Copy(), true);
}

// Reads a block file into the drawing: the blocks it defines that the drawing lacks, and one
// block named after the file holding the file's model space. Returns that block's name; raises
// EOleError when the file cannot be read (the drawing is left as it was).
QString BlocksLoadBlockFile(TDocumentCadHost &aHost, const QString &aPath)
{
    // The name is the file name without its folder and last suffix: "parts/door.v2.dxf" gives
    // "door.v2". When the drawing already has a block of that name it is used as it stands and the
    // file is not opened, so a second insert of the same path does not read the file again.
    const QString name = QFileInfo(aPath).completeBaseName();
    ICadModelDocument &drawing = *aHost.Drawing();
    if (BlocksFindBlock(drawing, name))
        return BlocksFindBlock(drawing, name)->Get_Name();
    // The file is read into a document of its own, so an exception from the reader comes before
    // the drawing has been touched.
    const std::shared_ptr<ICadModelDocument> file = CmDocument::Create();
    try {
        TCadModelDxfReader::Create(file)->ReadDXF(aPath);
    } catch (const std::exception &e) {
        // The reader's exceptions are turned into EOleError, the one type that the typed insert
        // and the cell key-in catch.
        throw EOleError(QStringLiteral("InsertBlock: the block file %1 cannot be read: %2")
                            .arg(aPath, QString::fromUtf8(e.what())));
    }
    const std::shared_ptr<ICadModelBlocks> blocks = file->Get_Blocks();
    for (int i = 0; blocks && i < blocks->Get_Count(); ++i) {
        const auto block = blocks->Item(i);
        // On a name clash the drawing's definition wins and the file's is dropped, so references
        // already in the drawing keep their look. References copied from the file name their block
        // and therefore take the drawing's definition too.
        if (!block || TCadModelDxfWriter::IsStandardModelBlockName(block->Get_Name()) ||
            BlocksFindBlock(drawing, block->Get_Name()))
            continue;
        if (const auto added = std::dynamic_pointer_cast<ICadModelBlock>(drawing.Get_Blocks()->Add(block->Get_Name())))
            BlocksCopyEntities(*block, *added);
    }
    const auto added = std::dynamic_pointer_cast<ICadModelBlock>(drawing.Get_Blocks()->Add(name));
    if (!added)
        throw EOleError(QStringLiteral("InsertBlock: no block could be added"));
    // The file's model space becomes the content of the new block, with its coordinates unchanged:
    // the file's 0,0,0 is the point that lands on the insertion point.
    BlocksCopyEntities(*file->Get_ModelSpace(), *added);
    aHost.TraceEvent(QStringLiteral("block file read ") + CadHostQuote(aPath));
    return name;
}

QString BlocksNextHandle(TDocumentCadHost &aHost)
{
    return aHost.NewEntityHandle();
}

// The common end of the automation InsertBlock, the typed insert and the cell key-ins. The
// rotation is in radians, and the result is the handle of the new reference in the model space. A
// name or scale it cannot use raises EOleError before a reference is made.
QString BlocksCadHostPlaceBlock(TDocumentCadHost &aHost, const QString &aName, const TCadPoint3D &aAt, double aXScale,
                          double aYScale, double aZScale, double aRotation)
{
    QString name = aName;
    // A block of the drawing is tried before a file, so a block's name wins over a file of the
    // same name in the working folder. The reference takes the name as the drawing spells it, not
    // as the caller typed it.
    if (const std::shared_ptr<ICadModelBlock> block = BlocksFindBlock(*aHost.Drawing(), aName))
        name = block->Get_Name();
    else if (QFileInfo(aName).isFile())
        name = BlocksLoadBlockFile(aHost, aName);
    else
        throw EOleError(QStringLiteral("InsertBlock: the drawing has no block %1").arg(CadHostQuote(aName)));
    // A scale of 0 would flatten the reference along that axis. Negative scales pass, as they
    // mirror it.
    if (aXScale == 0 || aYScale == 0 || aZScale == 0)
        throw EOleError(QStringLiteral("InsertBlock: a scale of 0"));
    const QString handle = BlocksNextHandle(aHost);
    // The handle is taken from the host and set on the new reference at once; it is what callers
    // get back to find the entity with, as InsertBlock of the automation face does through
    // HandleToObject.
    aHost.Drawing()->Get_ModelSpace()->InsertBlock(aAt, name, aXScale, aYScale, aZScale, aRotation)->Set_Handle(handle);
    aHost.TraceEvent(QStringLiteral("block reference %1 %2").arg(handle, CadHostQuote(name)));
    return handle;
}

// Makes a group or adds to an existing one: when a record of that name exists, its codes and
// values are kept and the new members go behind them, and aDescription is not used. The record is
// two parallel lists, so a code and its value must be appended together.
void BlocksCadHostMakeGroup(TDocumentCadHost &aHost, QString aName, const QString &aDescription, const QStringList &aHandles)
{
    // An empty name or "*" asks for an unnamed group, which takes the first free number: with
    // "*A1" and "*A2" in the dictionary it becomes "*A3". aName is passed by value so that it can
    // be replaced here.
    if (aName.isEmpty() || aName == QLatin1String("*")) {
        int n = 1;
        while (aHost.DictionaryRecord(CadHostGroupsDictionary, QStringLiteral("*A%1").arg(n)))
            ++n;
        aName = QStringLiteral("*A%1").arg(n);
    }
    TCadHostXData data;
    std::optional<TCadHostXData> old = aHost.DictionaryRecord(CadHostGroupsDictionary, aName);
    if (old)
        data = *old;
    else {
        // The description opens a new record, before any member. It is written even when empty, so
        // a group without members still has a record to be found by.
        data.Codes << 300;
        data.Values << aDescription;
    }
    for (const QString &handle : aHandles) {
        // Members are checked while the record is still a local copy. One unknown handle raises
        // before SetDictionaryRecord, so the stored group stays as it was and no part of the list
        // is added.
        if (!aHost.EntityByHandle(handle))
            throw EOleError(QStringLiteral("The group member %1 is not in the drawing").arg(handle));
        data.Codes << 340;
        data.Values << handle.toUpper();
    }
    aHost.SetDictionaryRecord(CadHostGroupsDictionary, aName, data);
    aHost.TraceEvent(QStringLiteral("group %1 %2").arg(CadHostQuote(aName), aHandles.join(QLatin1Char(' '))));
}

// ---------------------------------------------------------------------------------------------
// Typed commands and LISP programs

// A command word without its "_" (English name), "." (built-in) and "-" (no dialog) marks.
QString BlocksCommandWord(const QString &aWord)
{
    // The marks are taken off the front in whatever order and number they come: "_.-insert" and
    // "_-INSERT" both give "INSERT". Marks inside the word stay, and a word made of marks alone
    // becomes empty. The result is in capitals, so callers compare with capitals.
    QString word = aWord.toUpper();
    while (word.startsWith(QLatin1Char('_')) || word.startsWith(QLatin1Char('.')) || word.startsWith(QLatin1Char('-')))
        word.remove(0, 1);
    return word;
}

// Reads "x,y" or "x,y,z" with blanks allowed around the numbers: "10, 5" gives 10,5,0. One number,
// four numbers, or an empty part as in "1,,3" give no point, which callers use to tell a point
// from another answer.
std::optional<TCadPoint3D> BlocksTypedPoint(const QString &aText)
{
    const QStringList parts = aText.split(QLatin1Char(','));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    double xyz[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        // The text is converted without regard to the locale, as the comma separates coordinates
        // here and cannot be a decimal sign.
        xyz[i] = InvariantStrToFloat(parts.at(i).trimmed());
        ok = std::isfinite(xyz[i]) && !parts.at(i).trimmed().isEmpty();
        if (!ok)
            return std::nullopt;
    }
    return TCadPoint3D{xyz[0], xyz[1], xyz[2]};
}

// The insert typed on the command line, answer by answer: the block, then the options "_X",
// "_Y", "_ROTATE" ("_R") each with its value, then the insertion point, which places it.
class BlocksTTypedInsert
{
public:
    // While this is true the typed command handler passes its lines to Feed instead of reading
    // them as commands.
    bool Busy() const { return FStep != TStep::Idle; }
    // Begins a new insert, also when one was still waiting. The scales and the rotation go back to
    // their defaults so that the options of an earlier insert do not carry over; FName needs no
    // clearing, as the first answer overwrites it.
    void Start(TDocumentCadHost &aHost)
    {
        aHost.TraceEvent(QStringLiteral("command INSERT"));
        FStep = TStep::Name;
        FXScale = FYScale = 1;
        FRotation = 0;
    }
    // Changes the step alone. Feed relies on this: it resets first and still uses the name, scales
    // and rotation for the placement.
    void Reset() { FStep = TStep::Idle; }

    // Takes one answer and moves the step on. The answers "DOOR", "_X", "2", "_R", "90", "10,5" go
    // Name, Option, XScale, Option, Rotation, Option and then place DOOR at 10,5,0 with scales 2,
    // 1, 2 and a rotation of pi/2. Answers that come while no insert runs are dropped, so surplus
    // ones after the point do no harm.
    void Feed(TDocumentCadHost &aHost, const QString &aAnswer)
    {
        switch (FStep) {
        case TStep::Idle:
            return;
        case TStep::Name:
            // The first answer is taken as the name whatever it looks like, so "_X" here would be
            // a block called "_X". Whether the block or file exists is found out at the placement.
            FName = aAnswer;
            FStep = TStep::Option;
            return;
        case TStep::XScale:
        case TStep::YScale:
        case TStep::Rotation: {
            QString text = aAnswer;
            // An angle may carry a "d" for degrees, "90d" being the same as "90". The mark is
            // taken off for the rotation alone; in a scale it stays in the text to be converted.
            if (FStep == TStep::Rotation && text.endsWith(QLatin1Char('d'), Qt::CaseInsensitive))
                text.chop(1);
            const double value = InvariantStrToFloat(text);
            if (!std::isfinite(value) || text.isEmpty()) {
                // A bad number ends the whole insert instead of asking again, so the next line is
                // read as a command.
                aHost.TraceEvent(QStringLiteral("insert: no number in ") + CadHostQuote(aAnswer));
                Reset();
                return;
            }
            if (FStep == TStep::XScale)
                FXScale = value;
            else if (FStep == TStep::YScale)
                FYScale = value;
            else
                FRotation = value * std::numbers::pi / 180;
            FStep = TStep::Option;
            return;
        }
        case TStep::Option:
            break;
        }
        // Option words are looked at before points. They may come in any order and be repeated, in
        // which case the later value counts.
        const QString option = BlocksCommandWord(aAnswer);
        if (option == QLatin1String("X")) {
            FStep = TStep::XScale;
        } else if (option == QLatin1String("Y")) {
            FStep = TStep::YScale;
        } else if (option == QLatin1String("R") || option == QLatin1String("ROTATE")) {
            FStep = TStep::Rotation;
        } else if (const std::optional<TCadPoint3D> point = BlocksTypedPoint(aAnswer)) {
            // The insert is over before the placement is tried, so a refused block does not leave
            // the command line waiting for further answers.
            Reset();
            try {
                // The command has no option for the Z scale, so Z takes the X scale: with "_X" 2
                // and "_Y" 3 the reference gets 2, 3, 2.
                BlocksCadHostPlaceBlock(aHost, FName, *point, FXScale, FYScale, FXScale, FRotation);
            } catch (const EOleError &e) {
                // A refusal ends in the trace, as a typed line has no caller that expects an
                // exception.
                aHost.TraceEvent(QStringLiteral("insert refused: ") + e.Message());
            }
        } else {
            aHost.TraceEvent(QStringLiteral("insert: unknown answer ") + CadHostQuote(aAnswer));
            Reset();
        }
    }

private:
    // Idle means that no insert runs. Name leads to Option, and the three value steps each go back
    // to Option once their number is read; a point in Option, a bad answer or a cancel leads back
    // to Idle.
    enum class TStep { Idle, Name, Option, XScale, YScale, Rotation };
    TStep FStep = TStep::Idle;
    QString FName;
    double FXScale = 1, FYScale = 1, FRotation = 0;
};

// "_.Delete _L": the last entity of the model space goes.
bool BlocksTypedDeleteLast(TDocumentCadHost &aHost, const QString &aLine)
{
    // The line must be exactly two words, a command and its one answer; ERASE and LAST are taken
    // as well as DELETE and L. Anything else gives false so that the caller can offer the line to
    // the commands registered before.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = aLine.split(blanks, Qt::SkipEmptyParts);
    if (words.size() != 2 || (BlocksCommandWord(words.at(0)) != QLatin1String("DELETE") &&
                              BlocksCommandWord(words.at(0)) != QLatin1String("ERASE")))
        return false;
    const QString which = BlocksCommandWord(words.at(1));
    if (which != QLatin1String("L") && which != QLatin1String("LAST"))
        return false;
    const QStringList handles = aHost.EntityHandles();
    if (handles.isEmpty()) {
        aHost.TraceEvent(QStringLiteral("erase last: the drawing is empty"));
        // The line was understood even though there was nothing to erase, so it is reported as
        // handled and not passed on.
        return true;
    }
    // The entity meant is the one at the end of the host's handle list, so this rests on
    // EntityHandles giving them in drawing order.
    aHost.EntityByHandle(handles.last())->Delete();
    aHost.TraceEvent(QStringLiteral("erased ") + handles.last());
    return true;
}

// aSize counts the head too: (ssadd) has size 1 and (setq SS nil) size 3. Testing the size here is
// what lets the callers use Items.at with fixed positions afterwards without running past the end.
bool BlocksIsLispCall(const TLispValue &aForm, const char *aHead, size_t aSize)
{
    return aForm.IsList() && aForm.Items.size() == aSize && aForm.Head() == QLatin1String(aHead);
}

// The group program: (setq SS (ssadd)), (ssadd (handent "H") SS) for every member,
// (command "_-group" "_C" NAME DESCRIPTION SS ""), (setq SS nil).
TDocumentCadHost::TLispCallRecogniser BlocksGroupProgramRecogniser(TDocumentCadHost::TLispCallRecogniser aPrevious)
{
    // Only recognises: the drawing is left alone until the function in the returned match is run.
    // Wherever the forms depart from the pattern, the same position is offered to the recogniser
    // registered before, so other setq programs still reach theirs.
    return [aPrevious](TDocumentCadHost &aHost, const std::vector<TLispValue> &aForms, size_t aAt) {
        const auto previous = [&] { return aPrevious ? aPrevious(aHost, aForms, aAt) : TDocumentCadHost::TLispMatch{}; };
        const TLispValue &first = aForms.at(aAt);
        if (!BlocksIsLispCall(first, "SETQ", 3) || first.Items.at(1).Kind != TLispValue::TKind::Symbol ||
            !BlocksIsLispCall(first.Items.at(2), "SSADD", 1))
            return previous();
        // The symbol that holds the selection set ties the program together. Each later form must
        // name the same one, otherwise the forms belong to something else and the match is given
        // up.
        const QString set = first.Items.at(1).Text;
        QStringList handles;
        size_t at = aAt + 1;
        // Gathers the members until a form is no three-part ssadd. No member at all is accepted
        // too, and leads to a group with an empty member list.
        for (; at < aForms.size() && BlocksIsLispCall(aForms.at(at), "SSADD", 3); ++at) {
            const TLispValue &add = aForms.at(at);
            if (!BlocksIsLispCall(add.Items.at(1), "HANDENT", 2) || !add.Items.at(1).Items.at(1).IsString() ||
                add.Items.at(2).Text != set)
                return previous();
            handles << add.Items.at(1).Items.at(1).Text;
        }
        // Two more forms must follow the members, the command and the clearing setq. This keeps
        // the two at() calls below inside the list.
        if (at + 1 >= aForms.size())
            return previous();
        const TLispValue &command = aForms.at(at);
        const TLispValue &clear = aForms.at(at + 1);
        // The seven items are the head, the command, its "_C" option, the name, the description,
        // the set and the empty string that ends the selection. The tests run from left to right,
        // so the size is known before an item is looked at.
        if (!BlocksIsLispCall(command, "COMMAND", 7) || !command.Items.at(1).IsString() ||
            BlocksCommandWord(command.Items.at(1).Text) != QLatin1String("GROUP") || !command.Items.at(2).IsString() ||
            BlocksCommandWord(command.Items.at(2).Text) != QLatin1String("C") || !command.Items.at(3).IsString() ||
            !command.Items.at(4).IsString() || command.Items.at(5).Text != set || !command.Items.at(6).IsString() ||
            !command.Items.at(6).Text.isEmpty() || !BlocksIsLispCall(clear, "SETQ", 3) || clear.Items.at(1).Text != set ||
            !clear.Items.at(2).IsSymbol("NIL"))
            return previous();
        const QString name = command.Items.at(3).Text;
        const QString description = command.Items.at(4).Text;
        // The number is how many forms the match uses up. With three members, counted from aAt =
        // 0, the command is at 4 and the clearing setq at 5, so it is 4 + 2 - 0 = 6. The texts are
        // captured by value, so the function does not depend on the forms; the host is captured by
        // reference and has to outlive the match.
        return TDocumentCadHost::TLispMatch{int(at + 2 - aAt), [&aHost, name, description, handles] {
                                                try {
                                                    BlocksCadHostMakeGroup(aHost, name, description, handles);
                                                    return true;
                                                } catch (const EOleError &e) {
                                                    aHost.TraceEvent(QStringLiteral("group refused: ") + e.Message());
                                                    return false;
                                                }
                                            }};
    };
}

// (command "_INSERT") starts the typed insert (IntelliCAD's form); a whole (command "_-INSERT"
// NAME ...) expression gives all its answers at once.
TDocumentCadHost::TLispCallRecogniser BlocksInsertCommandRecogniser(std::shared_ptr<BlocksTTypedInsert> aInsert,
                                                             TDocumentCadHost::TLispCallRecogniser aPrevious)
{
    // Takes a command form whose first argument is the insert word, with any marks, and turns the
    // remaining texts into answers. Other command forms go to the recogniser registered before.
    return [aInsert, aPrevious](TDocumentCadHost &aHost, const std::vector<TLispValue> &aForms, size_t aAt) {
        const TLispValue &form = aForms.at(aAt);
        if (form.Items.size() >= 2 && form.Items.at(1).IsString() &&
            BlocksCommandWord(form.Items.at(1).Text) == QLatin1String("INSERT")) {
            QStringList answers;
            for (size_t i = 2; i < form.Items.size(); ++i) {
                // The typed insert reads texts alone. A form with a number, list or symbol among
                // its answers is left whole to the earlier recogniser instead of being played in
                // part.
                if (!form.Items.at(i).IsString())
                    return aPrevious ? aPrevious(aHost, aForms, aAt) : TDocumentCadHost::TLispMatch{};
                answers << form.Items.at(i).Text;
            }
            // With no answers, or with answers that stop before the point, the insert stays busy
            // and the next typed lines go on with it; this works because the typed command handler
            // shares the same object. With ("_-INSERT" "DOOR" "10,5" "1" "1" "0") the point
            // already places the block and the last three answers are dropped.
            return TDocumentCadHost::TLispMatch{1, [&aHost, aInsert, answers] {
                                                    aInsert->Start(aHost);
                                                    for (const QString &answer : answers)
                                                        aInsert->Feed(aHost, answer);
                                                    return true;
                                                }};
        }
        return aPrevious ? aPrevious(aHost, aForms, aAt) : TDocumentCadHost::TLispMatch{};
    };
}

// ---------------------------------------------------------------------------------------------
// MicroStation's cells

// A cell of the attached library (a DXF of blocks) brought into the drawing as a block of the
// same name; the block's name, or empty when the library lacks the cell or cannot be read.
QString BlocksLibraryCell(TDocumentCadHost &aHost, const QString &aName)
{
    if (aName.isEmpty())
        return QString();
    // A block already in the drawing is used without opening the library. The library is thus read
    // once for a cell and not at each placement, and a changed library does not alter a cell the
    // drawing already has.
    if (const std::shared_ptr<ICadModelBlock> block = BlocksFindBlock(*aHost.Drawing(), aName))
        return block->Get_Name();
    const QString library = aHost.UstnState().CellLibrary;
    if (library.isEmpty() || !QFileInfo(library).isFile())
        return QString();
    const std::shared_ptr<ICadModelDocument> file = CmDocument::Create();
    try {
        TCadModelDxfReader::Create(file)->ReadDXF(library);
    } catch (const std::exception &e) {
        // The failure is traced and given as an empty name, like a missing cell. The callers
        // decide what it means: CreateCellElement3 raises, the key-ins write a trace line.
        aHost.TraceEvent(QStringLiteral("cell library not read %1: %2").arg(CadHostQuote(library), QString::fromUtf8(e.what())));
        return QString();
    }
    const std::shared_ptr<ICadModelBlock> cell = BlocksFindBlock(*file, aName);
    if (!cell)
        return QString();
    const auto added = std::dynamic_pointer_cast<ICadModelBlock>(aHost.Drawing()->Get_Blocks()->Add(cell->Get_Name()));
    if (!added)
        return QString();
    BlocksCopyEntities(*cell, *added);
    return added->Get_Name();
}

// The cell key-ins: "as=" the active scale, "ac=" / "ar=" the active cell and its placement,
// "place cell [relative]"; while a placement runs, each "xy=" places the active cell there.
struct BlocksTUstnCellState {
    QString ActiveCell;
    // Used for X, Y and Z alike. The "as=" key-in refuses 0 and numbers that are not finite, so
    // the value can go straight into a placement.
    double ActiveScale = 1;
    bool Placing = false;
};

std::shared_ptr<BlocksTUstnCellState> BlocksUstnCellState(TDocumentCadHost &aHost)
{
    // One state a host, found by the host's cell; a host that went leaves an emptied cell.
    static std::vector<std::pair<std::weak_ptr<TDocumentCadHost *>, std::shared_ptr<BlocksTUstnCellState>>> states;
    // Dead hosts are cleared out before the search, so the list does not grow with hosts that came
    // and went, and no entry of a host that is gone can be matched.
    std::erase_if(states, [](const auto &aEntry) {
        const std::shared_ptr<TDocumentCadHost *> cell = aEntry.first.lock();
        return !cell || !*cell;
    });
    const std::shared_ptr<TDocumentCadHost *> self = aHost.SelfCell();
    for (const auto &[cell, state] : states)
        if (cell.lock() == self)
            return state;
    states.emplace_back(self, std::make_shared<BlocksTUstnCellState>());
    return states.back().second;
}

// Hands the entity over to an element object without putting it into the model space or giving it
// a handle here.
std::shared_ptr<IAutomationObject> BlocksCadHostDetached(TDocumentCadHost &aHost, std::shared_ptr<ICadModelEntity> aEntity)
{
    return CadHostUstnDetachedElement(aHost, std::move(aEntity));
}

// A cell element not yet in the model: a block reference of the block at the origin.
std::shared_ptr<IAutomationObject> BlocksDetachedCell(TDocumentCadHost &aHost, const QString &aBlock,
                                                      const TCadPoint3D &aOrigin)
{
    // Builds the reference by hand, as the model space's InsertBlock would put it into the model.
    // It names its block and holds no copy of it, so aBlock must already be a block of the
    // drawing; both callers see to that first.
    const auto cell = std::static_pointer_cast<ICadModelSymbolEntity>(std::make_shared<CmSymbolEntity>());
    if (!cell)
        throw EOleError(QStringLiteral("No cell could be made"));
    cell->Set_InsertionPoint(aOrigin);
    cell->Set_XScale(1);
    cell->Set_YScale(1);
    cell->Set_ZScale(1);
    cell->Set_Rotation(0);
    cell->Set_Name(aBlock);
    return BlocksCadHostDetached(aHost, cell);
}

TCadPoint3D BlocksUstnPoint(const QVariant &aValue, const char *aMember)
{
    const std::array<double, 3> xyz = CadHostUstnPointValue(aValue, aMember);
    return {xyz[0], xyz[1], xyz[2]};
}

} // namespace

// Gives the cell functions for the object named "Application" and an empty list for any other
// name, so a caller may ask for every object it builds.
std::vector<TCadHostUstnMember> CadHostDrawBlocksUstnMembers(TDocumentCadHost &aHost, const QString &aObject)
{
    std::vector<TCadHostUstnMember> members;
    if (aObject != QLatin1String("Application"))
        return members;
    // The functions keep the host's cell and not a reference to the host, and look the host up at
    // each call, because a script may hold the object longer than the host lives.
    const TCadHostUstnCell cell = aHost.SelfCell();
    // A cell of the attached library at the origin (the scale the library's, "true scale").
    members.push_back({QStringLiteral("CreateCellElement3"), {}, [cell](QVariantList &aArgs) {
                           TDocumentCadHost &host = CadHostUstnHost(cell);
                           const QString name = aArgs.value(0).toString();
                           // This may already add the cell's block to the drawing, even if the
                           // element made below is not put into the model later.
                           const QString block = BlocksLibraryCell(host, name);
                           if (block.isEmpty())
                               throw EOleError(QStringLiteral("CreateCellElement3: the cell library has no cell %1").arg(CadHostQuote(name)));
                           return OleVariant(BlocksDetachedCell(host, block, BlocksUstnPoint(aArgs.value(1), "CreateCellElement3")));
                       }});
    // A cell made of elements (in the model or not): copies of them, placed about the origin,
    // become an unnamed block of the drawing.
    members.push_back({QStringLiteral("CreateCellElement1"), {}, [cell](QVariantList &aArgs) {
                           TDocumentCadHost &host = CadHostUstnHost(cell);
                           const TCadPoint3D origin = BlocksUstnPoint(aArgs.value(2), "CreateCellElement1");
                           // The copies are collected before a block is added, so an array item
                           // that is no element, an empty array or a name in use raises while the
                           // drawing still lacks the new block.
                           std::vector<std::shared_ptr<ICadModelEntity>> parts;
                           for (const QVariant &item : aArgs.value(1).toList()) {
                               const auto element = std::dynamic_pointer_cast<TUstnObject>(OleObject(item));
                               if (!element)
                                   throw EOleError(QStringLiteral("CreateCellElement1: an element array holds no element"));
                               // A copy is taken because the part is moved below; the element the
                               // caller passed keeps its place.
                               parts.push_back(CadHostUstnEntity(host, element->Handle())->Copy());
                           }
                           if (parts.empty())
                               throw EOleError(QStringLiteral("CreateCellElement1: no elements"));
                           QString name = aArgs.value(0).toString();
                           if (name.isEmpty()) {
                               int n = 1;
                               // An unnamed cell takes the first free name, "*U3" when "*U1" and
                               // "*U2" exist. A given name that is in use is refused instead,
                               // since adding to that block would change the references already
                               // drawn from it.
                               while (BlocksFindBlock(*host.Drawing(), QStringLiteral("*U%1").arg(n)))
                                   ++n;
                               name = QStringLiteral("*U%1").arg(n);
                           } else if (BlocksFindBlock(*host.Drawing(), name)) {
                               throw EOleError(QStringLiteral("CreateCellElement1: a cell %1 exists").arg(CadHostQuote(name)));
                           }
                           const auto block = std::dynamic_pointer_cast<ICadModelBlock>(host.Drawing()->Get_Blocks()->Add(name));
                           if (!block)
                               throw EOleError(QStringLiteral("CreateCellElement1: no cell could be made"));
                           for (const std::shared_ptr<ICadModelEntity> &part : parts) {
                               // Shifts the part so that the cell's origin becomes the block's
                               // 0,0,0. With the origin at 10,5 a point at 12,5 is stored as 2,0,
                               // and the reference inserted at 10,5 shows it at 12,5 again.
                               part->Move(origin, TCadPoint3D{0, 0, 0});
                               block->AddObj(part, true);
                           }
                           return OleVariant(BlocksDetachedCell(host, name, origin));
                       }});
    return members;
}

// Adds the members to one element object. Their functions keep the key and ask for the entity at
// each call, so they do not hold on to an entity themselves.
void CadHostDrawBlocksElementMembers(TUstnObject &aElement)
{
    const TUstnElementKey key;
    aElement
        .Method(QStringLiteral("ScaleUniform"),
                [key](TDocumentCadHost &aHost, QVariantList &aArgs) {
                    // The centre is argument 0 and the factor argument 1. A factor of 0 is refused
                    // before the entity is touched, as it would shrink it to a point that no later
                    // scaling could undo.
                    const double scale = BlocksArgNumber(aArgs, 1, "ScaleUniform");
                    if (scale == 0)
                        throw EOleError(QStringLiteral("ScaleUniform: a scale of 0"));
                    CadHostUstnEntity(aHost, key)->ScaleEntity(BlocksUstnPoint(aArgs.value(0), "ScaleUniform"), scale);
                    return QVariant();
                })
        .Method(QStringLiteral("RotateAboutZ"),
                [key](TDocumentCadHost &aHost, QVariantList &aArgs) {
                    // The angle goes on to the entity as it was given; no degrees are converted
                    // here, unlike in the typed insert.
                    CadHostUstnEntity(aHost, key)->Rotate(BlocksUstnPoint(aArgs.value(0), "RotateAboutZ"),
                                                          BlocksArgNumber(aArgs, 1, "RotateAboutZ"));
                    return QVariant();
                })
        .Method(QStringLiteral("ResetCellRange"), [](TDocumentCadHost &, QVariantList &) { return QVariant(); })
        .Method(QStringLiteral("Clone"),
                [key](TDocumentCadHost &aHost, QVariantList &) {
                    // The clone is a detached element: it is not in the model space until it is
                    // added there.
                    return OleVariant(BlocksCadHostDetached(aHost, CadHostUstnEntity(aHost, key)->Copy()));
                })
        .Property(
            QStringLiteral("Level"),
            [key](TDocumentCadHost &aHost) {
                // The Level object carries the layer name as it was when the property was read. It
                // does not follow a later change of the element's layer, and its Name has no
                // setter.
                auto level = std::make_shared<TUstnObject>(TUstnObject::CallingCell(), QStringLiteral("Level"));
                const QString name = CadHostUstnEntity(aHost, key)->Get_LayerName();
                level->Property(QStringLiteral("Name"), [name](TDocumentCadHost &) { return QVariant(name); });
                return OleVariant(level);
            },
            [key](TDocumentCadHost &aHost, const QVariant &aLevel) {
                // Any automation object with a Name will do as the level, so one read from another
                // element can be assigned directly. The name alone is passed on.
                CadHostUstnEntity(aHost, key)->Set_LayerName(OleGet(aLevel, QStringLiteral("Name")).toString());
            });
}

// True means that the key-in was one of these and has been dealt with, even if it was refused with
// a trace line; false leaves it to other handlers. "ac=TREE", "as=2", "xy=10,20" places TREE at
// 10,20,0 with scale 2 on the three axes and no rotation.
bool RunCadHostDrawBlocksKeyin(TDocumentCadHost &aHost, const QString &aKeyin)
{
    using QRE = QRegularExpression;
    const auto options = QRE::CaseInsensitiveOption;
    static const QRE activeScale(QStringLiteral("^as\\s*=\\s*(.*)$"), options);
    static const QRE activeCell(QStringLiteral("^(ac|ar)\\s*=\\s*(.*)$"), options);
    static const QRE placeCell(QStringLiteral("^place\\s+cell(\\s+relative)?$"), options);
    static const QRE dataPoint(QStringLiteral("^xy\\s*=\\s*(.*)$"), options);
    const std::shared_ptr<BlocksTUstnCellState> state = BlocksUstnCellState(aHost);
    // The placement is MicroStation's running command: the default command started since ends it.
    if (aHost.UstnState().Command != TCadHostUstnState::TCommand::None)
        state->Placing = false;
    const auto startPlacing = [&aHost, &state] {
        state->Placing = true;
        aHost.UstnState().Command = TCadHostUstnState::TCommand::None;
        // Points collected for the command that was running are dropped, so they cannot be taken
        // up by a later one.
        aHost.UstnState().CommandPoints.clear();
    };
    if (const QRegularExpressionMatch m = activeScale.match(aKeyin); m.hasMatch()) {
        const double scale = InvariantStrToFloat(m.captured(1).trimmed());
        // A refused scale leaves the former one in force. A running placement goes on, so a new
        // scale counts from the next "xy=".
        if (std::isfinite(scale) && scale != 0)
            state->ActiveScale = scale;
        else
            aHost.TraceEvent(QStringLiteral("active scale refused ") + CadHostQuote(m.captured(1)));
        return true;
    }
    if (const QRegularExpressionMatch m = activeCell.match(aKeyin); m.hasMatch()) {
        const QString name = m.captured(2).trimmed();
        // Ends the running placement before the new cell is looked up. If it is not found, the
        // former active cell is kept and "place cell" can take it up again, but a following "xy="
        // places nothing by itself.
        state->Placing = false;
        // Besides testing that the cell exists, this brings its block into the drawing, so the
        // placements that follow find it there without the library.
        if (BlocksLibraryCell(aHost, name).isEmpty()) {
            aHost.TraceEvent(QStringLiteral("cell not found ") + CadHostQuote(name));
            return true;
        }
        state->ActiveCell = name;
        startPlacing();
        aHost.TraceEvent(QStringLiteral("active cell ") + CadHostQuote(name));
        return true;
    }
    if (placeCell.match(aKeyin).hasMatch()) {
        if (state->ActiveCell.isEmpty())
            aHost.TraceEvent(QStringLiteral("place cell: no active cell"));
        else
            startPlacing();
        return true;
    }
    // Without a running placement an "xy=" falls through and returns false, so it can serve as a
    // point for another command. After a placement Placing stays set, and the next "xy=" places
    // one more.
    if (const QRegularExpressionMatch m = dataPoint.match(aKeyin); m.hasMatch() && state->Placing) {
        const std::optional<TCadPoint3D> point = BlocksTypedPoint(m.captured(1));
        if (!point) {
            aHost.TraceEvent(QStringLiteral("place cell: no point in ") + CadHostQuote(m.captured(1)));
            // A point that cannot be read uses up the key-in but does not end the placement; the
            // next "xy=" may be right.
            return true;
        }
        try {
            const double scale = state->ActiveScale;
            // The cell is looked up again for each point, as its block may have been deleted since
            // it was made active; it is then fetched from the library once more.
            BlocksCadHostPlaceBlock(aHost, BlocksLibraryCell(aHost, state->ActiveCell), *point, scale, scale, scale, 0);
        } catch (const EOleError &e) {
            aHost.TraceEvent(QStringLiteral("place cell refused: ") + e.Message());
        }
        return true;
    }
    // Any other key-in ends the placement.
    state->Placing = false;
    return false;
}

void AddCadHostDrawBlocksCommands(TDocumentCadHost &aHost)
{
    if (aHost.Face() != TCadHostFace::Acad)
        return;
    // One insert is shared by the typed handler and the LISP recogniser, so an insert begun with
    // (command "_INSERT") can be finished with typed lines. The functions stored in the host keep
    // it alive.
    auto insert = std::make_shared<BlocksTTypedInsert>();
    // The earlier handlers are copied before they are replaced and are called for whatever is not
    // handled here. The order of registration therefore decides: handlers added later see a line
    // first and may keep it from these.
    const TDocumentCadHost::TTypedCommands previous = aHost.TypedCommands();
    aHost.SetTypedCommands(
        {[insert, previous](TDocumentCadHost &aCaller, const QString &aLine) {
             // A running insert comes before any command word, so its answers are not mistaken for
             // commands. An empty line is swallowed and changes nothing.
             if (insert->Busy()) {
                 if (!aLine.isEmpty())
                     insert->Feed(aCaller, aLine);
                 return true;
             }
             // The word must be the whole line; "INSERT DOOR" does not start the insert and goes
             // on to the handlers below.
             if (BlocksCommandWord(aLine) == QLatin1String("INSERT")) {
                 insert->Start(aCaller);
                 return true;
             }
             if (BlocksTypedDeleteLast(aCaller, aLine))
                 return true;
             return previous.Line ? previous.Line(aCaller, aLine) : false;
         },
         [insert, previous](TDocumentCadHost &aCaller) {
             // The cancel is passed on after the reset, so a command of an earlier handler ends as
             // well.
             insert->Reset();
             if (previous.Cancel)
                 previous.Cancel(aCaller);
         }});
    // Each name has one recogniser, so the current one is fetched and handed to the new one as its
    // fallback; without that, the setq and command programs registered before would no longer be
    // recognised.
    aHost.RegisterLispCall(QStringLiteral("setq"), BlocksGroupProgramRecogniser(aHost.LispCallRecogniser(QStringLiteral("setq"))));
    aHost.RegisterLispCall(QStringLiteral("COMMAND"),
                           BlocksInsertCommandRecogniser(insert, aHost.LispCallRecogniser(QStringLiteral("COMMAND"))));
}

void AddCadHostDrawBlocksAcad(TDocumentCadHost &aHost, const std::shared_ptr<TCadHostObject> &aDocument,
                              const std::shared_ptr<TCadHostObject> &aModelSpace)
{
    TDocumentCadHost *host = &aHost;
    // Held weakly, so that the model space's InsertBlock does not keep the document object alive.
    // If the document is gone when a result is wanted, the call raises the disconnected message.
    const std::weak_ptr<TCadHostObject> document = aDocument;
    const auto entityObject = [document](const QString &aHandle) {
        QVariantList args{aHandle};
        const BlocksTObject owner = document.lock();
        if (!owner)
            throw EOleError(CadHostDisconnectedMessage);
        // The result comes from the document's own HandleToObject, so an inserted reference is the
        // same kind of object a script gets when it looks up the handle.
        return owner->Invoke(QStringLiteral("HandleToObject"), args);
    };
    // Takes the point, the name, the three scales and the rotation in radians. None of the numbers
    // has a default: a missing one raises while the arguments are read, before a file is loaded or
    // a reference placed.
    aModelSpace->Method(QStringLiteral("InsertBlock"), [host, entityObject](QVariantList &aArgs) {
        const TCadPoint3D at = BlocksArgPoint(aArgs, 0, "InsertBlock");
        const QString name = aArgs.value(1).toString();
        const QString handle = BlocksCadHostPlaceBlock(*host, name, at, BlocksArgNumber(aArgs, 2, "InsertBlock"),
                                                 BlocksArgNumber(aArgs, 3, "InsertBlock"), BlocksArgNumber(aArgs, 4, "InsertBlock"),
                                                 BlocksArgNumber(aArgs, 5, "InsertBlock"));
        return entityObject(handle);
    });

    // Blocks by name or index, each of which can be deleted (a definition no reference uses).
    auto blockItem = [host](const QString &aName) {
        // The item keeps the block's name and looks the block up when Delete is called. After a
        // deletion the object still answers its Name, while a second Delete raises that it was
        // erased.
        auto item = std::make_shared<TCadHostObject>(host->SelfCell(), QStringLiteral("Block[%1]").arg(aName));
        item->Property(QStringLiteral("Name"), [aName] { return QVariant(aName); })
            .Method(QStringLiteral("Delete"), [host, aName](QVariantList &) {
                const std::shared_ptr<ICadModelBlock> block = BlocksFindBlock(*host->Drawing(), aName);
                if (!block)
                    throw EOleError(QStringLiteral("Object was erased"));
                const std::shared_ptr<ICadModelEntities> modelSpace = host->Drawing()->Get_ModelSpace();
                // A reference finds its definition by name, so deleting one in use would leave the
                // reference without content. The names are compared without regard to case, as in
                // BlocksFindBlock.
                for (int i = 0; i < modelSpace->Get_Count(); ++i)
                    if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(modelSpace->ItemObj(i));
                        symbol && symbol->Get_Name().compare(aName, Qt::CaseInsensitive) == 0)
                        throw EOleError(QStringLiteral("Delete: the block %1 is referenced").arg(aName));
                const std::shared_ptr<ICadModelBlocks> blocks = host->Drawing()->Get_Blocks();
                blocks->DeleteObj(block);
                host->TraceEvent(QStringLiteral("block deleted ") + CadHostQuote(aName));
                return QVariant();
            });
        return item;
    };
    auto blocks = std::make_shared<TCadHostObject>(aHost.SelfCell(), QStringLiteral("Blocks"));
    blocks->Property(QStringLiteral("Count"), [host] { return QVariant(int(BlocksBlockNames(*host->Drawing()).size())); })
        .Method(QStringLiteral("Item"), [host, blockItem](QVariantList &aArgs) {
            const QStringList names = BlocksBlockNames(*host->Drawing());
            const QVariant key = aArgs.value(0);
            // The type of the key decides, not its look: the text "2" asks for a block named 2,
            // the number 2 for a position.
            if (key.typeId() == QMetaType::QString) {
                for (const QString &name : names)
                    if (name.compare(key.toString(), Qt::CaseInsensitive) == 0)
                        return OleVariant(blockItem(name));
                throw EOleError(QStringLiteral("Item: no Block named \"%1\"").arg(key.toString()));
            }
            // The first position depends on the host: with an ItemBase of 1, Item(1) is index 0,
            // the model space, and Item(3) the first block after the layouts. With a base of 0
            // these are Item(0) and Item(2). The check below catches both ends.
            const int index = key.toInt() - host->ItemBase();
            if (index < 0 || index >= names.size())
                throw EOleError(QStringLiteral("Item: index %1 out of range").arg(key.toInt()));
            return OleVariant(blockItem(names.at(index)));
        });

    // Groups: Add gives a group whose AppendItems takes entities of the drawing.
    auto groups = std::make_shared<TCadHostObject>(aHost.SelfCell(), QStringLiteral("Groups"));
    groups->Property(QStringLiteral("Count"),
                     [host] { return QVariant(int(host->DictionaryRecordNames(CadHostGroupsDictionary).size())); })
        .Method(QStringLiteral("Add"), [host](QVariantList &aArgs) {
            QString name = aArgs.value(0).toString();
            if (name.isEmpty())
                throw EOleError(QStringLiteral("Add: a group needs a name"));
            // The free name is worked out here as well as in BlocksCadHostMakeGroup, which does
            // not give back the name it chose; the group object made below needs it for Name and
            // AppendItems.
            if (name == QLatin1String("*")) {
                int n = 1;
                while (host->DictionaryRecord(CadHostGroupsDictionary, QStringLiteral("*A%1").arg(n)))
                    ++n;
                name = QStringLiteral("*A%1").arg(n);
            }
            // The record is written at once, still without members. Count then includes the group,
            // and the next "*" finds this number taken. If the name exists already, its members
            // and description stay and the object returned stands for that group.
            BlocksCadHostMakeGroup(*host, name, QString(), {});
            auto group = std::make_shared<TCadHostObject>(host->SelfCell(), QStringLiteral("Group[%1]").arg(name));
            group->Property(QStringLiteral("Name"), [name] { return QVariant(name); })
                .Method(QStringLiteral("AppendItems"), [host, name](QVariantList &aItems) {
                    QStringList handles;
                    // The items may be any automation objects with a Handle. The handles are
                    // gathered first and checked against the drawing in BlocksCadHostMakeGroup,
                    // which adds either the whole list or nothing.
                    for (const QVariant &item : aItems.value(0).toList())
                        handles << OleGet(item, QStringLiteral("Handle")).toString();
                    // The empty description does no harm to a group that has one, since it is used
                    // for a new record alone.
                    BlocksCadHostMakeGroup(*host, name, QString(), handles);
                    return QVariant();
                });
            return OleVariant(group);
        });
    // The two collections are made once and the same objects given at each read. They hold no list
    // of their own but ask the drawing and the dictionary at each call, so a script that keeps one
    // sees later changes.
    aDocument->Property(QStringLiteral("Blocks"), [blocks] { return OleVariant(blocks); })
        .Property(QStringLiteral("Groups"), [groups] { return OleVariant(groups); });
}
