// The prepared-DXF merge into MicroStation against a scripted MicroStation that records every call
// and property write: the order of the steps, what a failure before the copying shows and returns,
// the copy context made in this process when MicroStation cannot make it, Scale 1 when the units
// cannot be read, shared cells placed anew or demoted to plain copies, and the mask prefix.
#include "CadUstnDxfMerge.h"

#include "CadLinkTestSupport.h"

#include <cmath>
#include <map>

using namespace cadlinktest;

namespace {

// One source element of the scripted DXF.
struct TUstnMergeSource {
    // Type 3 is what UstnMergeLine leaves in place; UstnMergeText sets 17 and UstnMergeCell 35.
    // The scripted scan hands these numbers to the merge unchanged, so they decide which of its
    // branches an element goes through.
    int Type = 3;
    QString Name;                        // cells
    // The default level and style are both "0", and "0" is also in the default ActiveLevels, so a
    // source left as it is needs no level brought into the active design and no change of style.
    QString Level = QStringLiteral("0");
    QString Style = QStringLiteral("0");
    int Color = 3;
    QString Text;                        // texts
    // Given in the DXF's own units, before the origin shift and Scale are applied: {10, 20, 0}
    // with a shift of (1, 2, 0) and Scale 2 has to come out as (22, 44, 0).
    std::array<double, 3> Origin{};
    double CellScale = 1;
    double Angle = 0;                    // radians, counter-clockwise
    bool XData = false;
};

// Points travel as a map with the keys X, Y and Z. UstnMergeTestValue prints any map by these
// three keys, so another spelling of a key would show up as 0 in the log.
QVariantMap UstnMergeTestPoint(double aX, double aY, double aZ)
{
    return {{QStringLiteral("X"), aX}, {QStringLiteral("Y"), aY}, {QStringLiteral("Z"), aZ}};
}

// Turns a logged argument or value into text the goldens can compare. What has no text form, such
// as the list of XData, comes out empty, which is why the goldens read SetXData("ARVEX", ) with
// nothing after the comma.
QString UstnMergeTestValue(const QVariant &aValue)
{
    // Objects are tested first and print as one fixed word, so a golden shows that an object was
    // passed but not which one.
    if (VarIsOleObject(aValue))
        return QStringLiteral("Object");
    if (aValue.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = aValue.toMap();
        return QStringLiteral("(%1,%2,%3)").arg(map.value(QStringLiteral("X")).toDouble()).arg(map.value(QStringLiteral("Y")).toDouble()).arg(map.value(QStringLiteral("Z")).toDouble());
    }
    // The quotes keep an empty string apart from an empty variant: ShowCommand("") clears a field,
    // while a bare gap means that the value had no text.
    if (aValue.typeId() == QMetaType::QString)
        return QLatin1Char('"') + aValue.toString() + QLatin1Char('"');
    // Ten significant digits are enough to tell angles apart and still hide rounding noise: a turn
    // of 45 degrees prints as 0.7853981634, and 3 / 2 simply as 1.5.
    if (aValue.typeId() == QMetaType::Double)
        return QString::number(aValue.toDouble(), 'g', 10);
    return aValue.toString();
}

// A MicroStation whose objects note their calls ("Object.Member(args)", "Object.Member = value")
// in one log; Fail names members that raise ("Object.Member", every call) and FailAt those that
// raise at their n-th call.
class TUstnMergeScripted
{
public:
    // The position in this vector is the element's Index and the order of the DXF scan.
    // SourceObject copies from it when the scan runs, so it has to be filled before the merge and
    // left unchanged until the merge returns.
    std::vector<TUstnMergeSource> Sources;
    // Scale is the active model's units divided by those of the DXF: the equal defaults give 1,
    // 2000 over 1000 gives 2, and so does 10000 over 5000.
    double ActiveUors = 10000;
    double DxfUors = 10000;
    // Held in units of resolution, not master units: {2000, 4000, 0} with 2000 units per master
    // unit is a shift of (1, 2, 0).
    std::array<double, 3> GlobalOrigin{};
    // Names of the shared-cell definitions that a scan of the active model finds. Left empty, the
    // first MoveNext of that scan already answers false.
    QStringList CellDefinitions;
    // Reaches the merge through the LevelNames callback of Target, not through the scripted Levels
    // object. A source level absent from this list makes the merge bring it in with an extra copy,
    // which uses up an id.
    QStringList ActiveLevels{QStringLiteral("0")};
    QSet<QString> Fail;
    // Counts from 1, and over the whole life of this object: {"Active.CopyElement", 2} lets the
    // first copy through and raises at the second.
    std::map<QString, int> FailAt;
    // A call is noted before it can fail, so the line of a failing call is in here too.
    QStringList Log;
    // Copies, cells and point cells share this one counter, and the number is part of their logged
    // name: Cell1000 may be followed by Point1001 and Copy1002. An element that fails after it was
    // made has still used its id.
    qint64 NextId = 1000;

    // Builds the object tree at the first request and hands out the same one afterwards. The
    // closures in it hold this pointer, so the scripted MicroStation must not be copied or moved
    // once this has run, and must outlive the merge.
    QVariant App()
    {
        if (!FApp)
            Build();
        return OleVariant(FApp);
    }

    // LevelNames reads ActiveLevels when it is called, so a test may still change the list after
    // taking the target.
    TUstnDxfMergeTarget Target(double aVersion = 8.11)
    {
        TUstnDxfMergeTarget target;
        target.Application = App();
        target.ProductVersion = aVersion;
        target.LevelNames = [this] { return ActiveLevels; };
        return target;
    }

    // The log without reads and without the calls every element makes, for step-order goldens.
    QStringList Steps(const QStringList &aKeep) const
    {
        QStringList steps;
        for (const QString &line : Log)
            for (const QString &keep : aKeep)
                if (line.contains(keep)) {
                    // Leaving the inner loop after the first match lists a line once even when two
                    // fragments occur in it. The order stays that of the log.
                    steps << line;
                    break;
                }
        return steps;
    }

private:
    std::shared_ptr<TAutomationObject> FApp;
    // Calls so far by "Object.Member", counted by Note for calls and writes and by Read for reads,
    // so that FailAt works the same way for all three.
    std::map<QString, int> FCalls;

    // Logs first, counts second and raises last. The order lets a test see the attempt that failed
    // and makes the n-th call itself the failing one.
    void Note(const QString &aMember, const QString &aLine)
    {
        Log << aLine;
        const int call = ++FCalls[aMember];
        // The count test has to stand before at(), which throws an exception of its own when the
        // member has no entry.
        if (Fail.contains(aMember) || (FailAt.count(aMember) && FailAt.at(aMember) == call))
            throw EOleError(aMember + QStringLiteral(" failed"));
    }
    // Gives an object a method that is logged and can be made to fail. Note runs before the body,
    // so a failing CopyElement makes no element and uses no id. Without a body the method returns
    // an empty variant.
    void Method(const std::shared_ptr<TAutomationObject> &aObject, const QString &aObjectName, const QString &aName,
                std::function<QVariant(QVariantList &)> aBody = {})
    {
        aObject->Method(aName, [this, aObjectName, aName, aBody](QVariantList &aArgs) {
            QStringList args;
            for (const QVariant &arg : aArgs)
                args << UstnMergeTestValue(arg);
            Note(aObjectName + QLatin1Char('.') + aName, QStringLiteral("%1.%2(%3)").arg(aObjectName, aName, args.join(QStringLiteral(", "))));
            return aBody ? aBody(aArgs) : QVariant();
        });
    }
    // Gives an object a property whose writes are logged and can fail while its reads stay silent.
    // A write that fails leaves the old value, because Note raises before the assignment.
    void Writable(const std::shared_ptr<TAutomationObject> &aObject, const QString &aObjectName, const QString &aName,
                  const QVariant &aInitial = QVariant())
    {
        // Getter and setter share this one value, and it has to outlive this function, hence the
        // shared pointer.
        auto value = std::make_shared<QVariant>(aInitial);
        aObject->Getter(aName, [value] { return *value; });
        aObject->Setter(aName, [this, aObjectName, aName, value](const QVariant &aValue) {
            Note(aObjectName + QLatin1Char('.') + aName, QStringLiteral("%1.%2 = %3").arg(aObjectName, aName, UstnMergeTestValue(aValue)));
            *value = aValue;
        });
    }
    // A property that can be made to fail when read but leaves no line in the log. The goldens
    // therefore do not depend on how often the merge reads the units, the origin or the default
    // model.
    void Read(const std::shared_ptr<TAutomationObject> &aObject, const QString &aObjectName, const QString &aName,
              std::function<QVariant()> aGet)
    {
        aObject->Getter(aName, [this, aObjectName, aName, aGet] {
            const QString member = aObjectName + QLatin1Char('.') + aName;
            const int call = ++FCalls[member];
            if (Fail.contains(member) || (FailAt.count(member) && FailAt.at(member) == call))
                throw EOleError(member + QStringLiteral(" failed"));
            return aGet();
        });
    }
    // Levels, line styles and cell definitions are objects of which nothing but the Name can be
    // read here.
    static std::shared_ptr<TAutomationObject> Named(const QString &aName)
    {
        auto object = std::make_shared<TAutomationObject>();
        object->Value(QStringLiteral("Name"), aName);
        return object;
    }
    // Both closures work on one shared position, so Current follows MoveNext. The items are kept
    // alive by the enumerator itself.
    std::shared_ptr<TAutomationObject> Enumerator(QVariantList aItems)
    {
        auto items = std::make_shared<QVariantList>(std::move(aItems));
        // Starts before the first item, as MoveNext comes before the first Current. With two items
        // MoveNext gives true at 0, true at 1 and false at 2.
        auto at = std::make_shared<int>(-1);
        auto enumerator = std::make_shared<TAutomationObject>();
        enumerator->Method(QStringLiteral("MoveNext"), [items, at](QVariantList &) { return QVariant(++*at < items->size()); });
        enumerator->Getter(QStringLiteral("Current"), [items, at] { return items->value(*at); });
        return enumerator;
    }
    // Builds an element as the DXF scan gives it. Its properties are plain values outside Note and
    // Read, so reading them is not logged and Fail and FailAt cannot reach them.
    std::shared_ptr<TAutomationObject> SourceObject(const TUstnMergeSource &aSource, int aIndex)
    {
        auto element = std::make_shared<TAutomationObject>();
        const QString name = QStringLiteral("Source%1").arg(aIndex);
        element->Value(QStringLiteral("Type"), aSource.Type);
        element->Value(QStringLiteral("Name"), aSource.Name);
        // Level and LineStyle are objects with a Name, not strings; the name is what the merge can
        // compare with "0" or CONTINUOUS.
        element->Value(QStringLiteral("Level"), OleVariant(Named(aSource.Level)));
        element->Value(QStringLiteral("LineStyle"), OleVariant(Named(aSource.Style)));
        element->Value(QStringLiteral("Color"), aSource.Color);
        element->Value(QStringLiteral("LineWeight"), 2);
        element->Value(QStringLiteral("Text"), aSource.Text);
        element->Value(QStringLiteral("Origin"), UstnMergeTestPoint(aSource.Origin[0], aSource.Origin[1], aSource.Origin[2]));
        element->Value(QStringLiteral("Scale"), UstnMergeTestPoint(aSource.CellScale, aSource.CellScale, aSource.CellScale));
        // MicroStation's rotation matrix of a turn by a: RowX (cos a, -sin a, 0).
        element->Value(QStringLiteral("RotationMatrix"),
                       QVariantMap{{QStringLiteral("RowX"), UstnMergeTestPoint(std::cos(aSource.Angle), -std::sin(aSource.Angle), 0)},
                                   {QStringLiteral("RowY"), UstnMergeTestPoint(std::sin(aSource.Angle), std::cos(aSource.Angle), 0)},
                                   {QStringLiteral("RowZ"), UstnMergeTestPoint(0, 0, 1)}});
        // Copied out of the source because the two closures below live longer than the reference.
        const bool xdata = aSource.XData;
        element->Method(QStringLiteral("HasXData"), [xdata](QVariantList &) { return QVariant(xdata); });
        element->Method(QStringLiteral("GetXData"), [xdata](QVariantList &) {
            return xdata ? QVariant(QVariantList{QVariantMap{{QStringLiteral("Type"), 1000}, {QStringLiteral("Value"), QStringLiteral("ZNAK=1")}}})
                         : QVariant(QVariantList());
        });
        Q_UNUSED(name);
        return element;
    }
    // An element made in the active model (a copy or a new cell): its writes and calls are logged.
    std::shared_ptr<TAutomationObject> Created(const QString &aKind, const TUstnMergeSource *aSource)
    {
        // The name and the ID must carry the same number, so the name is put together before
        // NextId moves on. A test can then match Copy1000 in the log with "1000" among the
        // handles.
        auto element = std::make_shared<TAutomationObject>();
        const QString name = QStringLiteral("%1%2").arg(aKind).arg(NextId);
        element->Value(QStringLiteral("ID"), NextId++);
        for (const char *member : {"Color", "LineStyle", "LineWeight", "Level", "OverrideDefinitionSymbology", "TextStyle"})
            Writable(element, name, QLatin1String(member));
        // A copy starts with its source's text, which lets the merge find the prefix and write
        // back the rest: "#MASK#Łąka 1" becomes "Łąka 1". A new cell has no source and starts
        // empty.
        Writable(element, name, QStringLiteral("Text"), aSource ? aSource->Text : QString());
        // The padding of a masked text follows from this height: 0.2 * 2.5 = 0.5, the value in the
        // step-order golden.
        element->Value(QStringLiteral("Height"), 2.5);
        element->Value(QStringLiteral("Origin"), aSource ? UstnMergeTestPoint(aSource->Origin[0], aSource->Origin[1], aSource->Origin[2]) : QVariantMap());
        element->Value(QStringLiteral("Level"), OleVariant(Named(aSource ? aSource->Level : QString())));
        // The style logs its own writes under the element's name, as in
        // Copy1001.TextStyle.HasBackground. That keeps changing the style apart from assigning it
        // back to the element, which the golden expects afterwards.
        auto style = std::make_shared<TAutomationObject>();
        for (const char *member : {"HasBackground", "BackgroundFillColor", "BackgroundBorderColor", "BackgroundBorderLineWeight",
                                   "BackgroundBorderPaddingX", "BackgroundBorderPaddingY"})
            Writable(style, name + QStringLiteral(".TextStyle"), QLatin1String(member));
        element->Value(QStringLiteral("TextStyle"), OleVariant(style));
        Writable(element, name, QStringLiteral("TextStyle"), OleVariant(style));
        Method(element, name, QStringLiteral("ScaleAll"));
        Method(element, name, QStringLiteral("RotateAboutZ"));
        Method(element, name, QStringLiteral("Rewrite"));
        Method(element, name, QStringLiteral("SetXData"));
        return element;
    }

    // Wires up the application, the active model and file and the opened DXF. The short names
    // given here (App, Active, ActiveFile, Levels, Dxf, DxfModel, Criteria, Context) begin the log
    // lines and are the first half of the keys in Fail and FailAt.
    void Build()
    {
        FApp = std::make_shared<TAutomationObject>();
        auto activeModel = std::make_shared<TAutomationObject>();
        auto activeFile = std::make_shared<TAutomationObject>();
        auto dxfFile = std::make_shared<TAutomationObject>();
        auto dxfModel = std::make_shared<TAutomationObject>();
        auto levels = std::make_shared<TAutomationObject>();
        FApp->Value(QStringLiteral("ActiveModelReference"), OleVariant(activeModel));
        FApp->Value(QStringLiteral("ActiveDesignFile"), OleVariant(activeFile));
        for (const char *field : {"ShowPrompt", "ShowCommand", "ShowStatus"})
            Method(FApp, QStringLiteral("App"), QLatin1String(field));
        // Serves both classes the merge asks for. Failing this member hits the scan criteria as
        // well as the copy context, since the key holds no arguments.
        Method(FApp, QStringLiteral("App"), QStringLiteral("CreateObjectInMicroStation"), [this](QVariantList &aArgs) {
            auto object = std::make_shared<TAutomationObject>();
            if (aArgs.value(0).toString() == QLatin1String("MicroStationDGN.ElementScanCriteria")) {
                Method(object, QStringLiteral("Criteria"), QStringLiteral("ExcludeAllTypes"));
                Method(object, QStringLiteral("Criteria"), QStringLiteral("IncludeType"));
            } else {
                Writable(object, QStringLiteral("Context"), QStringLiteral("LevelHandling"));
                Writable(object, QStringLiteral("Context"), QStringLiteral("ModelHandling"));
            }
            return OleVariant(object);
        });
        // Opens nothing on disk and returns the one scripted DXF whatever the path; the path and
        // the flag can be checked in the log.
        Method(FApp, QStringLiteral("App"), QStringLiteral("OpenDesignFileForProgram"), [dxfFile](QVariantList &) { return OleVariant(dxfFile); });
        Method(FApp, QStringLiteral("App"), QStringLiteral("CreateSharedCellElement3"), [this](QVariantList &) { return OleVariant(Created(QStringLiteral("Cell"), nullptr)); });
        Method(FApp, QStringLiteral("App"), QStringLiteral("CreatePointCellElement1"), [this](QVariantList &) { return OleVariant(Created(QStringLiteral("Point"), nullptr)); });

        // Read when asked for, so a test may set the units after the objects are built, and can
        // make the read fail.
        Read(activeModel, QStringLiteral("Active"), QStringLiteral("UORsPerMasterUnit"), [this] { return QVariant(ActiveUors); });
        Read(activeModel, QStringLiteral("Active"), QStringLiteral("GlobalOrigin"),
             [this] { return QVariant(UstnMergeTestPoint(GlobalOrigin[0], GlobalOrigin[1], GlobalOrigin[2])); });
        // The criteria are not applied: this scan yields the cell definitions and nothing else.
        // That they were set for type 34 shows only in the log.
        Method(activeModel, QStringLiteral("Active"), QStringLiteral("Scan"), [this](QVariantList &) {
            QVariantList definitions;
            for (const QString &name : CellDefinitions)
                definitions << OleVariant(Named(name));
            return OleVariant(Enumerator(definitions));
        });
        // Finds the source by the Index that the DXF scan put on the element. The copy then starts
        // with that source's text, origin and level, and its id comes from NextId.
        Method(activeModel, QStringLiteral("Active"), QStringLiteral("CopyElement"), [this](QVariantList &aArgs) {
            const int index = OleGet(aArgs.value(0), QStringLiteral("Index")).toInt();
            return OleVariant(Created(QStringLiteral("Copy"), &Sources.at(size_t(index))));
        });
        // Taking an element away leaves nothing but a log line, and GetElementByID gives an empty
        // object for any id. The tests therefore check an undo by these two calls and the id in
        // the first.
        Method(activeModel, QStringLiteral("Active"), QStringLiteral("RemoveElement"));
        Method(activeModel, QStringLiteral("Active"), QStringLiteral("GetElementByID"), [](QVariantList &) {
            return OleVariant(std::make_shared<TAutomationObject>());
        });
        Method(activeModel, QStringLiteral("Active"), QStringLiteral("AddElement"));
        activeFile->Value(QStringLiteral("Levels"), OleVariant(levels));
        // Finds a level of any name asked for, so a search here never comes back empty;
        // FindLineStyle below does the same for styles.
        Method(levels, QStringLiteral("Levels"), QStringLiteral("Find"), [](QVariantList &aArgs) { return OleVariant(Named(aArgs.value(0).toString())); });
        Method(activeFile, QStringLiteral("ActiveFile"), QStringLiteral("FindLineStyle"), [](QVariantList &aArgs) {
            return OleVariant(Named(aArgs.value(0).toString()));
        });

        // Getting the model can fail on its own after the file was opened, the case in which the
        // file still has to be closed.
        Read(dxfFile, QStringLiteral("Dxf"), QStringLiteral("DefaultModel"), [dxfModel] { return OleVariant(dxfModel); });
        Method(dxfFile, QStringLiteral("Dxf"), QStringLiteral("Close"));
        Read(dxfModel, QStringLiteral("DxfModel"), QStringLiteral("UORsPerMasterUnit"), [this] { return QVariant(DxfUors); });
        Method(dxfModel, QStringLiteral("DxfModel"), QStringLiteral("Scan"), [this](QVariantList &) {
            QVariantList elements;
            for (size_t i = 0; i < Sources.size(); ++i) {
                auto element = SourceObject(Sources[i], int(i));
                // Exists for the script alone: it leads CopyElement from the object back to its
                // entry in Sources.
                element->Value(QStringLiteral("Index"), int(i));
                elements << OleVariant(element);
            }
            return OleVariant(Enumerator(elements));
        });
    }
};

TUstnMergeSource UstnMergeLine(const QString &aStyle = QStringLiteral("0"))
{
    TUstnMergeSource source;
    source.Style = aStyle;
    return source;
}

TUstnMergeSource UstnMergeText(const QString &aText)
{
    TUstnMergeSource source;
    source.Type = 17;
    source.Text = aText;
    source.Origin = {10, 20, 0};
    return source;
}

// The level ZNAKI is not in the default ActiveLevels. A test that wants the first cell to get id
// 1000 has to list it there, or a copy made to bring the level takes that id.
TUstnMergeSource UstnMergeCell(const QString &aName, std::array<double, 3> aOrigin, double aScale, double aAngle)
{
    TUstnMergeSource source;
    source.Type = 35;
    source.Name = aName;
    source.Level = QStringLiteral("ZNAKI");
    source.Origin = aOrigin;
    source.CellScale = aScale;
    source.Angle = aAngle;
    source.XData = true;
    return source;
}

// The scripted MicroStation never touches this file; it serves to recognise the path in the log.
const QString UstnMergeDxfPath = QStringLiteral("/tmp/przygotowany.dxf");

} // namespace

// The steps in their order: the shared-cell definitions of the active model, the DXF opened, the
// prompt, the copy context with its two handling properties, style "0" looked up, each element
// copied, changed and rewritten, the file closed and the three fields cleared. The ids come back
// in DXF order.
TEST_F(CadLinkTest, UstnDxfMergeRunsItsStepsInOrder)
{
    TUstnMergeScripted ustn;
    ustn.Sources = {UstnMergeLine(QStringLiteral("CONTINUOUS")), UstnMergeText(QStringLiteral("#MASK#Łąka 1")),
                    UstnMergeText(QStringLiteral("Nr #MASK# 5"))};
    // The list starts with an entry to show that the merge appends its ids and keeps what was
    // there.
    QStringList handles{QStringLiteral("stare")};
    // Of the four flags, the second is the one the colour test switches on to keep the source
    // colours, and the fourth makes every cell a plain copy.
    EXPECT_TRUE(MergePreparedDxfIntoUstnTarget(ustn.Target(), true, false, true, false, UstnMergeDxfPath, handles));
    EXPECT_EQ(handles, (QStringList{QStringLiteral("stare"), QStringLiteral("1000"), QStringLiteral("1001"), QStringLiteral("1002")}));
    // This is the whole log, so one call too many anywhere fails the test. Both models keep the
    // default 10000 units, which makes Scale 1, and so no ScaleAll appears among the steps.
    const QStringList expected{
        QStringLiteral("App.CreateObjectInMicroStation(\"MicroStationDGN.ElementScanCriteria\")"),
        QStringLiteral("Criteria.ExcludeAllTypes()"),
        QStringLiteral("Criteria.IncludeType(34)"),
        QStringLiteral("Active.Scan(Object)"),
        QStringLiteral("App.OpenDesignFileForProgram(\"/tmp/przygotowany.dxf\", true)"),
        QStringLiteral("App.ShowPrompt(\"Tworzę obiekty...\")"),
        QStringLiteral("App.ShowCommand(\"\")"),
        QStringLiteral("App.CreateObjectInMicroStation(\"MicroStationDGN.CopyContext\")"),
        QStringLiteral("Context.LevelHandling = -1"),
        QStringLiteral("Context.ModelHandling = 1"),
        QStringLiteral("ActiveFile.FindLineStyle(\"0\")"),
        QStringLiteral("App.CreateObjectInMicroStation(\"MicroStationDGN.ElementScanCriteria\")"),
        QStringLiteral("DxfModel.Scan(Object)"),
        // The line of style CONTINUOUS gets style 0.
        QStringLiteral("Active.CopyElement(Object, Object)"),
        QStringLiteral("Copy1000.LineStyle = Object"),
        QStringLiteral("Copy1000.Rewrite()"),
        // The masked text loses its prefix and gets the background, 0.2 of its height around it.
        QStringLiteral("Active.CopyElement(Object, Object)"),
        QStringLiteral("Copy1001.Text = \"Łąka 1\""),
        QStringLiteral("Copy1001.TextStyle.HasBackground = true"),
        QStringLiteral("Copy1001.TextStyle.BackgroundFillColor = 255"),
        QStringLiteral("Copy1001.TextStyle.BackgroundBorderColor = 255"),
        QStringLiteral("Copy1001.TextStyle.BackgroundBorderLineWeight = 0"),
        QStringLiteral("Copy1001.TextStyle.BackgroundBorderPaddingX = 0.5"),
        QStringLiteral("Copy1001.TextStyle.BackgroundBorderPaddingY = 0.5"),
        QStringLiteral("Copy1001.TextStyle = Object"),
        QStringLiteral("Copy1001.Rewrite()"),
        // The prefix inside a text is text.
        QStringLiteral("Active.CopyElement(Object, Object)"),
        QStringLiteral("Copy1002.Rewrite()"),
        QStringLiteral("Dxf.Close()"),
        QStringLiteral("App.ShowCommand(\"\")"),
        QStringLiteral("App.ShowPrompt(\"\")"),
        QStringLiteral("App.ShowStatus(\"\")"),
    };
    EXPECT_EQ(ustn.Log, expected) << ustn.Log.join(u'\n').toStdString();
}

// A failure before the copying shows "ERROR 813", copies nothing and says it did not merge; one
// while copying stops the copying, takes the copies made so far away again (no id of them is
// returned) and still closes the file; the copy context falls back to one made in this process;
// units that cannot be read give Scale 1.
TEST_F(CadLinkTest, UstnDxfMergeFailuresAndFallbacks)
{
    struct TCase {
        const char *Name;
        QSet<QString> Fail;
        // Needed where a member has to succeed first, as with the second of two copies; Fail would
        // already stop the first.
        std::map<QString, int> FailAt;
        bool ContextClass;   // the type library's own copy context can be made here
        bool Merged;
        int Handles;
        // Expected only for failures before the copying. The two rows that fail while copying
        // return false without this message.
        bool Error813;
        bool Closed;
        // Has a default so that the rows which take nothing back can leave it out; for them the
        // test checks that nothing was removed.
        QStringList Undone = {}; // the copies taken away again
    };
    // Both sources lie on level "0", so no copy is spent on a level: the first copy is Copy1000
    // and the second call of CopyElement belongs to the second line. A DXF that never opened is
    // the one case without a Close.
    const TCase cases[] = {
        {"everything works", {}, {}, false, true, 2, false, true},
        {"the DXF cannot be opened", {QStringLiteral("App.OpenDesignFileForProgram")}, {}, false, false, 0, true, false},
        {"the DXF's model cannot be had", {QStringLiteral("Dxf.DefaultModel")}, {}, false, false, 0, true, true},
        {"no copy context inside MicroStation: one made here", {QStringLiteral("App.CreateObjectInMicroStation")}, {}, true, true, 2, false, true},
        {"no copy context anywhere", {QStringLiteral("App.CreateObjectInMicroStation")}, {}, false, false, 0, true, true},
        {"the DXF's units cannot be read: Scale 1", {QStringLiteral("DxfModel.UORsPerMasterUnit")}, {}, false, true, 2, false, true},
        {"the second copy fails: the first is taken away", {}, {{QStringLiteral("Active.CopyElement"), 2}}, false, false, 0,
         false, true, {QStringLiteral("Active.GetElementByID(1000)"), QStringLiteral("Active.RemoveElement(Object)")}},
        {"a rewrite fails: the copying stops, its copy is taken away", {QStringLiteral("Copy1000.Rewrite")}, {}, false, false, 0,
         false, true, {QStringLiteral("Active.GetElementByID(1000)"), QStringLiteral("Active.RemoveElement(Object)")}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The row with a copy context made here registers its class, and the next row relies on
        // there being none. Without clearing, that row could still find the class and merge.
        ClearAutomationRegistrations();
        // Counts how often the factory runs. It is shared because the registered function keeps
        // its own hold on it.
        auto made = std::make_shared<int>(0);
        if (c.ContextClass)
            RegisterOleClass(QStringLiteral("MicroStationDGN.CopyContext"), [made] {
                ++*made;
                auto context = std::make_shared<TAutomationObject>();
                // The two properties must exist for the merge to set them. They are plain values,
                // so these writes do not appear in the log.
                context->Value(QStringLiteral("LevelHandling"), 0);
                context->Value(QStringLiteral("ModelHandling"), 0);
                return context;
            });
        TUstnMergeScripted ustn;
        ustn.DxfUors = 5000; // Scale 2 when the units can be read
        ustn.Sources = {UstnMergeLine(), UstnMergeLine()};
        ustn.Fail = c.Fail;
        ustn.FailAt = c.FailAt;
        // The scan criteria are still made inside MicroStation when only the copy context fails.
        if (c.Fail.contains(QStringLiteral("App.CreateObjectInMicroStation")))
            RegisterOleClass(QStringLiteral("MicroStationDGN.ElementScanCriteria"), [] {
                // In these rows each CreateObjectInMicroStation call raises, the one for the
                // criteria too. With this class registered the merge gets past its scans, and the
                // outcome hangs on the copy context alone. The two methods do nothing and are not
                // logged.
                auto criteria = std::make_shared<TAutomationObject>();
                criteria->Method(QStringLiteral("ExcludeAllTypes"), [](QVariantList &) { return QVariant(); });
                criteria->Method(QStringLiteral("IncludeType"), [](QVariantList &) { return QVariant(); });
                return criteria;
            });
        QStringList handles;
        EXPECT_EQ(MergePreparedDxfIntoUstnTarget(ustn.Target(), true, false, true, false, UstnMergeDxfPath, handles), c.Merged);
        EXPECT_EQ(handles.size(), c.Handles);
        EXPECT_EQ(ustn.Log.contains(QStringLiteral("App.ShowStatus(\"ERROR 813\")")), c.Error813);
        EXPECT_EQ(ustn.Log.contains(QStringLiteral("Dxf.Close()")), c.Closed);
        EXPECT_EQ(ustn.Steps({QStringLiteral("Active.GetElementByID"), QStringLiteral("Active.RemoveElement")}), c.Undone);
        if (c.Error813) {
            EXPECT_TRUE(ustn.Steps({QStringLiteral("CopyElement")}).isEmpty());
            // The closing step that empties the status field must not run here, or it would wipe
            // the error message at once.
            EXPECT_FALSE(ustn.Log.contains(QStringLiteral("App.ShowStatus(\"\")")));
        }
        if (c.ContextClass) {
            // One context serves both lines; a second one would mean that it is made anew for each
            // element.
            EXPECT_EQ(*made, 1);
        }
        // Scale 2 scales each copy about the origin; Scale 1 leaves them.
        const bool scaled = !ustn.Steps({QStringLiteral(".ScaleAll(")}).isEmpty();
        // Failed merges are left out, as they may stop before or after a copy was scaled.
        if (c.Merged) {
            // With readable units 10000 / 5000 gives Scale 2 and a ScaleAll; in the row where they
            // cannot be read no ScaleAll may appear, although DxfUors is still 5000.
            EXPECT_EQ(scaled, !c.Fail.contains(QStringLiteral("DxfModel.UORsPerMasterUnit")));
        }
    }
}

// Shared cells: an unnamed one gives nothing; a named one is placed anew at its shifted origin
// times Scale, scaled by its scale over Scale, turned back by its matrix's angle, on its level
// with its line style, weight and ARVEX data; POINT_DISPLAY becomes a point cell; a cell that
// fails once is copied plainly from then on; CellsAsElements copies every cell.
TEST_F(CadLinkTest, UstnDxfMergePlacesSharedCells)
{
    const double angle = std::atan2(1.0, 1.0); // 45 degrees
    TUstnMergeScripted ustn;
    ustn.ActiveUors = 2000;
    ustn.DxfUors = 1000; // Scale 2
    ustn.GlobalOrigin = {2000, 4000, 0};           // origin shift (1, 2, 0)
    // With ZNAKI already in the design no extra copy is made for it, so the ids below start with
    // the first cell.
    ustn.ActiveLevels = {QStringLiteral("0"), QStringLiteral("ZNAKI")};
    // The ids fall out in this order: the unnamed cell takes none, ZNAK gets 1000, POINT_DISPLAY
    // 1001, the first ZLY 1002, which then fails, and the plain copies of the two ZLY cells 1003
    // and 1004.
    ustn.Sources = {UstnMergeCell(QString(), {0, 0, 0}, 1, 0), UstnMergeCell(QStringLiteral("ZNAK"), {10, 20, 0}, 3, angle),
                    UstnMergeCell(QStringLiteral("POINT_DISPLAY"), {5, 5, 0}, 1, 0),
                    UstnMergeCell(QStringLiteral("ZLY"), {1, 1, 0}, 1, 0), UstnMergeCell(QStringLiteral("ZLY"), {2, 2, 0}, 1, 0)};
    // The cell ZLY (the fourth cell made) cannot be added.
    ustn.FailAt = {{QStringLiteral("Cell1002.Level"), 1}};
    QStringList handles;
    EXPECT_TRUE(MergePreparedDxfIntoUstnTarget(ustn.Target(8.11), true, false, true, false, UstnMergeDxfPath, handles));
    // 1002 is absent because that cell was made but failed when its level was set, before it was
    // added to the model.
    EXPECT_EQ(handles, (QStringList{QStringLiteral("1000"), QStringLiteral("1001"), QStringLiteral("1003"), QStringLiteral("1004")}));
    // The lines of Cell1002 are not among the fragments, so its failing write to Level is left
    // out. What shows instead is the missing AddElement and the plain copy that follows.
    const QStringList steps = ustn.Steps({QStringLiteral("App.Create"), QStringLiteral("Cell1000"), QStringLiteral("Point1001"),
                                          QStringLiteral("Active.AddElement"), QStringLiteral("Active.CopyElement")});
    // The other origins follow the same rule: POINT_DISPLAY at (5 + 1, 5 + 2) * 2 = (12, 14) and
    // ZLY at (1 + 1, 1 + 2) * 2 = (4, 6). The point cell is neither scaled nor turned. No second
    // CreateSharedCellElement3 for ZLY may appear.
    const QStringList expected{
        QStringLiteral("App.CreateObjectInMicroStation(\"MicroStationDGN.ElementScanCriteria\")"),
        QStringLiteral("App.CreateObjectInMicroStation(\"MicroStationDGN.CopyContext\")"),
        QStringLiteral("App.CreateObjectInMicroStation(\"MicroStationDGN.ElementScanCriteria\")"),
        // ZNAK: (10 + 1, 20 + 2) * 2, scale 3 / 2, turned by 45 degrees.
        QStringLiteral("App.CreateSharedCellElement3(\"ZNAK\", (22,44,0), true)"),
        QStringLiteral("Cell1000.ScaleAll((22,44,0), 1.5, 1.5, 1.5)"),
        QStringLiteral("Cell1000.RotateAboutZ((22,44,0), 0.7853981634)"),
        QStringLiteral("Cell1000.Level = Object"),
        QStringLiteral("Cell1000.LineWeight = 2"),
        QStringLiteral("Cell1000.LineStyle = Object"),
        QStringLiteral("Cell1000.OverrideDefinitionSymbology = true"),
        QStringLiteral("Cell1000.SetXData(\"ARVEX\", )"),
        QStringLiteral("Active.AddElement(Object)"),
        QStringLiteral("App.CreatePointCellElement1((12,14,0))"),
        QStringLiteral("Point1001.Level = Object"),
        QStringLiteral("Point1001.LineWeight = 2"),
        QStringLiteral("Point1001.LineStyle = Object"),
        QStringLiteral("Point1001.OverrideDefinitionSymbology = true"),
        QStringLiteral("Point1001.SetXData(\"ARVEX\", )"),
        QStringLiteral("Active.AddElement(Object)"),
        // ZLY fails and is copied plainly, the second ZLY at once.
        QStringLiteral("App.CreateSharedCellElement3(\"ZLY\", (4,6,0), true)"),
        QStringLiteral("Active.CopyElement(Object, Object)"),
        QStringLiteral("Active.CopyElement(Object, Object)"),
    };
    EXPECT_EQ(steps, expected) << ustn.Log.join(u'\n').toStdString();

    // Below 8.0902 the cell option is left alone; with CellsAsElements every cell is a plain copy.
    TUstnMergeScripted old;
    old.Sources = {UstnMergeCell(QStringLiteral("ZNAK"), {0, 0, 0}, 1, 0)};
    // The handles of the first run are passed on and merely grow; this part looks at the log
    // alone.
    EXPECT_TRUE(MergePreparedDxfIntoUstnTarget(old.Target(8.05), false, false, true, false, UstnMergeDxfPath, handles));
    EXPECT_TRUE(old.Steps({QStringLiteral("OverrideDefinitionSymbology")}).isEmpty());
    TUstnMergeScripted plain;
    // The unnamed cell is here on purpose: placed as a shared cell it would give nothing, while as
    // a plain copy it counts, hence two handles.
    plain.Sources = {UstnMergeCell(QString(), {0, 0, 0}, 1, 0), UstnMergeCell(QStringLiteral("ZNAK"), {0, 0, 0}, 1, 0)};
    QStringList plainHandles;
    EXPECT_TRUE(MergePreparedDxfIntoUstnTarget(plain.Target(), true, false, true, true, UstnMergeDxfPath, plainHandles));
    EXPECT_EQ(plainHandles.size(), 2);
    // Nothing is placed from a definition in this mode, so the merge must not scan the active
    // model for definitions either.
    EXPECT_TRUE(plain.Steps({QStringLiteral("Active.Scan"), QStringLiteral("CreateSharedCell")}).isEmpty());
}

// KeepColors gives each copy its source colour, "by cell" (-2) as 0; a text is rewritten at once
// after the colour on versions above 10; a level missing from the active design is brought by
// one copy made and removed again.
TEST_F(CadLinkTest, UstnDxfMergeColoursAndLevels)
{
    struct TCase {
        const char *Name;
        double Version;
        int SourceColor;
        QStringList Expected;
    };
    // In the 10.14 row the first Rewrite belongs to the colour and the second closes the element.
    // The 8.11 rows have just the closing one.
    const TCase cases[] = {
        {"8.11", 8.11, 5, {QStringLiteral("Copy1000.Color = 5"), QStringLiteral("Copy1000.Rewrite()")}},
        {"10.14: the colour is rewritten at once", 10.14, 5,
         {QStringLiteral("Copy1000.Color = 5"), QStringLiteral("Copy1000.Rewrite()"), QStringLiteral("Copy1000.Rewrite()")}},
        {"by cell", 8.11, -2, {QStringLiteral("Copy1000.Color = 0"), QStringLiteral("Copy1000.Rewrite()")}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TUstnMergeScripted ustn;
        // It has to be a text, since the extra Rewrite after the colour applies to texts. "opis"
        // has no mask prefix, so no write to Text or TextStyle gets in between.
        TUstnMergeSource text = UstnMergeText(QStringLiteral("opis"));
        text.Color = c.SourceColor;
        ustn.Sources = {text};
        QStringList handles;
        EXPECT_TRUE(MergePreparedDxfIntoUstnTarget(ustn.Target(c.Version), false, true, true, false, UstnMergeDxfPath, handles));
        // The dot at the end of the fragment limits the match to members of the copy itself.
        EXPECT_EQ(ustn.Steps({QStringLiteral("Copy1000.")}), c.Expected);
    }

    TUstnMergeScripted ustn;
    // Both cells lie on ZNAKI, which the default ActiveLevels lacks. Two of them are needed to
    // show that the second finds the level already brought.
    ustn.Sources = {UstnMergeCell(QStringLiteral("ZNAK"), {0, 0, 0}, 1, 0), UstnMergeCell(QStringLiteral("ZNAK"), {1, 0, 0}, 1, 0)};
    QStringList handles;
    EXPECT_TRUE(MergePreparedDxfIntoUstnTarget(ustn.Target(), true, false, true, false, UstnMergeDxfPath, handles));
    // The level ZNAKI is not in the active design: one copy brings it, and only once.
    EXPECT_EQ(ustn.Steps({QStringLiteral("Active.CopyElement"), QStringLiteral("Active.RemoveElement"), QStringLiteral("Levels.Find")}),
              (QStringList{QStringLiteral("Active.CopyElement(Object, Object)"), QStringLiteral("Active.RemoveElement(Object)")}));
    // Id 1000 went to the copy that brought the level and was removed again. It must not be
    // returned, so the two placed cells come back as 1001 and 1002.
    EXPECT_EQ(handles, (QStringList{QStringLiteral("1001"), QStringLiteral("1002")}));
}
