// Properties of a picked entity against the recording CAD program: the BASIC macro as MicroStation
// reads it (written by hand), its 18-line result file read into the outputs, prompts naming a
// handle per platform, and the colour setting of the import put back after the call.
#include "CadPickedProperties.h"
#include "CadEntityProperties.h"
#include "CadShapeInput.h"
#include "CadStateTestSupport.h"

#include <QRegularExpression>

using namespace cadstatetest;

namespace {

// The caller's values of the outputs, so that a road that reads nothing is seen to keep them.
struct TPickedPropsOutputs {
    // The filler is -7 and not -1, because -1 is a real result: it is what the outputs hold for an
    // element without text height, width or justification.
    double Weight = -7, Height = -7, Width = -7;
    QString KindName = QStringLiteral("kept"), LevelName = QStringLiteral("kept"), LineStyle = QStringLiteral("kept"),
            Font = QStringLiteral("kept"), CellName = QStringLiteral("kept"), TextString = QStringLiteral("kept");
    int Color = -7, Justification = -7;

    // The fields are passed as the call's outputs and keep their values between reads, so a test
    // needs a new object for each read if Kept is to mean anything.
    int Read(const QString &aPrompt)
    {
        return GetPickedEntityProperties(aPrompt, Weight, Height, Width, KindName, Color, Justification, LevelName,
                                         LineStyle, Font, CellName, TextString);
    }
    // Compares each output with its starting value, so a read that fails halfway and has already
    // written one of them is noticed.
    bool Kept() const
    {
        return Weight == -7 && Height == -7 && Width == -7 && KindName == QLatin1String("kept") && Color == -7 &&
               Justification == -7 && LevelName == QLatin1String("kept") && LineStyle == QLatin1String("kept") &&
               Font == QLatin1String("kept") && CellName == QLatin1String("kept") && TextString == QLatin1String("kept");
    }
};

class CadPickedPropertiesTest : public CadStateTest
{
protected:
    // Prepares the fake program for one platform column and version. It clears MacroResult, so a
    // test has to set the result lines after this call. Macros is not cleared and collects over
    // all calls within a test.
    void Use(TStateColumn aColumn, float aVersion)
    {
        UseColumn(aColumn);
        CadProductVersion = aVersion;
        MacroResult.clear();
        Cad->OnCommand = [this](const QString &aCommand) {
            if (!aCommand.startsWith(QLatin1String("MACRO ")))
                return;
            // Drops the six characters of "MACRO " and reads the file named by the rest, while it
            // still exists: the code under test deletes its temporary files afterwards.
            const QString macro = ReadCadFileText(aCommand.mid(6));
            Macros << macro;
            // Finds the output files from the macro's own text, since their names differ from run
            // to run. The order of the Open statements gives the result file first and the end
            // marker second.
            static const QRegularExpression open(QStringLiteral("Open \"([^\"]*)\" For Output As #1"));
            QStringList files;
            for (auto it = open.globalMatch(macro); it.hasNext();)
                files << it.next().captured(1);
            // A macro without exactly these two files gets no answer at all.
            if (files.size() != 2)
                return;
            if (!MacroResult.isEmpty())
                StateWriteCadFile(files.at(0), MacroResult);
            // The marker is written even without a result, as the real macro does when the user
            // picks nothing. It comes after the result file, so whoever sees the marker can
            // already read a complete result.
            StateWriteCadFile(files.at(1), {QStringLiteral("123")});
        };
        // AutoCAD's HandleToObject: a line on layer "DROGI" for the handle 1A2F (any case).
        Cad->Document->Method(QStringLiteral("HandleToObject"), [this](QVariantList &aArgs) {
            // The call is passed on before the handle is compared, so it appears in the trace even
            // when the handle is unknown and the next step throws. The handle tests count on that.
            Cad->Call(QStringLiteral("Document"), "HandleToObject", aArgs);
            if (aArgs.value(0).toString().compare(QLatin1String("1A2F"), Qt::CaseInsensitive) != 0)
                throw EOleError(QStringLiteral("Unknown handle"));
            auto entity = std::make_shared<TAutomationObject>();
            entity->Value(QStringLiteral("ObjectName"), QStringLiteral("AcDbLine"))
                .Value(QStringLiteral("Layer"), QStringLiteral("DROGI"))
                .Value(QStringLiteral("Color"), 1)
                .Value(QStringLiteral("LineWeight"), 50)
                .Value(QStringLiteral("Handle"), QStringLiteral("1A2F"));
            return OleVariant(entity);
        });
    }

    // The lines of the macro the program was given last.
    QStringList LastMacroLines()
    {
        if (Macros.isEmpty())
            return {};
        // Normalised turns the temporary folder and the unique file names into the $TMP and $U1
        // found in the golden text. Without it the lines would differ on each run.
        QStringList lines = Normalised(Macros.last()).split(QRegularExpression(QStringLiteral("\r?\n")));
        // Line ends at the close of the file leave empty strings after the split; they are dropped
        // so that the count matches the golden list.
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QStringList MacroResult; // the result file's lines; empty: no result file
    QStringList Macros;
};

// The macro of MicroStation V8 as it must reach the program; V7's lacks the level code and name.
QStringList PickedPropsGoldenMacro(bool aV8)
{
    // The print statements fix the order of the 18 result lines: type, file position, x, y, z,
    // height, width, justification, font, text, cell name, colour, level, level code, level name,
    // style, weight and file number. Each If prints as many lines as its Else, so a value keeps
    // its line number whatever the element is. Quotes inside the prompt are doubled, as BASIC
    // strings require.
    QStringList lines{
        "Sub Main", "Dim saveMsgs as Integer", "Dim elemSet as New MbeElementSet", "Dim elem as New MbeElement",
        "Dim filePos as Long", "Dim point as MbePoint", "Dim firstScreenPt as MbePoint", "Dim view as Integer",
        "Dim haveAcceptPoint as Integer", "dim points() as MbePoint", "dim iPoint as Integer", "dim i as Integer",
        "Dim continueLocate as Integer", "Dim s as String", "Dim elemText as String", "Dim cmdString as String",
        "On Error resume next", "SaveMsgs=MbeState.messages", "MbeSendCommand \"NULL\"",
        "If elemSet.fromSelectionSet (1) = MBE_Success Then", " elemSet.clear", "End If", "MbeState.messages=0",
        "MbeWritePrompt  \"Wskaż \"\"oś\"\" drogi\"", "MbeStartLocate 0,0,0,FALSE",
        "MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput",
        " If MbeState.inputType = MBE_DataPointInput Then",
        "  stat = MbeState.getInputDataPoint (point, view, firstScreenPt)", "  MbeSendLastInput", " Else",
        "  GoTo Lab1", " End If", " filePos = elem.fromLocate ()", " If filepos>=0 Then",
        "if MbeState.locateHeaderFilePos<>MbeState.locateComponentFilePos Then",
        " filePos = elem.fromFile (MbeState.locateHeaderFilePos, MbeState.locateFileNum)", "End If",
        "  Open \"$TMP/$U1.tmp\" For Output As #1", "i = -1000", "i = elem.type", "print #1,i",
        "print #1,Str$(filePos)", "print #1,Str$(point.x)", "print #1,Str$(point.y)", "print #1,Str$(point.z)",
        "If (elem.type=MBE_Text) Then", "print #1,elem.charHeight", "print #1,elem.charWidth",
        "print #1,elem.justification", "print #1,elem.font", "status=elem.getString(elemText)", "print #1,elemText",
        "Else", "print #1,\"-1\"", "print #1,\"-1\"", "print #1,\"-1\"", "print #1,\"-1\"", "print #1,\" \"",
        "End If", "If (elem.type=MBE_CellHeader) or (elem.type=MBE_SharedCell) Then", "print #1,elem.cellName",
        "If elem.type = MBE_CellHeader Then", "stat=elem.nextComponent", "End If", "Else", "print #1,\" \"",
        "End If", "print #1,elem.color", "print #1,elem.level", "i = 0", "i = elem.levelCode", "print #1,i",
        "s = \"\"", "s = elem.levelName", "print #1,s", "print #1,elem.style", "print #1,elem.weight",
        "If elem.isFromActiveModel Then", "print #1,0", "Else", "print #1,elem.fileNum", "End If", "  Close #1",
        "  elem.display MBE_NormalDraw", " End If", "Lab1:", "MbeState.messages   = saveMsgs", "MbeWriteStatus",
        "MbeWritePrompt", "MbeWriteCommand", " If MbeState.inputType = MBE_CommandInput Then",
        "  If MbeState.getInputCommand (cmdString) = MBE_Success Then", "   MbeSendCommand cmdString", "  End If",
        " Else", "  MbeStartDefaultCommand", " End If", " Open \"$TMP/$U1_.tmp\" For Output As #1",
        " print #1, \"123\"", " Close #1", "End Sub"};
    // Only the two assignments go, which takes 101 lines to 99. The presets i = 0 and s = "" and
    // their print statements stay, so V7 still writes 18 lines, with 0 and an empty text in these
    // places.
    if (!aV8) {
        lines.removeAll(QStringLiteral("i = elem.levelCode"));
        lines.removeAll(QStringLiteral("s = elem.levelName"));
    }
    return lines;
}

} // namespace

TEST_F(CadPickedPropertiesTest, MacroAsMicroStationReadsIt)
{
    struct TCase {
        TStateColumn Column;
        bool V8;
    };
    // Both cases run with version 7.0, so the difference between the two macros comes from the
    // platform column.
    for (const TCase &c : {TCase{TStateColumn::Ustn7, false}, TCase{TStateColumn::UstnDde, true}}) {
        SCOPED_TRACE(StateColumnName(c.Column));
        Use(c.Column, 7.0f);
        TPickedPropsOutputs out;
        EXPECT_EQ(out.Read(QStringLiteral("Wskaż \"oś\" drogi")), 0); // no result file: nothing picked
        const QStringList golden = PickedPropsGoldenMacro(c.V8);
        EXPECT_EQ(golden.size(), c.V8 ? 101 : 99);
        EXPECT_EQ(LastMacroLines(), golden);
        EXPECT_TRUE(out.Kept());
        // Neither the macro nor its answer files may be left behind, even when nothing was picked.
        EXPECT_TRUE(LeftFiles().filter(QStringLiteral(".tmp")).isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(CadPickedPropertiesTest, PromptThatCannotBeBasicStringRunsNoMacro)
{
    Use(TStateColumn::Ustn7, 7.0f);
    // This is a complete 18-line answer for a line element. If a macro did run, the outputs would
    // be filled, so the 0 and the kept values below show that the prompt was refused beforehand.
    MacroResult = {" 3", " 256", " 1", " 2", " 0", "-1", "-1", "-1", "-1", " ", " ", " 1", " 2", " 0", "", " 0", " 1", " 0"};
    // A BASIC string cannot run over a line break: what follows it would be read as a statement of
    // its own. A tab is refused in the same way.
    for (const QString &prompt : {QStringLiteral("Wskaż\r\nMbeSendCommand \"DELETE\""), QStringLiteral("Wskaż\tto")}) {
        TPickedPropsOutputs out;
        EXPECT_EQ(out.Read(prompt), 0);
        EXPECT_TRUE(out.Kept());
    }
    EXPECT_TRUE(Macros.isEmpty());
}

TEST_F(CadPickedPropertiesTest, ResultFileIntoTheOutputs)
{
    struct TCase {
        const char *Name;
        TStateColumn Column;
        QStringList Result;
        int Expected;
        double Weight, Height, Width;
        QString KindName;
        int Color, Justification;
        QString LevelName, LineStyle, Font, CellName, TextString, ModelRef;
    };
    // Type 17 with height 2.5, width 2, justification 7 and font 3, then the text and a blank cell
    // name. Colour 5, level 12, level code 0, an empty level name, style 2, weight 3 and file
    // number 0 close the list. Since the level name is empty, the level number "12" becomes
    // LevelName.
    const QStringList text{" 17", " 2560", " 10.5", " 20.25", "-1.5", " 2.5", " 2", " 7", " 3", "Opis \"A\"", " ",
                           " 5", " 12", " 0", "", " 2", " 3", " 0"};
    // Here the level has a name, so "Drogi" wins over the number 3. The last line is file number
    // 3, which ends up in CadLastPickModelRef, while the 0 of the other elements gives an empty
    // text there.
    const QStringList cell{" 2", " 512", " 1", " 2", " 0", "-1", "-1", "-1", "-1", " ", " SYMB1 ", " 4", " 3",
                           " 3", "Drogi", " 0", " 1", " 3"};
    const QStringList chain{" 12", " 768", " 1", " 2", " 0", "-1", "-1", "-1", "-1", " ", " ", " 9", " 6", " 0",
                            "", " 1", " 2", " 0"};
    // The macro sets i to -1000 before it reads the type, and with "On Error resume next" a failed
    // read leaves that number in the file. It therefore marks an element that could not be read.
    const QStringList unreadable{"-1000", " 0", " 1", " 2", " 0"};
    // Numbers are converted, but some texts keep the blank that BASIC prints before a positive
    // number: LineStyle is " 2" and Font " 3", while CellName is trimmed from " SYMB1 " to
    // "SYMB1". In the failing rows one bad line is enough to keep all the outputs, as with the
    // colour " 5" turned into "x".
    const TCase cases[] = {
        {"a text", TStateColumn::Ustn7, text, 2, 3, 2.5, 2, "Text", 5, 7, "12", " 2", " 3", "", "Opis \"A\"", ""},
        {"a cell of a reference file, V8's level name", TStateColumn::UstnDde, cell, 2, 1, -1, -1, "Symbol", 4, -1,
         "Drogi", " 0", "-1", "SYMB1", " ", "3"},
        {"a complex chain", TStateColumn::Ustn7, chain, 2, 2, -1, -1, "Line", 9, -1, "6", " 1", "-1", "", " ", ""},
        {"an element the macro cannot read", TStateColumn::Ustn7, unreadable, 0, -7, -7, -7, "kept", -7, -7, "kept",
         "kept", "kept", "kept", "kept", ""},
        {"too few lines", TStateColumn::Ustn7, text.mid(0, 12), 0, -7, -7, -7, "kept", -7, -7, "kept", "kept", "kept",
         "kept", "kept", ""},
        {"a number line without a number", TStateColumn::Ustn7, QStringList(text).replaceInStrings(" 5", "x"), 0, -7,
         -7, -7, "kept", -7, -7, "kept", "kept", "kept", "kept", "kept", ""},
        {"no result file", TStateColumn::Ustn7, {}, 0, -7, -7, -7, "kept", -7, -7, "kept", "kept", "kept", "kept",
         "kept", ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Use(c.Column, 7.0f);
        MacroResult = c.Result;
        // A starting value that no row expects as a colour, so the check below can tell an
        // untouched CadLastPickColor from a written one.
        CadLastPickColor = -5;
        TPickedPropsOutputs out;
        EXPECT_EQ(out.Read(QStringLiteral("Wskaż")), c.Expected);
        EXPECT_EQ(out.Weight, c.Weight);
        EXPECT_EQ(out.Height, c.Height);
        EXPECT_EQ(out.Width, c.Width);
        EXPECT_EQ(out.KindName, c.KindName);
        EXPECT_EQ(out.Color, c.Color);
        EXPECT_EQ(out.Justification, c.Justification);
        EXPECT_EQ(out.LevelName, c.LevelName);
        EXPECT_EQ(out.LineStyle, c.LineStyle);
        EXPECT_EQ(out.Font, c.Font);
        EXPECT_EQ(out.CellName, c.CellName);
        EXPECT_EQ(out.TextString, c.TextString);
        EXPECT_EQ(CadLastPickModelRef, c.ModelRef);
        EXPECT_EQ(CadLastPickColor, c.Expected > 0 ? c.Color : -5);
        if (c.Result.size() >= 5) {
            EXPECT_EQ(CadLastPickX, c.Result.at(2).trimmed().toDouble());
            EXPECT_EQ(CadLastPickY, c.Result.at(3).trimmed().toDouble());
        }
        EXPECT_TRUE(LeftFiles().filter(QStringLiteral(".tmp")).isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(CadPickedPropertiesTest, KindNamesOfElementTypes)
{
    // Several type numbers share one name, for example 3, 4 and 12 are all "Line". A type outside
    // the known ones, -1 included, gives an empty name and no error.
    const std::pair<int, const char *> kinds[] = {{2, "Symbol"}, {35, "Symbol"}, {3, "Line"},    {4, "Line"},
                                                  {12, "Line"},  {6, "Shape"},   {14, "Shape"},  {7, "Text"},
                                                  {17, "Text"},  {11, "Spline"}, {27, "Spline"}, {15, "Circle"},
                                                  {16, "Arc"},   {5, ""},        {37, ""},       {-1, ""}};
    for (const auto &[type, kind] : kinds)
        EXPECT_EQ(UstnElementKindName(type), QLatin1String(kind)) << type;
}

TEST_F(CadPickedPropertiesTest, PromptNamingAHandle)
{
    struct TCase {
        const char *Name;
        TStateColumn Column;
        float Version;
        const char *Prompt;
        int Expected;
        bool AsksForObject; // HandleToObject("…") reached the program
    };
    // The expected results fall into three groups: 1 for an entity that was read, 0 for a handle
    // that is malformed, empty or unknown, and -100 on platforms that do not support a named
    // handle. A malformed handle is refused before the program is asked, while the well-formed
    // "#FFFF" has to be looked up first, hence its true in the last column.
    const TCase cases[] = {
        {"AutoCAD: the entity without a pick", TStateColumn::Acad, 19.1f, "#1A2F", 1, true},
        {"IntelliCAD: any case", TStateColumn::Icad, 19.1f, "#1a2f", 1, true},
        {"AutoCAD: a handle that closes the string", TStateColumn::Acad, 19.1f, "#1A2F\")(command \"_erase", 0, false},
        {"AutoCAD: an empty handle", TStateColumn::Acad, 19.1f, "#", 0, false},
        {"AutoCAD: a handle of no entity", TStateColumn::Acad, 19.1f, "#FFFF", 0, true},
        {"AutoCAD over DDE", TStateColumn::AcadDde, 19.1f, "#1A2F", -100, false},
        {"MicroStation before V8", TStateColumn::Ustn7, 7.0f, "#1A2F", -100, false},
        {"MicroStation V8: no element id", TStateColumn::Ustn, 8.11f, "#12 OR 1", 0, false},
        {"DesignCAD", TStateColumn::DesignCad, 0, "#1A2F", -100, false},
        {"the built-in editor: a handle of no entity of its drawing", TStateColumn::Editor, 0, "#1A2F", 0, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Use(c.Column, c.Version);
        TPickedPropsOutputs out;
        EXPECT_EQ(out.Read(QString::fromUtf8(c.Prompt)), c.Expected);
        // Exactly one call is expected per row, so the lookup is neither skipped nor repeated, and
        // calls from earlier rows must not remain in the trace.
        EXPECT_EQ(Trace.filter(QStringLiteral("HandleToObject")).size(), c.AsksForObject ? 1 : 0)
            << Trace.join(QLatin1Char('\n')).toStdString();
        // Macros collects over all rows, so this also fails if an earlier row ran one. A prompt
        // naming a handle must never start an interactive pick.
        EXPECT_TRUE(Macros.isEmpty());
        if (c.Expected == 1) {
            EXPECT_EQ(out.KindName, QStringLiteral("Line"));
            EXPECT_EQ(out.LevelName, QStringLiteral("DROGI"));
            // AutoCAD's line gives justification 0, unlike the -1 that the MicroStation macro
            // writes for elements without text.
            EXPECT_EQ(out.Justification, 0);
        } else {
            EXPECT_TRUE(out.Kept());
        }
    }
}

TEST_F(CadPickedPropertiesTest, UstnColoursSettingIsPutBack)
{
    // The V8 road reads MicroStation's colour numbers for its own read only: the import settings
    // find the switch as they left it, whatever the read gave.
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before);
        Use(TStateColumn::Ustn, 8.11f);
        CadColorsAreUstn = before;
        TPickedPropsOutputs out;
        // The result is ignored on purpose, since the switch has to be restored whether or not the
        // element is found.
        out.Read(QStringLiteral("#4711"));
        EXPECT_EQ(CadColorsAreUstn, before);
    }
    // The switch is a global and the last pass leaves it true, so it is set back for the tests
    // that follow.
    CadColorsAreUstn = false;
}
