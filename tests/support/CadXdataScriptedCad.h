// A scripted CAD program that keeps extended data in memory, for the tests and the benchmark of
// the link's extended-data roads: the AutoCAD face (12, 21: entities by handle with SetXData and
// GetXData, the drawing's dictionaries and XRecords, LISP programs loaded or evaluated) and the
// MicroStation face (2: elements by id with XData arrays, the model's XData, the outside server's
// set-xdata job). Its LISP reader knows the program shapes the link sends for extended data,
// read form by form as the CAD program would, never by comparing with the link's text. Every
// automation call is one trace line ("Entity(1A).SetXData"); a member can be made to fail.
#pragma once

#include "AutomationRuntime.h"
#include "Corvane.h"
#include "RvxUtils.h"
#include "XDataStringTools.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVariantMap>

#include <map>
#include <memory>
#include <set>

namespace cadlinktest {

/// \brief Extended data as the CAD program keeps it: codes (1001 first) and values (the id first).
struct TXdataItems {
    // Codes and Values run in parallel: Codes[i] gives the type of Values[i]. Readers fetch the
    // value with value(i), so a shorter Values list yields an empty text for the missing places.
    QVariantList Codes;
    QVariantList Values;
};

/// \brief Reads a LISP string literal starting at aPos (its opening quote): "\\", "\"", "\r",
/// "\n", "\t" and three octal digits; aPos ends after the closing quote. False when there is none.
inline bool ReadXdataLispString(const QString &aText, qsizetype &aPos, QString &aValue)
{
    aValue.clear();
    // A start at or past the end, or on something other than a quote, is refused with aPos
    // unchanged. A negative position must be kept out by the caller, as XdataLispStringAfter does.
    if (aPos >= aText.size() || aText[aPos] != u'"')
        return false;
    for (qsizetype i = aPos + 1; i < aText.size(); ++i) {
        const QChar c = aText[i];
        if (c == u'"') {
            aPos = i + 1;
            return true;
        }
        // A backslash that is the very last character has nothing to escape and is kept as it
        // stands; the loop then ends without a closing quote and the result is false.
        if (c != u'\\' || i + 1 >= aText.size()) {
            aValue += c;
            continue;
        }
        const QChar e = aText[++i];
        if (e == u'r')
            aValue += u'\r';
        else if (e == u'n')
            aValue += u'\n';
        else if (e == u't')
            aValue += u'\t';
        else if (e >= u'0' && e <= u'7' && i + 2 < aText.size()) {
            // Takes three digits as one character code in base 8: the digits 101 give 65, the
            // letter A. A digit with fewer than two characters after it falls to the last branch
            // and is kept literally.
            aValue += QChar(aText.mid(i, 3).toInt(nullptr, 8));
            // Together with the loop's own step this passes all three digits; without it the last
            // two would be added again as plain text.
            i += 2;
        } else
            aValue += e;
    }
    // No closing quote was found: aPos still points at the opening quote, while aValue holds what
    // was read up to the end.
    return false;
}

/// \brief The first string literal at or after aFrom.
inline QString XdataLispStringAfter(const QString &aLine, qsizetype aFrom)
{
    // Without a quote from aFrom on, the result is an empty text, which callers cannot tell from
    // an empty literal.
    qsizetype pos = aLine.indexOf(u'"', aFrom);
    QString value;
    if (pos >= 0)
        ReadXdataLispString(aLine, pos, value);
    return value;
}

// The constructor builds the object tree of one face, and its members read and write the maps
// below when they are called, so a test may change the drawing or the switches at any time. The
// members hold a plain pointer to this object: it must outlive the objects it handed out, and a
// copy would still share the first one's objects and data.
class TXdataScriptedCad
{
public:
    // Read once by the constructor to choose the face. Changing it later would alter what Register
    // and Items do but not the members already built.
    int Platform = cadAcad;
    QStringList Trace;                       ///< one line per automation call
    QStringList LispPrograms;                ///< every LISP program the CAD program ran
    bool TraceCalls = true;                  ///< off for the benchmark
    std::map<QString, std::set<int>> Fails;  ///< "Object.Member" -> failing call numbers (0: every call)
    int TruncateStringsAt = -1;              ///< SetXData silently cuts "1000" values to this length

    // The drawing: entity handles (hexadecimal); MicroStation's element id is the handle's number.
    std::set<QString> Handles;
    // SetXData and the LISP road write both key parts in upper case, but Items looks its arguments
    // up exactly as given, so ask for "1A", not "1a".
    QHash<QString, TXdataItems> EntityXdata; ///< AutoCAD face: "HANDLE|APPID" -> items
    bool DictionaryExists = false;
    QHash<QString, TXdataItems> Records;     ///< records of "VelmoraExtendedXdataDictionary"
    // Unlike in EntityXdata, the application id is kept in the case the caller used, so data set
    // under one spelling is not found under another.
    QHash<QString, QVariantList> UstnXdata;  ///< MicroStation face: "HANDLE|APPID" ("" handle: the model)

    // The outside server's set-xdata job inside MicroStation.
    bool ServerAnswers = false;              ///< its Test creates the file
    // Counted at the start of a run, so it also grows when the parameter file cannot be read or no
    // pair is stored.
    int LibraryRuns = 0;
    int LibraryResult = -1;                  ///< -1: 1 when every pair was stored, else 0
    bool LibraryWritesResult = true;

    std::shared_ptr<TAutomationObject> App = std::make_shared<TAutomationObject>();
    std::shared_ptr<TAutomationObject> Document = std::make_shared<TAutomationObject>();
    std::shared_ptr<TAutomationObject> Model = std::make_shared<TAutomationObject>();
    std::shared_ptr<TAutomationObject> Server; ///< the outside server MicroStation makes; none: its creation fails

    explicit TXdataScriptedCad(int aPlatform) : Platform(aPlatform)
    {
        // Every platform other than cadUstn gets the AutoCAD face, cadIcad included; the two
        // differ in the name Register uses.
        if (Platform == cadUstn)
            BuildUstn();
        else
            BuildAcad();
    }

    /// \brief Registers the application as the running program of its platform.
    void Register()
    {
        RegisterActiveObject(Platform == cadUstn ? QStringLiteral("MicroStationDGN.Application")
                                                 : Platform == cadIcad ? QStringLiteral("ICAD.Application")
                                                                       : QStringLiteral("AutoCad.Application"),
                             App);
    }

    /// \brief The stored string groups of an entity as "code=value" texts (points "x,y,z").
    QStringList Items(const QString &aHandle, const QString &aAppId = QStringLiteral("ARVEX")) const
    {
        QStringList out;
        if (Platform == cadUstn) {
            // An unknown handle or application gives an empty list, here and on the AutoCAD face
            // below, never an error.
            for (const QVariant &datum : UstnXdata.value(aHandle + u'|' + aAppId)) {
                const QVariantMap map = datum.toMap();
                out << map.value(QStringLiteral("Type")).toString() + u'=' + ValueText(map.value(QStringLiteral("Value")));
            }
            return out;
        }
        // The application id is stored as the first pair, so data with one string reads as two
        // texts, for example "1001=ARVEX" and "1000=abc".
        const TXdataItems items = EntityXdata.value(aHandle + u'|' + aAppId);
        for (qsizetype i = 0; i < items.Codes.size(); ++i)
            out << items.Codes[i].toString() + u'=' + ValueText(items.Values.value(i));
        return out;
    }
    QStringList RecordItems(const QString &aName) const
    {
        QStringList out;
        // A record written by a LISP program starts with "1=" and its own name, because RunLisp
        // stores that pair first; one written through SetXRecordData holds just the arrays it was
        // given.
        const TXdataItems items = Records.value(aName);
        for (qsizetype i = 0; i < items.Codes.size(); ++i)
            out << items.Codes[i].toString() + u'=' + ValueText(items.Values.value(i));
        return out;
    }
    int CallCount(const QString &aPrefix) const
    {
        int count = 0;
        // Failed calls are counted too, since their lines differ only at the end. The prefix is
        // plain text: "Entity(1" matches both Entity(1A) and Entity(12). With TraceCalls off the
        // count stays 0.
        for (const QString &line : Trace)
            count += line.startsWith(aPrefix) ? 1 : 0;
        return count;
    }

    /// \brief Runs a LISP program of the extended-data shapes.
    void RunLisp(const QString &aProgram)
    {
        if (TraceCalls)
            LispPrograms << aProgram;
        // These variables carry what one line sets up to the later line that uses it. An xdata
        // list stays pending after a store, so several rvx_add_xdata lines can write the same list
        // to different entities.
        QString entity;
        QString pendingApp;
        TXdataItems pending;
        bool inDefun = false;
        bool inRecord = false;
        QString recordName;
        TXdataItems record;
        // A raw carriage return ends a line; one inside a string must come as an escape, or the
        // literal would be cut in two. Forms are recognised by how the line begins, so an indented
        // line is not matched.
        for (const QString &line : aProgram.split(u'\r')) {
            if (line.startsWith(QLatin1String("(setq ent (entget (handent "))) {
                entity = XdataLispStringAfter(line, 0);
            } else if (line.startsWith(QLatin1String("(setq newxlist (list -3 (list "))) {
                pending = ParseXlist(line, pendingApp);
            } else if (line.startsWith(QLatin1String("(defun rvx_add_xdata"))) {
                // Inside the function definition an (entmod ent) line is part of the body and must
                // not store anything; the write happens later, at the line that calls the
                // function.
                inDefun = true;
            } else if (inDefun && line == QLatin1String(")")) {
                // A closing parenthesis alone on its line ends the definition. Without this reset,
                // a later (entmod ent) at top level would be ignored.
                inDefun = false;
            } else if (line == QLatin1String("(entmod ent)") && !inDefun) {
                StoreLisp(entity, pendingApp, pending);
            } else if (line.startsWith(QLatin1String("(rvx_add_xdata (handent "))) {
                StoreLisp(XdataLispStringAfter(line, 0), pendingApp, pending);
            } else if (line.startsWith(QLatin1String("(setq dict1 (GetOrAddDict (namedobjdict) "))) {
                DictionaryExists = true;
            } else if (line.startsWith(QLatin1String("(if (setq xrec (dictsearch dict1 "))) {
                // The old record goes first, as the program deletes it before adding the new one;
                // a name that is not there changes nothing.
                Records.remove(XdataLispStringAfter(line, 0));
            } else if (line.startsWith(QLatin1String("(list (cons 1 "))) {
                recordName = XdataLispStringAfter(line, 0);
                // The record's own name is its first pair. A record R1 with one line holding "abc"
                // ends with codes 1, 1 and values "R1", "abc".
                record = {{1}, {recordName}};
                inRecord = true;
            } else if (inRecord && line.startsWith(QLatin1String("(1 . "))) {
                record.Codes << 1;
                record.Values << XdataLispStringAfter(line, 0);
            } else if (inRecord && line == QLatin1String("))))")) {
                // The record reaches the drawing at its closing line, so a program cut off before
                // it leaves nothing stored.
                Records.insert(recordName, record);
                inRecord = false;
            }
        }
    }

private:
    std::map<QString, int> FCalls;

    static QString ValueText(const QVariant &aValue)
    {
        // A point can arrive in three forms: a map with X, Y and Z from Point3dFromXYZ, a list of
        // three numbers, or an object from CreatePoint. All give the same text, for example
        // "1,2.5,0", so tests can compare the roads.
        if (aValue.typeId() == QMetaType::QVariantMap) {
            const QVariantMap p = aValue.toMap();
            return p.value(QStringLiteral("X")).toString() + u',' + p.value(QStringLiteral("Y")).toString() + u',' +
                   p.value(QStringLiteral("Z")).toString();
        }
        if (aValue.typeId() == QMetaType::QVariantList) {
            const QVariantList p = aValue.toList();
            return p.value(0).toString() + u',' + p.value(1).toString() + u',' + p.value(2).toString();
        }
        if (const TAutomationRef object = OleObject(aValue)) {
            return object->GetProperty(QStringLiteral("x")).toString() + u',' +
                   object->GetProperty(QStringLiteral("y")).toString() + u',' +
                   object->GetProperty(QStringLiteral("z")).toString();
        }
        return aValue.toString();
    }

    // One traced call; raises when the test made it fail.
    void Call(const QString &aObject, const QString &aKey, const char *aMember, const QString &aDetail = QString())
    {
        // Failures are counted by the kind of object, not by the traced name: "Entity.SetXData"
        // covers calls on all entities together, while the trace shows which entity it was.
        const QString key = aKey + u'.' + QLatin1String(aMember);
        // The count starts at 1 and includes failing calls. With Fails holding 2 for a key, the
        // first call works, the second raises and a retry as the third works again.
        const int number = ++FCalls[key];
        const auto fails = Fails.find(key);
        const bool failing = fails != Fails.end() && (fails->second.count(0) || fails->second.count(number));
        // The line is written before the raise, so an attempt that failed is still seen in the
        // trace, marked at its end.
        if (TraceCalls)
            Trace << aObject + u'.' + QLatin1String(aMember) + (aDetail.isEmpty() ? QString() : u'(' + aDetail + u')') +
                         (failing ? QStringLiteral(" !failed") : QString());
        // The members that use this function call it before they touch the stored data, so a
        // forced failure leaves the drawing as it was.
        if (failing)
            throw EOleError(key + QStringLiteral(" failed"));
    }

    // Reads one line into the form that SetXData would store. An application "ARVEX" followed by
    // (cons 1000 "abc") gives codes 1001, 1000 and values "ARVEX", "abc"; aApp returns the
    // application for the later store.
    TXdataItems ParseXlist(const QString &aLine, QString &aApp)
    {
        TXdataItems items;
        qsizetype pos = aLine.indexOf(u'"');
        ReadXdataLispString(aLine, pos, aApp);
        // The id always takes the first place, so a list without groups still has one code;
        // StoreLisp relies on this to recognise it.
        items.Codes << 1001;
        items.Values << aApp;
        static const QString cons = QStringLiteral(" (cons ");
        // The search goes on from behind the last closing quote, so text inside a value that looks
        // like another group is not taken for one.
        for (qsizetype at = aLine.indexOf(cons, pos); at >= 0; at = aLine.indexOf(cons, pos)) {
            const qsizetype codeStart = at + cons.size();
            const qsizetype blank = aLine.indexOf(u' ', codeStart);
            items.Codes << aLine.mid(codeStart, blank - codeStart).toInt();
            // The value's opening quote must follow the code after exactly one blank, since the
            // string reader does not skip spaces.
            pos = blank + 1;
            QString value;
            ReadXdataLispString(aLine, pos, value);
            items.Values << value;
        }
        return items;
    }

    void StoreLisp(const QString &aHandle, const QString &aApp, const TXdataItems &aItems)
    {
        // Handles are compared in upper case, so the set must hold them that way. A handle the
        // drawing lacks is passed over without an error.
        if (Handles.count(aHandle.toUpper()) == 0)
            return; // (entget nil)
        const QString key = aHandle.toUpper() + u'|' + aApp.toUpper();
        // A list with nothing but the application id deletes that application's data; a longer one
        // replaces all of it, with no merging of old and new groups.
        if (aItems.Codes.size() <= 1)
            EntityXdata.remove(key);
        else
            EntityXdata.insert(key, aItems);
    }

    // ------------------------------------------------------------------ AutoCAD face

    std::shared_ptr<TAutomationObject> MakeEntity(const QString &aHandle)
    {
        // A new object is made for each request, but the data lives in EntityXdata, so two objects
        // for one handle see each other's writes.
        auto entity = std::make_shared<TAutomationObject>();
        const QString name = QStringLiteral("Entity(%1)").arg(aHandle);
        entity->Value(QStringLiteral("handle"), aHandle);
        entity->Method(QStringLiteral("SetXData"), [this, name, aHandle](QVariantList &aArgs) {
            Call(name, QStringLiteral("Entity"), "SetXData");
            TXdataItems items{aArgs.value(0).toList(), aArgs.value(1).toList()};
            // An empty code list reads as 0 here and is refused as well, which keeps the rule that
            // stored entity data starts with its application id.
            if (items.Codes.value(0).toInt() != 1001)
                throw EOleError(QStringLiteral("Invalid extended data"));
            // The call still succeeds after cutting, so the caller can notice the loss only by
            // reading the data back. With a limit of 3, "abcdef" is stored as "abc"; codes other
            // than 1000 keep their full value.
            for (qsizetype i = 0; TruncateStringsAt >= 0 && i < items.Codes.size(); ++i)
                if (items.Codes[i].toInt() == 1000)
                    items.Values[i] = items.Values[i].toString().left(TruncateStringsAt);
            // The application comes from the first value, so writing one application's data leaves
            // that of the others on the same entity alone.
            EntityXdata.insert(aHandle + u'|' + items.Values.value(0).toString().toUpper(), items);
            return QVariant();
        });
        entity->Method(QStringLiteral("GetXData"), [this, name, aHandle](QVariantList &aArgs) {
            Call(name, QStringLiteral("Entity"), "GetXData");
            const auto found = EntityXdata.constFind(aHandle + u'|' + aArgs.value(0).toString().toUpper());
            // The results go back through the second and third arguments, so the list is
            // lengthened first when the caller passed fewer; indexing past its end would be
            // invalid.
            while (aArgs.size() < 3)
                aArgs << QVariant();
            // For an application without data the call succeeds and both results are empty
            // variants, not empty lists.
            aArgs[1] = found == EntityXdata.constEnd() ? QVariant() : QVariant(found->Codes);
            aArgs[2] = found == EntityXdata.constEnd() ? QVariant() : QVariant(found->Values);
            return QVariant();
        });
        return entity;
    }

    std::shared_ptr<TAutomationObject> MakeRecord(const QString &aName)
    {
        auto record = std::make_shared<TAutomationObject>();
        const QString name = QStringLiteral("XRecord(%1)").arg(aName);
        record->Method(QStringLiteral("SetXRecordData"), [this, name, aName](QVariantList &aArgs) {
            Call(name, QStringLiteral("XRecord"), "SetXRecordData");
            Records.insert(aName, {aArgs.value(0).toList(), aArgs.value(1).toList()});
            return QVariant();
        });
        record->Method(QStringLiteral("GetXRecordData"), [this, name, aName](QVariantList &aArgs) {
            Call(name, QStringLiteral("XRecord"), "GetXRecordData");
            // A record object whose record has since been removed reads as two empty lists; it is
            // GetObject that raises for a missing name.
            const TXdataItems items = Records.value(aName);
            while (aArgs.size() < 2)
                aArgs << QVariant();
            aArgs[0] = items.Codes;
            aArgs[1] = items.Values;
            return QVariant();
        });
        return record;
    }

    void BuildAcad()
    {
        App->Value(QStringLiteral("Name"), QStringLiteral("AutoCAD"));
        App->Value(QStringLiteral("ActiveDocument"), OleVariant(Document));
        auto library = std::make_shared<TAutomationObject>();
        library->Method(QStringLiteral("CreatePoint"), [](QVariantList &aArgs) {
            // The point carries x, y and z as properties, the ones ValueText reads when such an
            // object has been stored as a value.
            auto point = std::make_shared<TAutomationObject>();
            point->Value(QStringLiteral("x"), aArgs.value(0)).Value(QStringLiteral("y"), aArgs.value(1))
                .Value(QStringLiteral("z"), aArgs.value(2));
            return OleVariant(point);
        });
        App->Value(QStringLiteral("Library"), OleVariant(library));
        Document->Value(QStringLiteral("Utility"), OleVariant(std::make_shared<TAutomationObject>()));
        Document->Value(QStringLiteral("ModelSpace"), OleVariant(std::make_shared<TAutomationObject>()));
        Document->Value(QStringLiteral("FullName"), QStringLiteral("C:/Projekty/działka 12.dwg"));
        Document->Method(QStringLiteral("HandleToObject"), [this](QVariantList &aArgs) {
            // Upper case here makes the lookup accept "1a" for "1A" and gives MakeEntity the
            // spelling used in the EntityXdata keys.
            const QString handle = aArgs.value(0).toString().toUpper();
            Call(QStringLiteral("Document"), QStringLiteral("Document"), "HandleToObject", handle);
            if (Handles.count(handle) == 0)
                throw EOleError(QStringLiteral("Unknown handle"));
            return OleVariant(MakeEntity(handle));
        });
        // CMDACTIVE answers 0, meaning no command is running; any other variable reads as an empty
        // text. SetVariable accepts values without keeping them, so they cannot be read back.
        Document->Method(QStringLiteral("GetVariable"), [](QVariantList &aArgs) {
            return aArgs.value(0).toString() == QLatin1String("CMDACTIVE") ? QVariant(0) : QVariant(QString());
        });
        Document->Method(QStringLiteral("SetVariable"), [](QVariantList &) { return QVariant(); });
        Document->Method(QStringLiteral("SendCommand"), [this](QVariantList &aArgs) {
            Call(QStringLiteral("Document"), QStringLiteral("Document"), "SendCommand");
            static const QRegularExpression load(QStringLiteral("\\(load \"([^\"]*)\"\\)"));
            const auto match = load.match(aArgs.value(0).toString());
            // A command without a load expression is traced and otherwise ignored. So is one whose
            // file cannot be opened: no LISP program is recorded then.
            if (match.hasMatch()) {
                // The path stands in a LISP literal with doubled backslashes, which are made
                // single again, and it comes without its extension, which is added here.
                QFile file(match.captured(1).replace(QStringLiteral("\\\\"), QStringLiteral("\\")) + QStringLiteral(".lsp"));
                if (file.open(QIODevice::ReadOnly)) {
                    // The file's bytes are taken as windows-1250, so letters such as "ł" come out
                    // right only when the program was written in that code page.
                    QStringDecoder decoder("windows-1250");
                    RunLisp(decoder.decode(file.readAll()));
                }
            }
            return QVariant();
        });
        Document->Method(QStringLiteral("EvaluateLispExpression"), [this](QVariantList &aArgs) {
            Call(QStringLiteral("Document"), QStringLiteral("Document"), "EvaluateLispExpression");
            // The program text comes directly in the argument, with no file or code page between,
            // and runs through the same reader as a loaded one.
            RunLisp(aArgs.value(0).toString());
            return QVariant();
        });
        auto dictionary = std::make_shared<TAutomationObject>();
        dictionary->Method(QStringLiteral("GetObject"), [this](QVariantList &aArgs) {
            const QString name = aArgs.value(0).toString();
            Call(QStringLiteral("Dictionary"), QStringLiteral("Dictionary"), "GetObject", name);
            if (!Records.contains(name))
                throw EOleError(QStringLiteral("Key not found"));
            return OleVariant(MakeRecord(name));
        });
        dictionary->Method(QStringLiteral("AddXRecord"), [this](QVariantList &aArgs) {
            const QString name = aArgs.value(0).toString();
            Call(QStringLiteral("Dictionary"), QStringLiteral("Dictionary"), "AddXRecord", name);
            // Adding a name that already exists empties that record. The data comes with a later
            // SetXRecordData on the returned object.
            Records.insert(name, {});
            return OleVariant(MakeRecord(name));
        });
        auto dictionaries = std::make_shared<TAutomationObject>();
        dictionaries->Method(QStringLiteral("Item"), [this, dictionary](QVariantList &aArgs) {
            Call(QStringLiteral("Dictionaries"), QStringLiteral("Dictionaries"), "Item", aArgs.value(0).toString());
            // The missing dictionary raises after the call was traced, so its line has no failure
            // mark; the mark belongs to failures asked for through Fails.
            if (!DictionaryExists || aArgs.value(0).toString() != QLatin1String("VelmoraExtendedXdataDictionary"))
                throw EOleError(QStringLiteral("Key not found"));
            return OleVariant(dictionary);
        });
        dictionaries->Method(QStringLiteral("Add"), [this, dictionary](QVariantList &aArgs) {
            Call(QStringLiteral("Dictionaries"), QStringLiteral("Dictionaries"), "Add", aArgs.value(0).toString());
            // The flag is shared with the LISP road, so a dictionary made by a program is found by
            // Item and the other way round. Add returns the one dictionary whatever name it gets.
            DictionaryExists = true;
            return OleVariant(dictionary);
        });
        Document->Value(QStringLiteral("Dictionaries"), OleVariant(dictionaries));
    }

    // ------------------------------------------------------------------ MicroStation face

    // The XData members of an element or of the model ("" handle).
    void AddUstnXdataMembers(const std::shared_ptr<TAutomationObject> &aObject, const QString &aName, const QString &aKey,
                             const QString &aHandle)
    {
        aObject->Method(QStringLiteral("HasXData"), [this, aName, aKey, aHandle](QVariantList &aArgs) {
            Call(aName, aKey, "HasXData");
            return QVariant(UstnXdata.contains(aHandle + u'|' + aArgs.value(0).toString()));
        });
        aObject->Method(QStringLiteral("GetXData"), [this, aName, aKey, aHandle](QVariantList &aArgs) {
            Call(aName, aKey, "GetXData");
            // Missing data reads as an empty list, so a caller needs HasXData to tell it from an
            // empty array that was stored.
            return QVariant(UstnXdata.value(aHandle + u'|' + aArgs.value(0).toString()));
        });
        aObject->Method(QStringLiteral("DeleteXData"), [this, aName, aKey, aHandle](QVariantList &aArgs) {
            Call(aName, aKey, "DeleteXData");
            UstnXdata.remove(aHandle + u'|' + aArgs.value(0).toString());
            return QVariant();
        });
        aObject->Method(QStringLiteral("SetXData"), [this, aName, aKey, aHandle](QVariantList &aArgs) {
            Call(aName, aKey, "SetXData");
            const QVariantList array = aArgs.value(1).toList();
            // The limit is on the characters of all 1000 values together: two strings of 6000
            // pass, one more character raises. The check comes before the insert, so data refused
            // for length leaves the old array in place.
            qsizetype text = 0;
            for (const QVariant &datum : array)
                if (datum.toMap().value(QStringLiteral("Type")).toInt() == 1000)
                    text += datum.toMap().value(QStringLiteral("Value")).toString().size();
            if (text > 12000)
                throw EOleError(QStringLiteral("XData too long"));
            UstnXdata.insert(aHandle + u'|' + aArgs.value(0).toString(), array);
            return QVariant();
        });
    }

    void BuildUstn()
    {
        App->Value(QStringLiteral("HasActiveDesignFile"), true);
        App->Value(QStringLiteral("ActiveDesignFile"), OleVariant(Document));
        App->Value(QStringLiteral("ActiveModelReference"), OleVariant(Model));
        Document->Value(QStringLiteral("FullName"), QStringLiteral("C:/Projekty/mapa.dgn"));
        // The id is decimal text; anything that does not read as a whole number raises instead of
        // becoming 0.
        App->Method(QStringLiteral("DLongFromString"), [this](QVariantList &aArgs) {
            Call(QStringLiteral("Application"), QStringLiteral("Application"), "DLongFromString", aArgs.value(0).toString());
            bool ok = false;
            const qint64 id = aArgs.value(0).toString().toLongLong(&ok);
            if (!ok)
                throw EOleError(QStringLiteral("Type mismatch"));
            return QVariant(id);
        });
        App->Method(QStringLiteral("Point3dFromXYZ"), [](QVariantList &aArgs) {
            return QVariant(QVariantMap{{QStringLiteral("X"), aArgs.value(0).toDouble()},
                                        {QStringLiteral("Y"), aArgs.value(1).toDouble()},
                                        {QStringLiteral("Z"), aArgs.value(2).toDouble()}});
        });
        // The model shares the element members under an empty handle, so its data has keys such as
        // "|ARVEX" and cannot clash with an element's.
        AddUstnXdataMembers(Model, QStringLiteral("Model"), QStringLiteral("Model"), QString());
        Model->Method(QStringLiteral("GetElementByID"), [this](QVariantList &aArgs) {
            // Turns the numeric id into the handle that Handles and the keys use: id 26 becomes
            // "1A".
            const QString handle = QString::number(aArgs.value(0).toLongLong(), 16).toUpper();
            Call(QStringLiteral("Model"), QStringLiteral("Model"), "GetElementByID", handle);
            if (Handles.count(handle) == 0)
                throw EOleError(QStringLiteral("Element not found"));
            auto element = std::make_shared<TAutomationObject>();
            const QString name = QStringLiteral("Element(%1)").arg(handle);
            element->Value(QStringLiteral("ID"), aArgs.value(0).toLongLong());
            AddUstnXdataMembers(element, name, QStringLiteral("Element"), handle);
            // SetXData has already stored the data, so Rewrite changes nothing here. A test that
            // needs to know whether the element was rewritten must look in the trace.
            element->Method(QStringLiteral("Rewrite"), [this, name](QVariantList &) {
                Call(name, QStringLiteral("Element"), "Rewrite");
                return QVariant();
            });
            return OleVariant(element);
        });
        App->Method(QStringLiteral("CreateObjectInMicroStation"), [this](QVariantList &) {
            // Looked up when the call comes, so UseServer may be called after the application has
            // been built and registered.
            if (!Server)
                throw EOleError(QStringLiteral("Invalid class string"));
            return OleVariant(Server);
        });
    }

public:
    /// \brief Makes the outside server object (a scripted one of the test's) answer inside
    /// MicroStation: its Test creates the file, its RunCvnDllFunc runs the set-xdata job.
    void UseServer(const std::shared_ptr<TAutomationObject> &aServer)
    {
        Server = aServer;
        // Switched on here, so a test that wants a silent server must set the flag to false after
        // this call; Test reads it each time it runs.
        ServerAnswers = true;
        Server->Method(QStringLiteral("Test"), [this](QVariantList &aArgs) {
            Call(QStringLiteral("Server"), QStringLiteral("Server"), "Test");
            if (ServerAnswers) {
                // The fourth argument is the path of the file that serves as the answer; its
                // presence is the signal and it stays empty.
                QFile file(aArgs.value(3).toString());
                file.open(QIODevice::WriteOnly);
            }
            return QVariant();
        });
        Server->Method(QStringLiteral("RunCvnDllFunc"), [this](QVariantList &aArgs) {
            Call(QStringLiteral("Server"), QStringLiteral("Server"), "RunCvnDllFunc", aArgs.value(4).toString());
            // The sixth argument names the parameter file. The job runs inside this call, so its
            // data and result file are in place when the call returns.
            RunLibrary(aArgs.value(5).toString());
            return QVariant();
        });
    }

private:
    static QStringList ReadAnsiLines(const QString &aPath)
    {
        QFile file(aPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringDecoder decoder("windows-1250");
        QStringList lines = QString(decoder.decode(file.readAll())).split(QStringLiteral("\r\n"));
        // Drops the empty piece behind the final line break, while empty lines in between stay, so
        // that the handle and string lists keep matching line by line.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // The library's set-xdata job inside MicroStation: the lists' strings stored under "ARVEX".
    void RunLibrary(const QString &aParameterName)
    {
        ++LibraryRuns;
        // The name is joined directly to the temporary folder, without a separator of its own; the
        // result file later takes this path with "_out" added.
        const QString parameterFile = GetTempDir() + aParameterName;
        const QStringList parameters = ReadAnsiLines(parameterFile);
        // The second line of the parameter file is the path of the handle list and the third that
        // of the string list. Pairs are matched by their position in the two files.
        const QStringList handles = ReadAnsiLines(parameters.value(1));
        const QStringList strings = ReadAnsiLines(parameters.value(2));
        // Lists of different length already make the result 0, yet the pairs both lists have are
        // still stored.
        bool all = handles.size() == strings.size();
        for (qsizetype i = 0; i < handles.size() && i < strings.size(); ++i) {
            // The list holds decimal element ids, turned into the hexadecimal handle as
            // GetElementByID does, so both roads write under the same key.
            const QString handle = QString::number(handles[i].toLongLong(), 16).toUpper();
            // An unknown element or a string above 12000 characters spoils the overall result but
            // not the rest of the list: of two pairs with one unknown handle, the other is stored
            // and the result is 0.
            if (Handles.count(handle) == 0 || strings[i].size() > 12000) {
                all = false;
                continue;
            }
            QStringList codes, values;
            XDataToGroupCodes(strings[i], codes, values, true, 1, true);
            QVariantList array;
            for (qsizetype k = 0; k < codes.size(); ++k) {
                QVariantMap datum{{QStringLiteral("Type"), codes[k].toInt()}, {QStringLiteral("Value"), values[k]}};
                // A point comes as one text with blanks between its numbers. "1 2 3" becomes a map
                // with X 1, Y 2 and Z 3, replacing the text put in above, so Items shows "1,2,3"
                // as for a point set through the element.
                if (codes[k] == QLatin1String("1011")) {
                    const QStringList xyz = values[k].split(u' ');
                    datum.insert(QStringLiteral("Value"), QVariantMap{{QStringLiteral("X"), xyz.value(0).toDouble()},
                                                                      {QStringLiteral("Y"), xyz.value(1).toDouble()},
                                                                      {QStringLiteral("Z"), xyz.value(2).toDouble()}});
                }
                array << datum;
            }
            // Replaces the element's whole array under this application, as SetXData does; nothing
            // of the earlier data is kept.
            UstnXdata.insert(handle + QStringLiteral("|ARVEX"), array);
        }
        // The data is already stored at this point, so with the flag off the caller finds changed
        // elements but no result file.
        if (!LibraryWritesResult)
            return;
        QFile out(parameterFile + QStringLiteral("_out"));
        // A LibraryResult of 0 or more is written as it is, whatever was really stored, which lets
        // a test report failure after a good run or success after a bad one.
        if (out.open(QIODevice::WriteOnly))
            out.write(QByteArray::number(LibraryResult >= 0 ? LibraryResult : (all ? 1 : 0)) + "\r\n");
    }
};

} // namespace cadlinktest
