// The link's texts against the recording CAD program, one table per routine with the platform as a
// column: the typed "_TEXT"/"_-TEXT", MicroStation's key-in and text macro, the automation calls
// of the AutoCAD family (AddText, AddMText, alignment, width factor, rotation, mask), MicroStation
// V8's text elements with the text style's background mask, TurboCAD, DesignCAD and CorelDRAW, and
// the text size, justification and style routines. Golden texts and call tables are written by hand
// from what each CAD program expects to receive.
#include "CadDrawTexts.h"

#include "CadActiveProps.h"
#include "CadActiveSettings.h"
#include "CadDrawLines.h"
#include "CadStateTestSupport.h"

#include <cmath>
#include <numbers>

using namespace cadstatetest;

namespace cadtextstest {

// The platforms of the text tests, split further by how the program is reached where that changes
// the calls: Ustn and Acad go through automation, UstnDde and AcadDde receive commands as text.
enum class TTextColumn { Ustn7, Ustn, UstnDde, Acad, AcadDde, AcadR14, Icad, TurboCad, DesignCad, Corel, Editor };

// Labels a row in the failure messages of tables that have no Name member; the label does not
// influence the drawing.
const char *TextColumnName(TTextColumn aColumn)
{
    switch (aColumn) {
    case TTextColumn::Ustn7:
        return "1";
    case TTextColumn::Ustn:
        return "2 COM";
    case TTextColumn::UstnDde:
        return "2 DDE";
    case TTextColumn::Acad:
        return "12 COM";
    case TTextColumn::AcadDde:
        return "12 DDE";
    case TTextColumn::AcadR14:
        return "11";
    case TTextColumn::Icad:
        return "21";
    case TTextColumn::TurboCad:
        return "31";
    case TTextColumn::DesignCad:
        return "41";
    case TTextColumn::Corel:
        return "60";
    case TTextColumn::Editor:
        return "50";
    }
    // Reached just by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new column is left without a label.
    return "?";
}

// Seventeen significant digits identify a double exactly and match the form in which the trace
// writes numbers, so 0.8 appears as 0.80000000000000004.
QString Number17(double aValue)
{
    return QString::number(aValue, 'g', 17);
}

} // namespace cadtextstest

using namespace cadtextstest;

/// \brief The recording program with the text members of each face: model space's AddText and
/// AddMText giving recording text objects, the active text style, MicroStation's active settings
/// and text elements, TurboCAD's graphics, DesignCAD's text tool and CorelDRAW's layer.
class CadDrawTextsTest : public CadStateTest
{
protected:
    // Prepares one row: chooses the platform through the base fixture, clears the state that an
    // earlier row may have left, and installs the text members. Call it before the row's own
    // settings, because it sets the active angle to 0 and resets the cached settings.
    void UseTextColumn(TTextColumn aColumn)
    {
        switch (aColumn) {
        case TTextColumn::Ustn7:
            UseColumn(TStateColumn::Ustn7);
            break;
        case TTextColumn::Ustn:
            UseColumn(TStateColumn::Ustn);
            break;
        case TTextColumn::UstnDde:
            UseColumn(TStateColumn::UstnDde);
            break;
        case TTextColumn::Acad:
            UseColumn(TStateColumn::Acad);
            break;
        case TTextColumn::AcadDde:
            UseColumn(TStateColumn::AcadDde);
            break;
        case TTextColumn::AcadR14:
            UseColumn(TStateColumn::AcadR14);
            break;
        case TTextColumn::Icad:
            UseColumn(TStateColumn::Icad);
            break;
        case TTextColumn::TurboCad:
        case TTextColumn::DesignCad:
        case TTextColumn::Corel:
            // These programs are reached by their document only: the connection stands open.
            UseColumn(TStateColumn::TurboCad);
            // Must follow UseColumn, which sets up the state for TurboCAD; DesignCAD and CorelDRAW
            // borrow that state and then replace the platform.
            CadPlatform = aColumn == TTextColumn::TurboCad    ? cadTurboCad
                          : aColumn == TTextColumn::DesignCad ? cadDesignCad
                                                              : cadCorelDraw;
            CadConnected = true;
            CadDocument = OleVariant(Cad->Document);
            break;
        case TTextColumn::Editor:
            UseColumn(TStateColumn::Editor);
            break;
        }
        // Each row counts its texts from 1 again, so the expected traces can name Text1 and the
        // handle T1 whatever ran before.
        FTexts = 0;
        ResetCadActiveSettingsCache();
        CachedStyleHeight = -1;
        CadActiveAngle = 0;
        // Comes after the column is chosen, as it installs the members on the objects of the
        // current Cad.
        AddTextMembers();
    }

    // A property write traced as a call "Object.Name=(value)".
    void TracedSetter(const std::shared_ptr<TAutomationObject> &aObject, const QString &aObjectName, const char *aName)
    {
        // The callbacks hold the recording program by a plain pointer, so they must not be called
        // once Cad has been destroyed or replaced.
        TStateRecordingCad *cad = Cad.get();
        // The object runs its own setter: it is reached without a reference, which would keep
        // it alive for ever.
        TAutomationObject *object = aObject.get();
        // The object's name is copied into the callback, but aName is kept as a pointer. Pass
        // string literals, as the callers here do, and not the data of a temporary string.
        aObject->Setter(QLatin1String(aName), [cad, object, aObjectName, aName](const QVariant &aNew) {
            const QByteArray member = QByteArray(aName) + '=';
            cad->Call(aObjectName, member.constData(), {aNew});
            // Keeps the written value, so that a later read sees it and a test can check the final
            // state as well as the writes. Value stores without running this setter again;
            // otherwise the callback would call itself endlessly.
            object->Value(QLatin1String(aName), aNew);
        });
    }
    // The call is recorded with its arguments and nothing more happens: the answer is fixed when
    // the method is installed, and state such as the program's Variables stays as it was.
    void TracedMethod(const std::shared_ptr<TAutomationObject> &aObject, const QString &aObjectName, const char *aName,
                      QVariant aAnswer = QVariant())
    {
        TStateRecordingCad *cad = Cad.get();
        aObject->Method(QLatin1String(aName), [cad, aObjectName, aName, aAnswer](QVariantList &aArgs) {
            cad->Call(aObjectName, aName, aArgs);
            return aAnswer;
        });
    }

    // A new recording text object "TextN" (handle "TN").
    QVariant NewText()
    {
        // Raised before use, so the first text after UseTextColumn is Text1 with the handle T1.
        const int number = ++FTexts;
        const QString name = QStringLiteral("Text%1").arg(number);
        auto text = std::make_shared<TAutomationObject>();
        text->Value(QStringLiteral("Name"), name).Value(QStringLiteral("handle"), QStringLiteral("T%1").arg(number));
        // These properties have a setter and no starting value, so a write to one of them appears
        // in the trace under the text's own name.
        for (const char *property : {"ScaleFactor", "Rotation", "Width", "AttachmentPoint", "InsertionPoint", "Alignment",
                                     "VerticalAlignment", "HorizontalAlignment", "TextAlignmentPoint", "Height",
                                     "BackgroundFill", "ObliqueAngle"})
            TracedSetter(text, name, property);
        for (const char *method : {"Update", "Move", "Delete"})
            TracedMethod(text, name, method);
        return OleVariant(text);
    }

    // Installs the members of every platform whatever the chosen column is. A call that goes to
    // the wrong program's object is then recorded and spoils the row's expected trace.
    void AddTextMembers()
    {
        TStateRecordingCad *cad = Cad.get();
        // The AutoCAD face.
        for (const char *method : {"AddText", "AddMText"})
            Cad->ModelSpace->Method(QLatin1String(method), [cad, method, this](QVariantList &aArgs) {
                // The call is recorded before the text object is made, so a row's AddText or
                // AddMText line stands ahead of the writes to Text1.
                cad->Call(QStringLiteral("ModelSpace"), method, aArgs);
                return NewText();
            });
        // The drawing's text height, which a row may replace. It is the 2.5 that the expected
        // AddText and AddMText calls carry.
        Cad->Variables.insert(QStringLiteral("TEXTSIZE"), 2.5);
        AcadStyle = std::make_shared<TAutomationObject>();
        // The oblique angle differs from 0 so that its transfer shows: one-line texts are expected
        // to receive Text1.ObliqueAngle=(0.25), while multi-line texts get no such write.
        AcadStyle->Value(QStringLiteral("Name"), QStringLiteral("Opisy")).Value(QStringLiteral("ObliqueAngle"), 0.25);
        // In AutoCAD a style height of 0 means that the height is not fixed by the style but given
        // with each text.
        AcadStyle->Value(QStringLiteral("Height"), 0.0);
        TracedSetter(AcadStyle, QStringLiteral("TextStyle"), "Height");
        Cad->Document->Value(QStringLiteral("ActiveTextStyle"), OleVariant(AcadStyle));
        // SetVariable is recorded without changing Variables, so GetVariable goes on answering
        // with the value that the test inserted.
        TracedMethod(Cad->Document, QStringLiteral("Document"), "SetVariable");

        // The MicroStation face.
        UstnStyle = std::make_shared<TAutomationObject>();
        UstnStyle->Value(QStringLiteral("Name"), QStringLiteral("TextStyle"));
        // The setters are installed before the starting values below. Those values are stored
        // directly and leave no lines in the trace.
        for (const char *property : {"Height", "Width", "Slant", "Justification", "NodeJustification", "HasBackground",
                                     "BackgroundFillColor", "BackgroundBorderColor", "BackgroundBorderLineWeight",
                                     "BackgroundBorderPaddingX", "BackgroundBorderPaddingY"})
            TracedSetter(UstnStyle, QStringLiteral("TextStyle"), property);
        // The mask test expects these values back after drawing, so changing one here means
        // changing its maskBack list too. Border colour 255 equals what the mask itself writes,
        // and that list has no line for it.
        UstnStyle->Value(QStringLiteral("Height"), 2.0).Value(QStringLiteral("HasBackground"), false);
        UstnStyle->Value(QStringLiteral("BackgroundFillColor"), 3).Value(QStringLiteral("BackgroundBorderColor"), 255);
        UstnStyle->Value(QStringLiteral("BackgroundBorderLineWeight"), 2);
        UstnStyle->Value(QStringLiteral("BackgroundBorderPaddingX"), 0.1).Value(QStringLiteral("BackgroundBorderPaddingY"), 0.2);
        // The number and the name together make the style name expected on MicroStation, 43
        // PL_ARIAL.
        auto font = std::make_shared<TAutomationObject>();
        font->Value(QStringLiteral("ID"), 43).Value(QStringLiteral("Name"), QStringLiteral("PL_ARIAL"));
        auto settings = std::make_shared<TAutomationObject>();
        settings->Value(QStringLiteral("TextStyle"), OleVariant(UstnStyle)).Value(QStringLiteral("Font"), OleVariant(font));
        // Differs from CadActiveAngle, which UseTextColumn sets to 0, so the 0.5 expected in the
        // rotation matrix shows that MicroStation's own active angle is used.
        settings->Value(QStringLiteral("Angle"), 0.5);
        Cad->App->Value(QStringLiteral("ActiveSettings"), OleVariant(settings));
        // The answer is a plain string, so that the trace shows where the matrix is passed on: it
        // appears as the last argument of CreateTextElement1.
        Cad->App->Method(QStringLiteral("Matrix3dFromAxisAndRotationAngle"), [cad](QVariantList &aArgs) {
            cad->Call(QStringLiteral("Application"), "Matrix3dFromAxisAndRotationAngle", aArgs);
            return QVariant(QStringLiteral("matrix"));
        });
        for (const char *method : {"CreateTextElement1", "CreateTextNodeElement1"})
            Cad->App->Method(QLatin1String(method), [cad, method, this](QVariantList &aArgs) {
                cad->Call(QStringLiteral("Application"), method, aArgs);
                auto element = std::make_shared<TAutomationObject>();
                element->Value(QStringLiteral("Name"), QStringLiteral("Element"));
                // The origin deliberately lies away from the point asked for. For a text at (20,
                // 10) the difference is (0.5, 1, 0), the move expected on CONNECT.
                element->Value(QStringLiteral("Origin"),
                               QVariantMap{{QStringLiteral("X"), 19.5}, {QStringLiteral("Y"), 9.0}, {QStringLiteral("Z"), 0.0}});
                for (const char *m : {"AddTextLine", "Redraw", "Move"})
                    TracedMethod(element, QStringLiteral("Element"), m);
                return OleVariant(element);
            });
        TracedMethod(Cad->Model, QStringLiteral("Model"), "AddElement");

        // TurboCAD, DesignCAD, CorelDRAW.
        auto graphics = std::make_shared<TAutomationObject>();
        TracedMethod(graphics, QStringLiteral("Graphics"), "AddText");
        Cad->Document->Value(QStringLiteral("Graphics"), OleVariant(graphics));
        auto properties = std::make_shared<TAutomationObject>();
        // Answers 3.5 whatever item is asked for. TurboCAD's text takes this height when no height
        // is cached, and the recorded number shows which property was read.
        properties->Method(QStringLiteral("Item"), [cad](QVariantList &aArgs) {
            cad->Call(QStringLiteral("Properties"), "Item", aArgs);
            auto item = std::make_shared<TAutomationObject>();
            item->Value(QStringLiteral("value"), 3.5);
            return OleVariant(item);
        });
        Cad->Document->Value(QStringLiteral("Properties"), OleVariant(properties));
        // Traced so that a row can check that silent mode is switched on before drawing and off
        // again at the end.
        TracedSetter(Cad->Document, QStringLiteral("Document"), "SilentMode");
        auto dcadText = std::make_shared<TAutomationObject>();
        dcadText->Value(QStringLiteral("Name"), QStringLiteral("DcadText"));
        TracedSetter(dcadText, QStringLiteral("DcadText"), "Text");
        TracedMethod(dcadText, QStringLiteral("DcadText"), "Draw");
        Cad->Document->Value(QStringLiteral("Text"), OleVariant(dcadText));
        auto points = std::make_shared<TAutomationObject>();
        TracedMethod(points, QStringLiteral("CmdPoints"), "SetCommandPoint");
        Cad->Document->Value(QStringLiteral("CmdPoints"), OleVariant(points));
        auto layer = std::make_shared<TAutomationObject>();
        TracedMethod(layer, QStringLiteral("Layer"), "CreateArtisticText");
        Cad->Document->Value(QStringLiteral("ActiveLayer"), OleVariant(layer));
        auto shape = std::make_shared<TAutomationObject>();
        // Traced because the CorelDRAW row expects the new text to be deselected after it is
        // created.
        TracedSetter(shape, QStringLiteral("Shape"), "Selected");
        Cad->Document->Value(QStringLiteral("ActiveShape"), OleVariant(shape));
    }

    /// \brief The trace's lines that carry commands, key-ins and drawing calls (the connection's
    /// reads and the command channel's waits left out).
    QStringList Calls() const
    {
        QStringList out;
        // Built once and shared by the calls that follow. The first alternatives match just at the
        // start of a line, but ShowStatus is found anywhere in it, so a test text containing that
        // word would disappear from the result.
        static const QRegularExpression noise(
            QStringLiteral("^(Sleep|Document\\.GetVariable\\(\"CMDACTIVE\"\\)|Model\\.Range|.*ShowStatus)"));
        for (const QString &line : Trace)
            if (!noise.match(line).hasMatch())
                out << line;
        return out;
    }

    std::shared_ptr<TAutomationObject> AcadStyle;
    // Kept by the fixture so that a test can read the style after drawing and compare it with its
    // starting values.
    std::shared_ptr<TAutomationObject> UstnStyle;

private:
    int FTexts = 0;
};

// The typed road of the AutoCAD family and MicroStation's key-in: the command text as each program
// takes it, easting first, with the number forms each command takes.
TEST_F(CadDrawTextsTest, TypedTextsAndKeyinsPerPlatform)
{
    struct Case {
        const char *Name;
        TTextColumn Column;
        QString Text;
        // The link's own code, placed in the cache before drawing. Code 0 adds no option to the
        // typed command, 10 becomes _MC, and 3 becomes _BL.
        int Justification;
        // Degrees, positive clockwise. The typed command wants the opposite sense, so 30 is
        // expected as -30.00000000.
        double Angle;
        int Result;
        QStringList Calls; ///< the lines after the style program
    };
    // The style command is expected before the text so that the style's height is 0. The text
    // command then asks for a height, and the empty Enter after the point accepts the offered one.
    // With a fixed height that question would not come, and each later answer would land one
    // prompt too early.
    const QString styleLisp = QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e(command \\\".style\\\" \\\"\\\" \\\"\\\" "
                                             "\\\"0\\\" \\\"\\\" \\\"\\\" \\\"\\\" \\\"\\\" \\\"\\\")\")");
    // A single line goes through _-TEXT and ends with its own Enter. Several lines go through
    // _TEXT, which keeps asking for another line, so \rA\rB\r needs one more \r to finish the
    // command.
    const Case cases[] = {
        {"one line, left: no justification, the height prompt accepted", TTextColumn::AcadDde, QStringLiteral("Działka 12"), 0,
         0, 1,
         {styleLisp,
          QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"_-TEXT\\r20.000000,10.000000,0.000000\\r\\r0.00000000\\rDziałka 12\\r\")")}},
        {"two lines: _TEXT, both lines typed and a closing Enter", TTextColumn::AcadDde, QStringLiteral("A\rB"), 0, 0, 1,
         {styleLisp,
          QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"_TEXT\\r20.000000,10.000000,0.000000\\r\\r0.00000000\\rA\\rB\\r\\r\")")}},
        {"middle centre, 30 degrees clockwise", TTextColumn::AcadDde, QStringLiteral("A"), 10, 30, 1,
         {styleLisp, QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"_-TEXT _J\\r_MC\\r20.000000,10.000000,0.000000\\r\\r-30.00000000\\rA\\r\")")}},
        {"aligned counts as bottom left", TTextColumn::AcadDde, QStringLiteral("A"), 3, 0, 1,
         {styleLisp, QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"_-TEXT _J\\r_BL\\r20.000000,10.000000,0.000000\\r\\r0.00000000\\rA\\r\")")}},
        {"R14 places no texts", TTextColumn::AcadR14, QStringLiteral("A"), 0, 0, -100, {}},
        {"MicroStation key-in, S(6) numbers", TTextColumn::UstnDde, QStringLiteral("Opis"), 0, 0, 1,
         {QStringLiteral("Dde[Ustn].Execute(\"P,PTEXT;T,Opis;xy=20.000000,10.000000,0.000000;null\")")}},
        {"the built-in editor draws no texts here", TTextColumn::Editor, QStringLiteral("A"), 0, 0, -100, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        UseTextColumn(c.Column);
        // The justification and the angle are set after UseTextColumn, which would otherwise put
        // them back.
        CachedTextJustification = qint16(c.Justification);
        CadActiveAngle = c.Angle;
        // An old handle is planted so that the check below can prove that the routine empties it
        // even when the platform draws nothing. A handle left behind would point later work at the
        // wrong element.
        LastCreatedHandle = QStringLiteral("stale");
        EXPECT_EQ(DrawCadText(c.Text, 10, 20, 0), c.Result);
        QStringList calls = Calls();
        // MicroStation's last element is asked for afterwards; those calls are not the text's.
        if (c.Column == TTextColumn::UstnDde && !calls.isEmpty())
            calls = calls.mid(0, 1);
        // Joined into one text so that a failure shows both complete lists, and so that an
        // additional or misplaced call fails too.
        EXPECT_EQ(calls.join('\n').toStdString(), c.Calls.join('\n').toStdString());
        if (c.Result == -100) {
            EXPECT_TRUE(LastCreatedHandle.isEmpty());
        }
    }
}

// A text from outside never runs as a command: what the command line would read as AutoLISP or a
// line break inside a one-line text go as strings of one (command ...) expression; on MicroStation
// a ";" or a control character takes the text into a BASIC string of a macro.
TEST_F(CadDrawTextsTest, UnsafeTextsGoAsStrings)
{
    // The answers to the prompts for point, height and angle as separate strings: the height is
    // empty to accept the offered one, and the angle is 0 with eight decimals.
    const QString point = QStringLiteral("\\\"20.000000,10.000000,0.000000\\\" \\\"\\\" \\\"0.00000000\\\" ");
    struct Case {
        const char *Name;
        QString Text;
        QString Sent;
    };
    // The quotes are escaped in layers: AutoLISP puts a backslash before a quote inside its
    // string, the trace escapes both characters, and the C++ literal escapes them once more. The
    // row with !zmienna begins with spaces, so leading blanks must neither hide the sign nor be
    // lost from the text.
    const Case cases[] = {
        {"a LISP program as text", QStringLiteral("(command \"_ERASE\" \"_ALL\" \"\")"),
         QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"(command \\\"_-TEXT\\\" ") + point +
             QStringLiteral("\\\"(command \\\\\\\"_ERASE\\\\\\\" \\\\\\\"_ALL\\\\\\\" \\\\\\\"\\\\\\\")\\\")\\r\")")},
        {"a variable's value", QStringLiteral("  !zmienna"),
         QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"(command \\\"_-TEXT\\\" ") + point +
             QStringLiteral("\\\"  !zmienna\\\")\\r\")")},
        {"a line feed inside one line", QStringLiteral("A\nERASE"),
         QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"(command \\\"_-TEXT\\\" ") + point +
             QStringLiteral("\\\"A\\\\nERASE\\\")\\r\")")},
        {"a second line read as LISP", QStringLiteral("A\r(princ)"),
         QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"(command \\\"_TEXT\\\" ") + point +
             QStringLiteral("\\\"A\\\" \\\"(princ)\\\" \\\"\\\")\\r\")")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        UseTextColumn(TTextColumn::AcadDde);
        EXPECT_EQ(DrawCadText(c.Text, 10, 20, 0), 1);
        const QStringList calls = Calls();
        // The first call is the style program and the second the text. Asserted, because at(1)
        // needs the second one to exist.
        ASSERT_EQ(calls.size(), 2);
        EXPECT_EQ(calls.at(1), c.Sent);
    }

    // MicroStation: a ";" would end the key-in and start another.
    UseTextColumn(TTextColumn::UstnDde);
    // Covers two conversions at once: BASIC doubles the quotes inside a string, so "c" becomes
    // ""c"", and the tiny negative height becomes -0.000000 with six decimals.
    EXPECT_EQ(DrawCadText(QStringLiteral("a;b \"c\""), 10, 20, -0.00000001), 1);
    // Received holds the macro's source. It is asserted because front cannot be read from an empty
    // list.
    ASSERT_FALSE(Cad->Received.isEmpty());
    EXPECT_TRUE(Cad->Received.front().startsWith(
        QStringLiteral("Sub main\r\nDim Point As MbePoint\r\nMbeSendCommand \"P,PTEXT\"\r\nMbeSendKeyin \"a;b \"\"c\"\"\"\r\n"
                       "Point.x = 20.000000#\r\nPoint.y = 10.000000#\r\nPoint.z = -0.000000#\r\n"
                       "MbeSendDataPoint Point, 1%\r\nMbeSendCommand \"null\"\r\n")))
        << Cad->Received.front().toStdString();
    // Finding the macro is not enough: the text must not have gone out as a direct key-in as well.
    for (const QString &line : Calls())
        EXPECT_FALSE(line.contains(QLatin1String("P,PTEXT;T,"))) << line.toStdString();

    // Lines of a text node: each line a literal, the line ends as characters.
    UseTextColumn(TTextColumn::UstnDde);
    // A carriage return cannot stand inside a BASIC string literal, so the two lines become
    // separate literals joined with Chr$(13).
    EXPECT_EQ(DrawCadText(QStringLiteral("A\rB"), 10, 20, 0), 1);
    ASSERT_FALSE(Cad->Received.isEmpty());
    EXPECT_TRUE(Cad->Received.front().contains(QStringLiteral("\r\nMbeSendKeyin \"A\" & Chr$(13) & \"B\"\r\n")));

    // On CONNECT no macro runs: nothing is sent.
    UseTextColumn(TTextColumn::UstnDde);
    CadProductVersion = 10.0f;
    // The result is 0 and not -100: the platform is served, but this text was not drawn.
    EXPECT_EQ(DrawCadText(QStringLiteral("a;b"), 10, 20, 0), 0);
    for (const QString &line : Calls())
        EXPECT_FALSE(line.contains(QLatin1String("PTEXT"))) << line.toStdString();
}

// The AutoCAD family's automation: one-line texts by AddText, several lines or a mask by AddMText,
// then width factor, rotation, alignment and the handle.
TEST_F(CadDrawTextsTest, AcadAutomationTexts)
{
    // With the active angle 0 the rotation is expected as a full turn, 2 pi, and not as 0.
    const QString rotation0 = QStringLiteral("Text1.Rotation=(") + Number17(2 * std::numbers::pi) + QLatin1Char(')');
    struct Case {
        const char *Name;
        TTextColumn Column;
        QString Text;
        int Justification;
        bool Mask;
        QStringList Calls;
    };
    // The two kinds of text number their justification differently. For one line, code 8, top
    // right, goes out as Alignment 8; for several lines, code 13, bottom centre, goes out as
    // AttachmentPoint 8. Alignment has to be written before TextAlignmentPoint, since AutoCAD does
    // not take that point for a left-aligned text. In the same way, InsertionPoint follows
    // AttachmentPoint.
    const Case cases[] = {
        {"one line, left", TTextColumn::Acad, QStringLiteral("A"), 0, false,
         {QStringLiteral("Document.GetVariable(\"TEXTSIZE\")"), QStringLiteral("ModelSpace.AddText(\"A\", [20, 10, 0], 2.5)"),
          QStringLiteral("Text1.ObliqueAngle=(0.25)"), rotation0, QStringLiteral("Text1.Update()")}},
        {"two lines: one multi-line text, LF between", TTextColumn::Acad, QStringLiteral("A\rB"), 0, false,
         {QStringLiteral("Document.GetVariable(\"TEXTSIZE\")"),
          QStringLiteral("ModelSpace.AddMText([20, 10, 0], 2.5, \"A\\nB\")"), rotation0, QStringLiteral("Text1.Update()")}},
        {"one line, top right", TTextColumn::Acad, QStringLiteral("A"), 8, false,
         {QStringLiteral("Document.GetVariable(\"TEXTSIZE\")"), QStringLiteral("ModelSpace.AddText(\"A\", [20, 10, 0], 2.5)"),
          QStringLiteral("Text1.ObliqueAngle=(0.25)"), rotation0, QStringLiteral("Text1.Alignment=(8)"),
          QStringLiteral("Text1.TextAlignmentPoint=([20, 10, 0])"), QStringLiteral("Text1.Update()")}},
        {"two lines, bottom centre", TTextColumn::Acad, QStringLiteral("A\rB"), 13, false,
         {QStringLiteral("Document.GetVariable(\"TEXTSIZE\")"),
          QStringLiteral("ModelSpace.AddMText([20, 10, 0], 2.5, \"A\\nB\")"), rotation0, QStringLiteral("Text1.Width=(0)"),
          QStringLiteral("Text1.AttachmentPoint=(8)"), QStringLiteral("Text1.InsertionPoint=([20, 10, 0])"),
          QStringLiteral("Text1.Update()")}},
        {"masked one line: multi-line text with background fill", TTextColumn::Acad, QStringLiteral("A"), 0, true,
         {QStringLiteral("Document.GetVariable(\"TEXTSIZE\")"),
          QStringLiteral("ModelSpace.AddMText([20, 10, 0], 2.5, \"A\")"), QStringLiteral("Text1.BackgroundFill=(True)"),
          QStringLiteral("Document.SendCommand(\"\\e\\e(load \\\"$TMP/lisp/$U1\\\")\\r\")"), rotation0,
          QStringLiteral("Text1.Update()")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        UseTextColumn(c.Column);
        CachedTextJustification = qint16(c.Justification);
        // The mask alone changes the kind of object: the single line A goes through AddMText,
        // because a one-line text has no background fill.
        TextBackgroundMask = c.Mask;
        EXPECT_EQ(DrawCadText(c.Text, 10, 20, 0), 1);
        QStringList calls = Calls();
        // The LISP file's name is made anew each run.
        for (QString &line : calls)
            if (line.startsWith(QLatin1String("Document.SendCommand")))
                line = Normalised(line);
        // Reads and writes of the settings around the loading of the LISP file are dropped before
        // the comparison, which covers the text's own calls. The TEXTSIZE read is kept, as it
        // belongs to them.
        calls.removeIf([](const QString &aLine) { return aLine.startsWith(QLatin1String("Document.GetVariable(\"SECURELOAD")) || aLine.startsWith(QLatin1String("Document.GetVariable(\"TRUSTEDPATHS")) || aLine.startsWith(QLatin1String("Document.SetVariable(\"TRUSTEDPATHS")); });
        EXPECT_EQ(calls.join('\n').toStdString(), c.Calls.join('\n').toStdString());
        // The handle must be that of the object returned by AddText or AddMText, the first one
        // made in this row.
        EXPECT_EQ(LastCreatedHandle, QStringLiteral("T1"));
    }
}

// The width factor is width / height, in batch mode from the cache; outside it the drawing's
// TEXTSIZE is read and, when it differs, the cached width is dropped.
TEST_F(CadDrawTextsTest, WidthFactorFollowsTheTextSize)
{
    struct Case {
        bool Batch;
        double TextSize;
        bool ScaleSet;
    };
    // SetCadTextSize below caches height 2 and width 1.6, a factor of 1.6 / 2 = 0.8. In batch mode
    // the factor is written although TEXTSIZE is 2.5. Otherwise 2.5 differs from the cached 2 and
    // no factor is written, while 2.0 agrees and the factor stays.
    for (const Case c : {Case{true, 2.5, true}, Case{false, 2.5, false}, Case{false, 2.0, true}}) {
        SCOPED_TRACE(c.Batch ? "batch" : "interactive");
        UseTextColumn(TTextColumn::Acad);
        SetCadBatchMode(c.Batch);
        Cad->Variables.insert(QStringLiteral("TEXTSIZE"), c.TextSize);
        // SetVariable is just recorded here, so the drawing still reports the TEXTSIZE inserted
        // above. That is how the second row gets a height that differs from the cache.
        SetCadTextSize(2, 1.6, 0);
        // Drops the calls made while the size was set, leaving those of the drawing itself.
        Trace.clear();
        EXPECT_EQ(DrawCadText(QStringLiteral("A"), 10, 20, 0), 1);
        EXPECT_EQ(Trace.contains(QStringLiteral("Text1.ScaleFactor=(0.80000000000000004)")), c.ScaleSet) << Trace.join('\n').toStdString();
        // In batch mode the handle is not asked for.
        EXPECT_EQ(LastCreatedHandle.isEmpty(), c.Batch);
        // Batch mode is switched off again so that it does not reach the next row or another test.
        SetCadBatchMode(false);
    }
}

// IntelliCAD with point objects and GstarCAD: created at the origin and moved to its point; a move
// that fails takes the text away and the typed command draws it.
TEST_F(CadDrawTextsTest, IntelliCadTextAtTheOriginIsMoved)
{
    UseTextColumn(TTextColumn::Icad);
    CadProgramName = QStringLiteral("GstarCAD");
    // A justification other than left would normally lead to a write of TextAlignmentPoint. Here
    // the text is placed by Move alone, which the missing write below confirms.
    CachedTextJustification = 7;
    EXPECT_EQ(DrawCadText(QStringLiteral("A"), 10, 20, 0), 1);
    const QStringList calls = Calls();
    EXPECT_TRUE(calls.contains(QStringLiteral("ModelSpace.AddText(\"A\", Point(0 0 0), 2.5)"))) << calls.join('\n').toStdString();
    EXPECT_FALSE(calls.contains(QStringLiteral("Text1.TextAlignmentPoint=(Point(20 10 0))")));
    EXPECT_TRUE(calls.contains(QStringLiteral("Text1.Move(Point(0 0 0), Point(20 10 0))")));
    EXPECT_EQ(LastCreatedHandle, QStringLiteral("T1"));

    // Justification 7 is not set a second time: the typed command expected below has no _J option,
    // so this part relies on the column change having cleared the cached code.
    UseTextColumn(TTextColumn::Icad);
    CadProgramName = QStringLiteral("GstarCAD");
    Cad->Fails[QStringLiteral("Text1.Move")] = {0};
    EXPECT_EQ(DrawCadText(QStringLiteral("A"), 10, 20, 0), 1);
    const QStringList failed = Calls();
    // The text made at the origin must be removed before the typed command draws it anew;
    // otherwise the drawing would hold it twice.
    EXPECT_TRUE(failed.contains(QStringLiteral("Text1.Delete()"))) << failed.join('\n').toStdString();
    // On GstarCAD the typed command goes through Application.RunCommand and must be the last call
    // of all.
    EXPECT_TRUE(failed.last().startsWith(QLatin1String("Application.RunCommand(\"_-TEXT\\r20.000000,10.000000,0.000000\\r")))
        << failed.join('\n').toStdString();
}

// Version 223 draws no mask: a masked text becomes a plain one-line text.
TEST_F(CadDrawTextsTest, Version223DrawsMaskedTextPlain)
{
    UseTextColumn(TTextColumn::Acad);
    CadVersion = 223;
    TextBackgroundMask = true;
    EXPECT_EQ(DrawCadText(QStringLiteral("A"), 10, 20, 0), 1);
    EXPECT_TRUE(Calls().contains(QStringLiteral("ModelSpace.AddText(\"A\", [20, 10, 0], 2.5)")));
    // The mask is switched off in the shared setting itself, so texts drawn after this one are
    // plain too until someone sets it again.
    EXPECT_FALSE(TextBackgroundMask);
}

// MicroStation V8: a text element (a text node for several lines) at the point with the active
// angle, its style's background mask switched on for it and put back afterwards, also when the
// element cannot be made.
TEST_F(CadDrawTextsTest, UstnTextElementsAndTheirMask)
{
    UseTextColumn(TTextColumn::Ustn);
    EXPECT_EQ(DrawCadText(QStringLiteral("A"), 10, 20, 3), 1);
    QStringList calls = Calls();
    // Just the beginning of the trace is compared; calls that follow the redraw are left open.
    const QStringList expected{
        QStringLiteral("Application.Point3dFromXYZ(20, 10, 3)"),
        QStringLiteral("Application.Matrix3dFromAxisAndRotationAngle(2, 0.5)"),
        QStringLiteral("Application.CreateTextElement1(Empty, \"A\", {X: 20, Y: 10, Z: 3}, \"matrix\")"),
        QStringLiteral("Model.AddElement(Element)"),
        QStringLiteral("Element.Redraw(0)"),
    };
    // Asserted first, so that a trace that is too short is reported as such and not as a
    // difference in the text.
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(calls.mid(0, expected.size()).join('\n').toStdString(), expected.join('\n').toStdString());

    // A text node on CONNECT: no origin move for nodes, each line added.
    UseTextColumn(TTextColumn::Ustn);
    // The lines are separated by CR LF here and by CR alone in the other tests. The pair must
    // count as one line break, giving the lines A and B without stray characters.
    EXPECT_EQ(DrawCadText(QStringLiteral("A\r\nB"), 10, 20, 0), 1);
    calls = Calls();
    EXPECT_TRUE(calls.contains(QStringLiteral("Element.AddTextLine(\"A\")")));
    EXPECT_TRUE(calls.contains(QStringLiteral("Element.AddTextLine(\"B\")")));

    // CONNECT moves a one-line text so that its origin is the point asked for.
    UseTextColumn(TTextColumn::Ustn);
    CadProductVersion = 10.0f;
    EXPECT_EQ(DrawCadText(QStringLiteral("A"), 10, 20, 0), 1);
    calls = Calls();
    // The move is the point asked for less the origin that the element reports: 20 - 19.5 = 0.5
    // and 10 - 9 = 1.
    EXPECT_TRUE(calls.contains(QStringLiteral("Application.Point3dFromXYZ(0.5, 1, 0)"))) << calls.join('\n').toStdString();

    const QStringList maskOn{
        QStringLiteral("TextStyle.HasBackground=(True)"),           QStringLiteral("TextStyle.BackgroundFillColor=(255)"),
        QStringLiteral("TextStyle.BackgroundBorderColor=(255)"),    QStringLiteral("TextStyle.BackgroundBorderLineWeight=(0)"),
        QStringLiteral("TextStyle.BackgroundBorderPaddingX=(0.40000000000000002)"), QStringLiteral("TextStyle.BackgroundBorderPaddingY=(0.40000000000000002)")};
    // The values are those given to the style in AddTextMembers. HasBackground is written first
    // both when the mask is set and when it is put back.
    const QStringList maskBack{QStringLiteral("TextStyle.HasBackground=(False)"),
                               QStringLiteral("TextStyle.BackgroundFillColor=(3)"),
                               QStringLiteral("TextStyle.BackgroundBorderLineWeight=(2)"),
                               QStringLiteral("TextStyle.BackgroundBorderPaddingX=(0.10000000000000001)"),
                               QStringLiteral("TextStyle.BackgroundBorderPaddingY=(0.20000000000000001)")};
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the element cannot be made" : "drawn");
        UseTextColumn(TTextColumn::Ustn);
        TextBackgroundMask = true;
        if (fails)
            Cad->Fails[QStringLiteral("Application.CreateTextElement1")] = {0};
        EXPECT_EQ(DrawCadText(QStringLiteral("A"), 10, 20, 0), fails ? 0 : 1);
        // Taken from the whole trace and narrowed to writes on the style, so that other calls
        // cannot disturb the comparison of the order.
        const QStringList style = Trace.filter(QRegularExpression(QStringLiteral("^TextStyle\\.")));
        // The same list is expected in both rows: a failing CreateTextElement1 must neither skip
        // the restoring writes nor add others.
        EXPECT_EQ(style.join('\n').toStdString(), (maskOn + maskBack).join('\n').toStdString());
        // The user's style is as it was.
        EXPECT_FALSE(UstnStyle->GetProperty(QStringLiteral("HasBackground")).toBool());
        EXPECT_EQ(UstnStyle->GetProperty(QStringLiteral("BackgroundFillColor")).toInt(), 3);
        EXPECT_EQ(UstnStyle->GetProperty(QStringLiteral("BackgroundBorderLineWeight")).toInt(), 2);
        EXPECT_EQ(UstnStyle->GetProperty(QStringLiteral("BackgroundBorderPaddingX")).toDouble(), 0.1);
        // A text that could not be made must not be added to the model; in the row that succeeds
        // this line checks nothing.
        EXPECT_FALSE(Trace.contains(QStringLiteral("Model.AddElement(Element)")) && fails);
    }
}

// TurboCAD, DesignCAD and CorelDRAW: their own calls, easting first; the result is 0 on each, as
// these programs report no success.
TEST_F(CadDrawTextsTest, OtherProgramsTexts)
{
    struct Case {
        TTextColumn Column;
        // 0 means that no height is known, and TurboCAD is asked for property 283, which answers
        // 3.5. A cached 1.25 is used directly, and the read must then be missing from the trace.
        double CachedHeight;
        QStringList Calls;
    };
    const Case cases[] = {
        {TTextColumn::TurboCad, 0,
         {QStringLiteral("Properties.Item(283)"),
          QStringLiteral("Graphics.AddText(\"Opis\", 20, 10, 5, 3.5, 30, Empty, Empty, 0)")}},
        {TTextColumn::TurboCad, 1.25, {QStringLiteral("Graphics.AddText(\"Opis\", 20, 10, 5, 1.25, 30, Empty, Empty, 0)")}},
        {TTextColumn::DesignCad, 0,
         {QStringLiteral("Document.SilentMode=(True)"), QStringLiteral("CmdPoints.SetCommandPoint(20, 10, 5)"),
          QStringLiteral("DcadText.Text=(\"Opis\")"), QStringLiteral("DcadText.Draw()"),
          QStringLiteral("Document.SilentMode=(False)")}},
        {TTextColumn::Corel, 0,
         {QStringLiteral("Layer.CreateArtisticText(20, 10, \"Opis\")"), QStringLiteral("Shape.Selected=(False)")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(TextColumnName(c.Column));
        UseTextColumn(c.Column);
        CachedTextHeight = c.CachedHeight;
        // Just TurboCAD's call carries this angle, unchanged in degrees; the expected calls of
        // DesignCAD and CorelDRAW contain no angle.
        CadActiveAngle = 30;
        EXPECT_EQ(DrawCadText(QStringLiteral("Opis"), 10, 20, 5), 0);
        EXPECT_EQ(Calls().join('\n').toStdString(), c.Calls.join('\n').toStdString());
    }
    // DesignCAD without bounding boxes takes plane points; a failing draw leaves it not silent.
    UseTextColumn(TTextColumn::DesignCad);
    CadDcadNoBoundingBox = true;
    Cad->Fails[QStringLiteral("DcadText.Draw")] = {0};
    // The failure stays inside the routine: the caller gets the same 0 as after a successful draw,
    // so the result cannot tell the two apart.
    EXPECT_EQ(DrawCadText(QStringLiteral("Opis"), 10, 20, 5), 0);
    // The plane form leaves out the height 5 and keeps the easting first.
    EXPECT_TRUE(Calls().contains(QStringLiteral("CmdPoints.SetCommandPoint(20, 10)")));
    EXPECT_EQ(Calls().last(), QStringLiteral("Document.SilentMode=(False)"));
}

// Shows which part of the text size each program is told and what is merely remembered.
// MicroStation receives height, width and slant, while the AutoCAD family is sent the height
// alone; its width stays in the cache, where DrawCadText uses it for the width factor.
TEST_F(CadDrawTextsTest, SetCadTextSizePerPlatform)
{
    struct Case {
        const char *Name;
        TTextColumn Column;
        // -1 leaves a value out, whereas 0 is a value to send: a slant of 0 gives active txslant
        // 0.0000000, and a slant of -1 gives nothing.
        double Height, Width, Slant;
        // MicroStation answers 1 even when there was nothing to set. The other platforms answer 0,
        // also when TEXTSIZE was sent, so 0 does not mean failure here.
        int Result;
        QStringList Calls;
    };
    const Case cases[] = {
        {"MicroStation key-in: th= alone", TTextColumn::UstnDde, 2, -1, -1, 1,
         {QStringLiteral("Dde[Ustn].Execute(\"th=2.0000000\")")}},
        {"MicroStation key-in: all three", TTextColumn::UstnDde, 2, 1.6, 0, 1,
         {QStringLiteral("Dde[Ustn].Execute(\"th=2.0000000;tw=1.6000000;active txslant 0.0000000\")")}},
        {"MicroStation key-in: nothing to set", TTextColumn::UstnDde, -1, -1, -1, 1, {}},
        {"MicroStation V8: the active style", TTextColumn::Ustn, 2, -1, 0, 1,
         {QStringLiteral("TextStyle.Height=(2)"), QStringLiteral("TextStyle.Slant=(0)")}},
        {"AutoCAD: TEXTSIZE", TTextColumn::Acad, 2, 1.6, 0, 0,
         {QStringLiteral("Document.SetVariable(\"TEXTSIZE\", 2)")}},
        {"AutoCAD typed, with the prefix", TTextColumn::AcadDde, 2, 1.6, 0, 0,
         {QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e_TEXTSIZE 2.000000\\r\")")}},
        {"R14 typed too", TTextColumn::AcadR14, 0.5, 0, 0, 0,
         {QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e_TEXTSIZE 0.500000\\r\")")}},
        {"TurboCAD caches only", TTextColumn::TurboCad, 2, 1.6, 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        UseTextColumn(c.Column);
        EXPECT_EQ(SetCadTextSize(c.Height, c.Width, c.Slant), c.Result);
        EXPECT_EQ(Calls().join('\n').toStdString(), c.Calls.join('\n').toStdString());
        // The caches take the values exactly as given, including a -1 that was not sent to the
        // program.
        EXPECT_EQ(CachedTextHeight, c.Height);
        EXPECT_EQ(CachedTextWidth, c.Width);
    }
    // In batch mode the same height is not sent again.
    UseTextColumn(TTextColumn::Acad);
    // The first call sends height 2 and fills the cache. The second has the same height and a new
    // width, which AutoCAD is not told of, so nothing remains to be sent.
    SetCadBatchMode(true);
    SetCadTextSize(2, 1, 0);
    Trace.clear();
    SetCadTextSize(2, 1.5, 0);
    EXPECT_EQ(Calls(), QStringList());
    // Restores the ordinary mode, which the tests that run afterwards expect.
    SetCadBatchMode(false);
}

// The justification table: MicroStation's names by version, "active txj=" up to 8.11, the style's
// two justifications over automation; elsewhere only the cache.
TEST_F(CadDrawTextsTest, SetCadTextJustificationPerPlatform)
{
    struct Case {
        TTextColumn Column;
        float Version;
        int Code;
        int Result;
        QStringList Calls;
    };
    // The same code takes a different name on each road: 10 is centercenter in the key-in and 7 in
    // the style's properties, and 13 is CB or centerbottom according to the version. Version 0.0
    // takes the textstyleset form, as 10.0 does. The style needs both properties, one for single
    // texts and one for nodes.
    const Case cases[] = {
        {TTextColumn::UstnDde, 8.11f, 13, 1, {QStringLiteral("Dde[Ustn].Execute(\"active txj=CB\")")}},
        {TTextColumn::UstnDde, 8.11f, 0, 1, {QStringLiteral("Dde[Ustn].Execute(\"active txj=LB\")")}},
        {TTextColumn::UstnDde, 8.11f, -1, 1, {QStringLiteral("Dde[Ustn].Execute(\"active txj=LB\")")}},
        {TTextColumn::UstnDde, 8.11f, 2, 1, {QStringLiteral("Dde[Ustn].Execute(\"active txj=RB\")")}},
        {TTextColumn::UstnDde, 8.11f, 6, 1, {QStringLiteral("Dde[Ustn].Execute(\"active txj=LT\")")}},
        {TTextColumn::UstnDde, 10.0f, 13, 1,
         {QStringLiteral("Dde[Ustn].Execute(\"textstyleset singlelinejust=centerbottom\")")}},
        {TTextColumn::UstnDde, 10.0f, 0, 1,
         {QStringLiteral("Dde[Ustn].Execute(\"textstyleset singlelinejust=leftdescender\")")}},
        {TTextColumn::UstnDde, 10.0f, 4, 1, {QStringLiteral("Dde[Ustn].Execute(\"textstyleset singlelinejust=\")")}},
        {TTextColumn::UstnDde, 0.0f, 10, 1,
         {QStringLiteral("Dde[Ustn].Execute(\"textstyleset singlelinejust=centercenter\")")}},
        {TTextColumn::Ustn, 8.11f, 10, 1,
         {QStringLiteral("TextStyle.Justification=(7)"), QStringLiteral("TextStyle.NodeJustification=(7)")}},
        {TTextColumn::Acad, 8.11f, 10, 0, {}},
        {TTextColumn::Corel, 8.11f, 10, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(TextColumnName(c.Column)) + " code " + std::to_string(c.Code));
        UseTextColumn(c.Column);
        // Set after UseTextColumn so that the row's version is the one in force when the name is
        // chosen.
        CadProductVersion = c.Version;
        EXPECT_EQ(SetCadTextJustification(c.Code), c.Result);
        EXPECT_EQ(Calls().join('\n').toStdString(), c.Calls.join('\n').toStdString());
        // Code -1 is stored as 0, so the drawing routines that read the cache later find an
        // ordinary left justification. AutoCAD and CorelDRAW keep the code here although nothing
        // is sent to them.
        EXPECT_EQ(CachedTextJustification, c.Code == -1 ? 0 : c.Code);
    }
}

// The name can be read just where the program is reached by automation and has an active style:
// MicroStation gives the font's number and name, and the AutoCAD family the style's own name. The
// text channels and TurboCAD give an empty string.
TEST_F(CadDrawTextsTest, GetCadActiveTextStyleNamePerPlatform)
{
    const std::pair<TTextColumn, QString> cases[] = {{TTextColumn::Ustn, QStringLiteral("43 PL_ARIAL")},
                                                     {TTextColumn::Acad, QStringLiteral("Opisy")},
                                                     {TTextColumn::Icad, QStringLiteral("Opisy")},
                                                     {TTextColumn::UstnDde, QString()},
                                                     {TTextColumn::AcadDde, QString()},
                                                     {TTextColumn::TurboCad, QString()}};
    for (const auto &[column, name] : cases) {
        SCOPED_TRACE(TextColumnName(column));
        UseTextColumn(column);
        // Starts with a wrong value, so that the empty results prove that the routine clears the
        // argument and does not merely leave it alone.
        QString read = QStringLiteral("stale");
        GetCadActiveTextStyleName(read);
        EXPECT_EQ(read, name);
    }
}
