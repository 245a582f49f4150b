/*
 * Carries numeric labels from the CAD program to TTrelvoService::TranslateSingleH and writes the
 * answers back. RunHeightTransformation chooses one of four routes by platform; in all of them a
 * text that passes IsFloatStr goes in with its position, and a new text and height come out. Two
 * routes change objects one by one over automation, one passes temporary files between two
 * generated BASIC macros, and the editor route gathers its changes before applying them together.
 * The options are one shared object read throughout a run, so they must be set beforehand. The
 * macro builders and TransHUpdateLines share line formats and must change together.
 */
#include "TransH.h"

#include "AutomationRuntime.h"
#include "CadCommandChannel.h"
#include "CadCommandText.h"
#include "CadConnectionScope.h"
#include "CadEntityGeometry.h"
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadLinkEditor.h"
#include "CadLinkStartup.h"
#include "Corvane.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "RvxUtils.h"
#include "TrelvoService.h"

#include <QFile>

#include <array>
#include <cmath>

namespace {

// Both hooks start empty, which means there is nothing to run or show. The setters below swap
// them, so a caller can keep the previous hook and put it back.
TTransHExecuteHook gTransHHook;
TTransHWaitTextHook gTransHWaitHook;

void ShowTransHWait(const QString &aText)
{
    if (gTransHWaitHook)
        gTransHWaitHook(aText);
}

QString TransHMsg(const char *aKey, const char *aDefault)
{
    return TranslateUserMsg(QString::fromUtf8(aKey), QString::fromUtf8(aDefault));
}

QString TransHPrompt(const QString &aText)
{
    return aText + QStringLiteral("...");
}

// Writes a BASIC line "<aStatement> <literal>"; false when the text cannot be a BASIC literal.
bool TransHBasicLine(QStringList &aLines, const QString &aStatement, const QString &aText, const QString &aTail = {})
{
    // The literal is built before anything is appended, so a refused text leaves aLines as it was.
    // aTail follows the closing quote, as in Open "file" For Output As #1.
    const TCadCommandText literal = CadBasicString(aText);
    if (!literal.Ok())
        return false;
    aLines << aStatement + QLatin1Char(' ') + literal.Text + aTail;
    return true;
}

// One height label in the CAD program over automation (AutoCAD-like programs); each failing
// step skips the object.
void TransHAcadText(TTrelvoService &aService, const QVariant &aObject)
{
    const TTransHOptions &options = TransHOptions();
    try {
        const QString text = OleGet(aObject, QStringLiteral("TextString")).toString();
        if (!IsFloatStr(text))
            return;
        double x = 0, y = 0, h = 0;
        // The position is read only when something uses it: the table search needs x and y, the
        // move in Z needs h. For a plain constant shift the three stay 0, and an object whose
        // points cannot be read is still processed.
        if (options.UpdateFromTable || options.Update3D) {
            std::array<double, 1> xs{}, ys{}, zs{};
            int kind = 0, count = 0;
            if (GetCadEntityPointArrays(aObject, xs, ys, zs, kind, count) != 1 || count < 1)
                return;
            x = xs[0];
            y = ys[0];
            h = zs[0];
        }
        // newText is passed in and out: it brings the old label, whose decimals and separator
        // shape the result, and returns the new one.
        QString newText = text;
        double z = 0;
        // The drawing's y goes in first and its x second, because the service searches the point
        // table in that order. The other routes swap them in the same way, and a new route must
        // too.
        if (!aService.TranslateSingleH(y, x, h, newText, z))
            return;
        if (CadProgramName == QLatin1String("progeCAD")
            && (OleGet(aObject, QStringLiteral("VerticalAlignment")).toInt() != 0
                || OleGet(aObject, QStringLiteral("HorizontalAlignment")).toInt() != 0)) {
            // For aligned texts Update may shift the alignment point, so the object is moved back
            // by the difference. If the point goes from (2,0) to (5,0), the move from after to
            // before is (-3,0).
            const QVariant before = OleGet(aObject, QStringLiteral("TextAlignmentPoint"));
            OleCall(aObject, QStringLiteral("Update"));
            const QVariant after = OleGet(aObject, QStringLiteral("TextAlignmentPoint"));
            OleCall(aObject, QStringLiteral("Move"), {after, before});
        }
        // Setting the property is tried first. An exception there, or an object that cannot be
        // reached, leaves set false and leads to the LISP route instead of ending the work on this
        // label.
        bool set = false;
        try {
            if (const TAutomationRef object = OleObject(aObject)) {
                object->SetProperty(QStringLiteral("TextString"), newText);
                set = true;
            }
        } catch (const EOleError &) {
            set = false;
        }
        if (!set) {
            // The text through entmod instead; handle and text go in as LISP strings.
            const QString handle = OleGet(aObject, QStringLiteral("Handle")).toString();
            const TCadCommandText handleLiteral = CadLispString(handle, TCadUnicodeEscapes::Refused);
            const TCadCommandText textLiteral = CadLispString(newText, TCadUnicodeEscapes::Written);
            // Both literals are checked before the first program is sent, so no half-finished
            // sequence runs. The three programs depend on their order: ent and old_prop live in
            // the LISP session, and entmod replaces group 1, the text content, in the list that
            // ent holds.
            if (!handleLiteral.Ok() || !textLiteral.Ok())
                return;
            RunLispProgram(QStringLiteral("(setq ent (entget (handent ") + handleLiteral.Text + QStringLiteral(")))\r"));
            RunLispProgram(QStringLiteral("(setq old_prop (assoc 1 ent))\r"));
            RunLispProgram(QStringLiteral("(entmod (subst (cons (car old_prop) ") + textLiteral.Text
                           + QStringLiteral(") old_prop ent))\r"));
        }
        // The displacement is the new height minus the element's present Z, not minus the old
        // label. A text at Z 100 labelled 101.25 and shifted by 0.5 gets z = 101.75 and moves by
        // 1.75, so its Z matches its label.
        if (options.Update3D)
            OleCall(aObject, QStringLiteral("Move"), {MakeCadPointVariant(0, 0, 0), MakeCadPointVariant(0, 0, z - h)});
        OleCall(aObject, QStringLiteral("Update"));
    } catch (const EOleError &) {
    }
}

// The attributes of a selected object: an array, or a collection with Count and Item.
QVariantList TransHAttributes(const QVariant &aObject)
{
    // An empty result tells TransHAcadWay to treat the object itself as the label. A plain text
    // has no GetAttributes, so the exception is the ordinary path for it. A failure halfway
    // through a collection also drops the attributes already read.
    QVariantList result;
    try {
        const QVariant attributes = OleCall(aObject, QStringLiteral("GetAttributes"));
        if (attributes.metaType().id() == QMetaType::QVariantList)
            return attributes.toList();
        if (VarIsOleObject(attributes)) {
            const int count = OleGet(attributes, QStringLiteral("Count")).toInt();
            // The loop counts from 0 and CadIcadItemBase is added for Item: with a base of 1 and a
            // count of 3, it asks for items 1, 2 and 3.
            for (int i = 0; i < count; ++i)
                result << OleCall(attributes, QStringLiteral("Item"), {i + CadIcadItemBase});
        }
    } catch (const EOleError &) {
        result.clear();
    }
    return result;
}

void TransHAcadWay(TTrelvoService &aService)
{
    // The index base is detected before the loop because TransHAttributes adds CadIcadItemBase to
    // the indices it passes to Item.
    DetectIcadItemIndexBase();
    QVariant objects;
    GetCadSelectionObjects(objects);
    const QVariantList list = objects.toList();
    for (const QVariant &object : list) {
        const QVariantList attributes = TransHAttributes(object);
        if (attributes.isEmpty())
            TransHAcadText(aService, object);
        else
            for (const QVariant &attribute : attributes)
                TransHAcadText(aService, attribute);
    }
}

void TransHUstnAutomationWay(TTrelvoService &aService)
{
    // This is a reference to the shared options, not a copy. Update3D cleared below for a 2D model
    // therefore also holds in the loop, and stays cleared after the run until somebody sets it
    // again.
    TTransHOptions &options = TransHOptions();
    const QString title = TransHMsg("msgElevationsUpdate", "Aktualizacja rzędnych");
    try {
        const QVariant model = OleGet(CadApplication, QStringLiteral("ActiveModelReference"));
        if (!OleGet(model, QStringLiteral("Is3D")).toBool())
            options.Update3D = false;
        ShowCadPrompt(title, TransHPrompt(TransHMsg("msgAnalyzing", "Analizowanie")));
        // The selection is copied into a list first, so no element is rewritten while the
        // enumerator is still walking over it.
        QVariantList elements;
        const QVariant enumerator = OleCall(model, QStringLiteral("GetSelectedElements"));
        while (OleCall(enumerator, QStringLiteral("MoveNext")).toBool())
            elements << OleGet(enumerator, QStringLiteral("Current"));
        if (elements.isEmpty()) {
            ShowCadPrompt(title, TransHMsg("msgNoElementsSelected", "Brak zaznaczonych elementów."));
            return;
        }
        ShowCadPrompt(title, TransHPrompt(TransHMsg("msgProcessing", "Przetwarzanie")));
        int count = 0;
        for (const QVariant &element : elements) {
            if (!OleCall(element, QStringLiteral("IsTextElement")).toBool())
                continue;
            const QString text = OleGet(element, QStringLiteral("Text")).toString();
            if (!IsFloatStr(text))
                continue;
            double x = 0, y = 0, h = 0;
            // The origin serves the table search and the move in Z. When it is needed but cannot
            // be read, the element is skipped rather than placed at 0,0,0.
            if (options.UpdateFromTable || options.Update3D)
                if (!ReadUstnPoint3d(OleGet(element, QStringLiteral("Origin")), x, y, h))
                    continue;
            QString newText = text;
            double z = 0;
            if (!aService.TranslateSingleH(y, x, h, newText, z))
                continue;
            OleObject(element)->SetProperty(QStringLiteral("Text"), newText);
            if (options.Update3D)
                OleCall(element, QStringLiteral("Move"),
                        {OleCall(CadApplication, QStringLiteral("Point3dFromXYZ"), {0.0, 0.0, z - h})});
            // Rewrite stores the element in the design file, so it must come after both the new
            // text and the move; until then they exist only in the element object.
            OleCall(element, QStringLiteral("Rewrite"));
            ++count;
        }
        ShowCadPrompt(title, TransHMsg("msgProcessedElements", "Przetworzono %s elementów.")
                                 .replace(QStringLiteral("%s"), QString::number(count)));
    } catch (...) {
        // Any failure of MicroStation's automation ends this way silently.
    }
}

int TransHMacroWay(TTrelvoService &aService)
{
    // The work takes two macros with a calculation between them: the first dumps positions,
    // origins and texts, TransHUpdateLines turns the dump into an update file, and the second
    // applies it. The drawing is not changed before the second macro, so the early returns with 0
    // leave it untouched.
    const TTransHMacroTexts texts = TransHMacroTexts();
    ShowTransHWait(TransHPrompt(texts.Analyzing));
    // The destructor closes the wait window on every way out, early returns and exceptions
    // included.
    struct THide {
        ~THide() { ShowTransHWait(QString()); }
    } hide;
    const QString dumpFile = UniqueTempName();
    const QString updateFile = UniqueTempName();
    const QStringList dump = TransHDumpMacro(dumpFile, texts);
    if (dump.isEmpty())
        return 0;
    // RunCollectedUstnMacro takes no argument: it works on the global UstnMacroLines, which must
    // be filled anew before each of the two runs.
    UstnMacroLines = dump;
    RunCollectedUstnMacro();
    if (!QFile::exists(dumpFile))
        return 0;
    ShowTransHWait(TransHPrompt(TranslateUserMsg(QStringLiteral("msgProcessing"), QStringLiteral("Przetwarzanie"))));
    const QStringList dumpLines = ReadCadAnswerLines(dumpFile);
    RemoveCadAnswerFile(dumpFile, QStringLiteral("TranslacjaZaokraglenieRzednych"));
    const QStringList updateLines = TransHUpdateLines(aService, dumpLines, TransHOptions().Update3D);
    // The last line gets its line end too, so the macro reads the closing -1 as a complete line.
    const TCadCommandBytes bytes = CadCommandBytes(updateLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    if (!bytes.Ok())
        return 0;
    {
        // The inner block closes the file before the second macro opens it, so all the data has
        // been flushed by then. A short write counts as a failure, because the macro would
        // otherwise read a truncated list.
        QFile file(updateFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes.Bytes) != bytes.Bytes.size())
            return 0;
    }
    ShowTransHWait(TransHPrompt(texts.Title));
    const QStringList update = TransHUpdateMacro(updateFile, TransHOptions().Update3D, texts);
    if (!update.isEmpty()) {
        UstnMacroLines = update;
        RunCollectedUstnMacro();
    }
    RemoveCadAnswerFile(updateFile, QStringLiteral("TranslacjaZaokraglenieRzednych"));
    // The closing -1 is taken off and the rest divided by the lines per label: 7 lines with
    // Update3D give (7 - 1) / 3 = 2 labels. An empty selection yields only the -1 and so 0.
    return int(updateLines.size() - 1) / (TransHOptions().Update3D ? 3 : 2);
}

// A height label of the editor's drawing (and the labels among a block's attributes).
void TransHEditorCollect(const std::shared_ptr<ICadModelEntity> &aEntity, std::vector<std::shared_ptr<ICadModelTextEntity>> &aTexts)
{
    // A block reference contributes only its attribute texts and returns even when it has none, so
    // it is never tested as a text itself.
    if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity)) {
        if (symbol->HasAttributes())
            if (const std::shared_ptr<ICadModelTextEntities> attributes = symbol->GetAttributes()) {
                const int n = attributes->Get_Count();
                for (int i = 0; i < n; ++i)
                    if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(attributes->ItemObj(i)))
                        aTexts.push_back(text);
            }
        return;
    }
    if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity))
        aTexts.push_back(text);
}

int TransHEditorWay(TTrelvoService &aService)
{
    const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor();
    const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
    if (!editor || !application || !application->Get_ActiveDocument())
        return 0;
    const std::shared_ptr<ICadModelEntities> space = application->Get_ActiveDocument()->Get_ModelSpace();
    std::vector<std::shared_ptr<ICadModelEntity>> selected;
    std::vector<std::shared_ptr<ICadModelTextEntity>> texts;
    // Without a model space the bound is 0 and the loop does not run.
    for (int i = 0, n = space ? space->Get_Count() : 0; i < n; ++i)
        if (const std::shared_ptr<ICadModelEntity> entity = space->Item(i); entity && entity->Get_Selected()) {
            // The selected entity itself is listed, also when only attributes inside it will
            // change; ChangeEditorEntities gets these owners, not the single attribute texts.
            selected.push_back(entity);
            TransHEditorCollect(entity, texts);
        }
    const TTransHOptions &options = TransHOptions();
    struct TChange {
        std::shared_ptr<ICadModelTextEntity> Text;
        QString NewText;
        double Dz;
    };
    // New texts and offsets are worked out here without touching the drawing. If no label
    // qualifies, the function returns before ChangeEditorEntities is called.
    std::vector<TChange> changes;
    for (const auto &text : texts) {
        const QString label = text->Get_TextString();
        if (!IsFloatStr(label))
            continue;
        const TCadPoint3D p = text->Get_InsertionPoint();
        QString newText = label;
        double z = 0;
        if (aService.TranslateSingleH(p.Y, p.X, p.Z, newText, z))
            changes.push_back({text, newText, options.Update3D ? z - p.Z : 0.0});
    }
    if (changes.empty())
        return 0;
    editor->ChangeEditorEntities(selected, [&] {
        for (const TChange &change : changes) {
            change.Text->Set_TextString(change.NewText);
            // Dz is 0 without Update3D, and also when the text already lies at the new height; the
            // insertion point is then not written at all.
            if (change.Dz != 0) {
                TCadPoint3D p = change.Text->Get_InsertionPoint();
                p.Z += change.Dz;
                change.Text->Set_InsertionPoint(p);
            }
        }
    });
    editor->ShowEditorPrompt(TransHMsg("msgElevationsUpdate", "Aktualizacja rzędnych"),
                             TransHMsg("msgProcessedElements", "Przetworzono %s elementów.")
                                 .replace(QStringLiteral("%s"), QString::number(changes.size())));
    return int(changes.size());
}

} // namespace

TTransHOptions &TransHOptions()
{
    // Created on first use and kept until program end. Callers get the same object by reference,
    // so a change made anywhere is seen by every later reader.
    static TTransHOptions options;
    return options;
}

TTransHExecuteHook SetTransHExecuteHook(TTransHExecuteHook aHook)
{
    // After the swap the parameter holds the former hook, which is returned; passing an empty
    // function uninstalls the hook.
    std::swap(gTransHHook, aHook);
    return aHook;
}

TTransHExecuteHook TransHExecuteHook()
{
    return gTransHHook;
}

TTransHWaitTextHook SetTransHWaitTextHook(TTransHWaitTextHook aHook)
{
    std::swap(gTransHWaitHook, aHook);
    return aHook;
}

TTransHMacroTexts TransHMacroTexts()
{
    TTransHMacroTexts texts;
    texts.Title = TransHMsg("msgElevationsUpdate", "Aktualizacja rzędnych");
    texts.Analyzing = TransHMsg("msgAnalyzing", "Analizowanie");
    texts.NoElements = TransHMsg("msgNoElementsSelected", "Nie zaznaczono żadnych elementów i nie zdefiniowano ogrodzenia");
    // The fence and selection texts share the key strProcessing and differ only in their default
    // wording.
    texts.ReadingFence = TransHMsg("strProcessing", "Czytanie zawartości ogrodzenia");
    texts.ReadingSelection = TransHMsg("strProcessing", "Czytanie zaznaczonych elementów");
    texts.Finished = TransHMsg("msgFinished", "Zakończono");
    return texts;
}

QStringList TransHDumpMacro(const QString &aDumpFile, const TTransHMacroTexts &aTexts)
{
    // For each text the macro prints three lines: the file position, the origin as x y z, and the
    // text itself. TransHUpdateLines reads them back in exactly this grouping. The fence is tried
    // only when the selection set yields nothing.
    QStringList lines{QStringLiteral("Option Base 1"),
                      QStringLiteral("Sub main"),
                      QStringLiteral("Dim element as New MbeElement"),
                      QStringLiteral("Dim elemSet as New MbeElementSet"),
                      QStringLiteral("Dim setMember as MbeSetMember"),
                      QStringLiteral("Dim elemText as String"),
                      QStringLiteral("Dim filePos as Long"),
                      QStringLiteral("dim point as MbePoint"),
                      QStringLiteral("If elemSet.fromSelectionSet (1) <> MBE_Success Then"),
                      QStringLiteral("If elemSet.fromFence () <> MBE_Success Then")};
    // Once ok is false, later literal lines are skipped while fixed lines are still appended. That
    // does no harm, because the incomplete list is dropped at the end and an empty one returned.
    bool ok = TransHBasicLine(lines, QStringLiteral("MbeWritePrompt"), aTexts.NoElements);
    lines << QStringLiteral("Else");
    ok = ok && TransHBasicLine(lines, QStringLiteral("MbeWriteStatus"), TransHPrompt(aTexts.ReadingFence));
    lines << QStringLiteral("End If") << QStringLiteral("Else");
    ok = ok && TransHBasicLine(lines, QStringLiteral("MbeWriteStatus"), TransHPrompt(aTexts.ReadingSelection));
    lines << QStringLiteral("End If");
    ok = ok && TransHBasicLine(lines, QStringLiteral("Open"), aDumpFile, QStringLiteral(" For Output As #1"));
    // getString overwrites status inside the loop, so getNext has to remain the last statement
    // before Loop; it sets the value that the loop condition tests. Trim$ removes the blank that
    // Str$ puts before positive numbers.
    lines << QStringLiteral("status = elemSet.getFirst (setMember)") << QStringLiteral("Do While status = MBE_Success")
          << QStringLiteral("filePos = element.fromFile (setMember.filePos, setMember.fileNum)")
          << QStringLiteral("If (element.isFromActiveModel)and(element.type=MBE_Text) Then")
          << QStringLiteral("If element.getOrigin (point) = MBE_Success Then")
          << QStringLiteral("status=element.getString(elemText)")
          << QStringLiteral("print #1, Trim$(Str$(element.filePos))")
          << QStringLiteral("Print #1, Str$(point.x);\" \";Str$(point.y);\" \";Str$(point.z)")
          << QStringLiteral("Print #1, elemText") << QStringLiteral("End If") << QStringLiteral("End If")
          << QStringLiteral("status = elemSet.getNext (setMember)") << QStringLiteral("Loop") << QStringLiteral("Close #1");
    ok = ok && TransHBasicLine(lines, QStringLiteral("MbeWriteStatus"), aTexts.Analyzing);
    ok = ok && TransHBasicLine(lines, QStringLiteral("MbeWritePrompt"), aTexts.Title);
    lines << QStringLiteral("End Sub");
    return ok ? lines : QStringList();
}

QStringList TransHUpdateMacro(const QString &aUpdateFile, bool aUpdate3D, const TTransHMacroTexts &aTexts)
{
    QStringList lines{QStringLiteral("Option Base 1"),         QStringLiteral("Sub main"),
                      QStringLiteral("Dim element as New MbeElement"), QStringLiteral("Dim filePos as Long"),
                      QStringLiteral("Dim fp as Long"),         QStringLiteral("Dim elemText as String")};
    // x and y of the move vector are set to 0 once, so the loop fills in only z and elements never
    // shift in plan.
    if (aUpdate3D)
        lines << QStringLiteral("Dim pt as MbePoint") << QStringLiteral("Dim z as Double") << QStringLiteral("pt.x=0")
              << QStringLiteral("pt.y=0");
    // With resume next, a failing element does not stop the remaining ones. The mark key-in sets a
    // mark in the undo buffer before the first change, so the whole update can be undone back to
    // it.
    lines << QStringLiteral("on error resume next") << QStringLiteral("MbeSendCommand \"mark\"");
    bool ok = TransHBasicLine(lines, QStringLiteral("MbeWriteStatus"), QLatin1Char(' ') + TransHPrompt(aTexts.Title));
    ok = ok && TransHBasicLine(lines, QStringLiteral("Open"), aUpdateFile, QStringLiteral(" For Input As #1"));
    // The position is tested for -1 before any element is loaded, so the closing line is never
    // taken for a file position.
    lines << QStringLiteral("Do While Not Eof(1)") << QStringLiteral("Input #1,filepos") << QStringLiteral("If filepos=-1 Then")
          << QStringLiteral("Exit Do") << QStringLiteral("End If") << QStringLiteral("fp=element.fromFile(filepos)")
          << QStringLiteral("Input #1,elemText") << QStringLiteral("status=element.SetString(elemText)");
    // This third Input matches the extra line TransHUpdateLines writes with aUpdate3D. Both must
    // get the same flag, otherwise the macro would take the next label's position for z.
    if (aUpdate3D)
        lines << QStringLiteral("Input #1,z") << QStringLiteral("pt.z=z") << QStringLiteral("status=element.Move(pt)");
    lines << QStringLiteral("status=element.rewrite()") << QStringLiteral("Loop") << QStringLiteral("Close #1");
    ok = ok && TransHBasicLine(lines, QStringLiteral("MbeWriteStatus"), aTexts.Finished);
    lines << QStringLiteral("MbeWritePrompt \"\"") << QStringLiteral("MbeStartDefaultCommand") << QStringLiteral("End Sub");
    return ok ? lines : QStringList();
}

QStringList TransHUpdateLines(TTrelvoService &aService, const QStringList &aDumpLines, bool aUpdate3D)
{
    QStringList lines;
    // Only complete triples are used: of 7 lines the first 6 make two labels and the seventh is
    // ignored.
    for (qsizetype i = 0; i + 2 < aDumpLines.size(); i += 3) {
        const QString position = aDumpLines[i].trimmed();
        // Str$ writes a leading blank before positive numbers, so a line may hold several blanks
        // in a row; skipping empty parts keeps x, y and z at indices 0 to 2.
        const QStringList fields = aDumpLines[i + 1].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString text = aDumpLines[i + 2];
        bool positionOk = false;
        position.toLongLong(&positionOk);
        if (!positionOk || !IsFloatStr(text))
            continue;
        // value() gives an empty string for a missing field where operator[] would be out of
        // range.
        const double x = LooseStrToFloat(fields.value(0));
        const double y = LooseStrToFloat(fields.value(1));
        const double z = LooseStrToFloat(fields.value(2));
        QString newText = text;
        // The names differ from the other routes: here z is the element's present height and h
        // receives the new one.
        double h = 0;
        if (!aService.TranslateSingleH(y, x, z, newText, h))
            continue;
        // BASIC's Input # splits unquoted input at commas, so without the quotes a label such as
        // 101,75 would arrive as two values.
        lines << position << QLatin1Char('"') + newText + QLatin1Char('"');
        // The macro moves by a relative amount, so the difference is written: 101.75 for an
        // element at Z 100 gives 1.7500.
        if (aUpdate3D)
            lines << InvariantFloatToStrFExt(h - z, 4);
    }
    lines << QStringLiteral("-1");
    return lines;
}

int RunHeightTransformation(TTrelvoService &aService)
{
    EnsureCadPlatform();
    switch (CadPlatform) {
    case cadUstn7:
    case cadUstn: {
        // The scope object has to exist before CadConnected is read, and it stays alive until the
        // chosen route has returned.
        const TCadConnectionScope connection;
        if (!CadConnected)
            return -1;
        if (CadProductVersion < 10)
            return TransHMacroWay(aService);
        TransHUstnAutomationWay(aService);
        return -1;
    }
    case cadAcad:
    case cadIcad: {
        // This route consists of automation calls only, so without automation it ends before a
        // connection scope is opened.
        if (!CadUseOle)
            return -1;
        const TCadConnectionScope connection;
        TransHAcadWay(aService);
        return -1;
    }
    case cadRvxCad: {
        const TCadConnectionScope connection;
        return TransHEditorWay(aService);
    }
    default:
        return -1;
    }
}
