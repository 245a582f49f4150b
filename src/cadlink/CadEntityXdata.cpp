/*
 * Stores one attribute string per entity, or one for the whole drawing, as extended data in the
 * connected CAD program, and reads it back. A write splits the string into group codes and values,
 * tries automation first and, on the AutoCAD family, falls back to a generated LISP program.
 * Strings over the length limit go there into a named dictionary record, and the entity keeps only
 * a pointer to it. MicroStation stores arrays on the element itself, and batches may go through a
 * library first. The public functions log failures and answer 0 instead of raising.
 */
#include "CadEntityXdata.h"

#include "AnsiCodePage.h"
#include "AttributeStore.h"
#include "CadCommandChannel.h"
#include "CadAttributeStore.h"
#include "CadCommandText.h"
#include "CadDrawingQueries.h"
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadLinkEditor.h"
#include "CadLinkSettings.h"
#include "Corvane.h"
#include "CorvaneInprocCalls.h"
#include "DebugLog.h"
#include "InvariantNumbers.h"
#include "RvxUtils.h"
#include "XDataStringTools.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVariantMap>

#include <vector>

// This name, the marker and the record name below are saved inside drawings, and the reading side
// looks for exactly these texts. After a change, strings already stored under the old names would
// no longer be found.
const QString CadXdataDictionaryName = QStringLiteral("VelmoraExtendedXdataDictionary");
// Second value of a redirected entity's data: the values are application id, this marker, record
// name. GetCadEntityXdata follows the pointer only when it meets this text at index 1.
const QString CadXdataRedirectMarker = QStringLiteral("VelmoraDictionary");
const QString CadXdataDrawingRecord = QStringLiteral("DRAWING");

namespace {

// The id the in-process library stores under, whatever the caller asks for.
const QString XdataLibraryAppId = QStringLiteral("ARVEX");
const QString XdataLibraryExport = QStringLiteral("cvnSetXdataStringsProc");

// Shared by all calls on the AutoCAD family: one raised automation error in AcadWriteEntityXdata
// clears it, and from then on writes go straight to LISP until ResetCadAutomationXdata. Reading
// does not look at it.
bool gAutomationXdata = true;

void XdataLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

QString XdataErrorText(const std::exception &aError)
{
    // An automation error carries its own message; any other exception has only what(), which is
    // taken as text in the local 8-bit encoding.
    if (const auto *ole = dynamic_cast<const EOleError *>(&aError))
        return ole->Message();
    return QString::fromLocal8Bit(aError.what());
}

// The connection bracket of one call: closed again only when this call opened it.
class TXdataConnection
{
public:
    TXdataConnection() : FOpened(ConnectCad()) {}
    ~TXdataConnection()
    {
        if (FOpened)
            DisconnectCad();
    }
    // A copy would carry FOpened along and disconnect a second time, so copying is ruled out.
    TXdataConnection(const TXdataConnection &) = delete;
    TXdataConnection &operator=(const TXdataConnection &) = delete;

private:
    bool FOpened;
};

bool XdataIsAcadFamily()
{
    return CadPlatform == cadAcad || CadPlatform == cadIcad;
}

// The drawing is meant when no entity is given.
bool XdataIsDrawing(const QVariant &aEntity)
{
    return !aEntity.isValid() || aEntity.isNull();
}

// The entity's "handle" property; empty when it cannot be read.
QString XdataEntityHandle(const QVariant &aEntity)
{
    // A failed read is not passed on: the caller gets an empty name, and the checks with
    // IsCadHandleText or for an empty name then turn the write down.
    try {
        return OleGet(aEntity, QStringLiteral("handle")).toString();
    } catch (const std::exception &e) {
        XdataLog("WriteCadEntityXdata", QStringLiteral("no handle: ") + XdataErrorText(e));
    } catch (...) {
    }
    return QString();
}

// A value as a LISP string literal; false (logged) when a LISP text cannot hold it, so that the
// caller takes a road that passes it as a value.
bool XdataLispLiteral(const char *aWhere, const QString &aValue, QString &aLiteral)
{
    // With Refused, a character the LISP text cannot carry makes the conversion fail instead of
    // being written as an escape, so what gets stored is either the exact string or nothing.
    const TCadCommandText literal = CadLispString(aValue, TCadUnicodeEscapes::Refused);
    if (!literal.Ok()) {
        XdataLog(aWhere, literal.Refusal);
        return false;
    }
    aLiteral = literal.Text;
    return true;
}

// " (cons CODE "value")" for each pair.
bool XdataLispPairs(const char *aWhere, const QStringList &aCodes, const QStringList &aValues, QString &aPairs)
{
    // Appends to aPairs, so the caller passes an empty string. Code 1000 with value abc adds (cons
    // 1000 "abc") after a blank. On false, aPairs may already hold the earlier pairs and must not
    // be used.
    for (qsizetype i = 0; i < aCodes.size(); ++i) {
        QString literal;
        if (!XdataLispLiteral(aWhere, aValues.value(i), literal))
            return false;
        aPairs += QStringLiteral(" (cons ") + aCodes[i] + QLatin1Char(' ') + literal + QLatin1Char(')');
    }
    return true;
}

// The argument is a finished literal with its quotes, not the bare id. AutoCAD takes extended data
// only for an application name registered in the drawing, so this line has to run before the
// entmod that stores the data.
QString XdataRegAppLine(const QString &aAppLiteral)
{
    return QStringLiteral("(if (null (tblsearch \"APPID\" ") + aAppLiteral + QStringLiteral(")) (regapp ") + aAppLiteral +
           QStringLiteral("))\r");
}

// The automation arrays of extended data: codes as integers with 1001 first, values with the
// application id first and each "1011" value as a point.
void XdataAutomationArrays(const QString &aAppId, const QStringList &aCodes, const QStringList &aValues,
                           QVariantList &aCodeArray, QVariantList &aValueArray)
{
    // Both arrays end up one longer than aCodes. For the id ARVEX and a single item of code 1000
    // with value abc, the codes are 1001, 1000 and the values ARVEX, abc; item i therefore sits at
    // index i + 1, which the read-back and the readers rely on.
    aCodeArray.clear();
    aValueArray.clear();
    aCodeArray.reserve(aCodes.size() + 1);
    aValueArray.reserve(aCodes.size() + 1);
    aCodeArray << 1001;
    aValueArray << aAppId;
    for (qsizetype i = 0; i < aCodes.size(); ++i) {
        const int code = aCodes[i].toInt();
        aCodeArray << code;
        // Automation wants a point here, not text, so the coordinates are parsed and handed over
        // in the form the platform expects.
        if (code == 1011) {
            double x = 0, y = 0, z = 0;
            ParseXYZText(aValues.value(i), x, y, z);
            aValueArray << MakeCadPointVariant(x, y, z);
        } else {
            aValueArray << aValues.value(i);
        }
    }
}

// Reads what SetXData stored back and compares it with what was sent: a CAD program that cut or
// altered the data without raising answers false, and so does one whose read raises.
bool XdataReadBackMatches(const QVariant &aEntity, const QString &aAppId, const QStringList &aCodes,
                          const QStringList &aValues)
{
    try {
        // The two empty variants are places for the results: OleCallOut leaves the codes in
        // argument 1 and the values in argument 2.
        QVariantList args{aAppId, QVariant(), QVariant()};
        OleCallOut(aEntity, QStringLiteral("GetXData"), args);
        const QVariantList codes = args.value(1).toList();
        const QVariantList values = args.value(2).toList();
        // One extra element is expected for the application id at index 0. Data cut short by whole
        // items is caught here, before the loop indexes into the arrays.
        if (codes.size() != aCodes.size() + 1 || values.size() != aCodes.size() + 1)
            return false;
        for (qsizetype i = 0; i < aCodes.size(); ++i) {
            if (codes[i + 1].toInt() != aCodes[i].toInt())
                return false;
            // Only strings and handles are compared by value. Other items, such as points, do not
            // come back as the text they were sent from, so for them an equal code has to do.
            if ((aCodes[i] == cXDataCodeString || aCodes[i] == cXDataCodeHandle) && values[i + 1].toString() != aValues[i])
                return false;
        }
        return true;
    } catch (const std::exception &e) {
        XdataLog("WriteCadEntityXdata", QStringLiteral("read-back failed: ") + XdataErrorText(e));
    } catch (...) {
    }
    return false;
}

// The record of the dictionary; added when missing and aAdd.
QVariant XdataRecord(const QVariant &aDictionary, const QString &aName, bool aAdd)
{
    try {
        // A missing record shows itself as a raised error. With aAdd that error is swallowed and
        // the record is created; without it the error goes on to the caller, which treats the data
        // as unreadable.
        return OleCall(aDictionary, QStringLiteral("GetObject"), {aName});
    } catch (...) {
        if (!aAdd)
            throw;
    }
    return OleCall(aDictionary, QStringLiteral("AddXRecord"), {aName});
}

// A point of the CAD program as "x y z" with 4 decimals.
QString XdataPointText(double aX, double aY, double aZ)
{
    return FloatToStrRounded(aX, 4) + QLatin1Char(' ') + FloatToStrRounded(aY, 4) + QLatin1Char(' ') +
           FloatToStrRounded(aZ, 4);
}

// The string of extended-data items from index 1 on (index 0 is the application id, or a
// record's own name): points with 4 decimals, a blank between consecutive points, text values
// with their line breaks restored.
QString XdataItemsText(const QVariantList &aCodes, const QVariantList &aValues)
{
    QString text;
    bool previousPoint = false;
    // The shorter array sets the limit, so arrays of unequal length cannot be read past their end;
    // empty arrays give an empty text.
    const qsizetype count = std::min(aCodes.size(), aValues.size());
    for (qsizetype i = 1; i < count; ++i) {
        if (aCodes[i].toInt() == 1011) {
            double x = 0, y = 0, z = 0;
            ReadCadPointVariant(aValues[i], x, y, z);
            // A blank goes only between two neighbouring points, so that the last number of one
            // does not run into the first of the next. Text pieces are joined with nothing between
            // them, which puts a string that was split into several items together again.
            if (previousPoint)
                text += QLatin1Char(' ');
            text += XdataPointText(x, y, z);
            previousPoint = true;
        } else {
            text += XDataUnescapeText(aValues[i].toString());
            previousPoint = false;
        }
    }
    return text;
}

// The older attribute tool keeps "{" key value "}" groups: they become "key=value" items joined
// by ";".
QString XdataOldAttributeText(const QVariantList &aCodes, const QVariantList &aValues)
{
    QString text;
    // Tells whether the next value is a key or its value. The values id, {, W, 5, }, {, H, 7, }
    // build up ;W, =5, ;H, =7, that is ;W=5;H=7, and without the leading separator W=5;H=7. Braces
    // are skipped without touching the flag, so each group has to hold complete pairs.
    bool key = true;
    const qsizetype count = std::min(aCodes.size(), aValues.size());
    for (qsizetype i = 1; i < count; ++i) {
        const QString value = aValues[i].toString();
        if (value == QLatin1String("{") || value == QLatin1String("}"))
            continue;
        text += (key ? QStringLiteral(";") : QStringLiteral("=")) + value;
        key = !key;
    }
    // Each key brings its separator along, so the first one is surplus. A text that is nothing but
    // the separator, from a single empty key, is left as it is.
    if (text.startsWith(QLatin1Char(';')) && text != QLatin1String(";"))
        text.remove(0, 1);
    return text;
}

void XdataReadRecord(const QVariant &aRecord, QVariantList &aCodes, QVariantList &aValues)
{
    // GetXRecordData has no application id argument, so codes and values come back at 0 and 1, not
    // at 1 and 2 as with an entity's GetXData.
    QVariantList args{QVariant(), QVariant()};
    OleCallOut(aRecord, QStringLiteral("GetXRecordData"), args);
    aCodes = args.value(0).toList();
    aValues = args.value(1).toList();
}

// ---------------------------------------------------------------------------------------------
// AutoCAD family

// The LISP road of a string that is not stored as entity extended data: the record (and, for an
// entity whose redirection automation did not store, the redirection).
int AcadLispRecord(const QString &aAppId, const QString &aName, bool aIsDrawing, bool aRedirected,
                   const QString &aXdata)
{
    const char *where = "WriteCadEntityXdata";
    // The name of an entity's record is the entity's handle, and it is also handed to handent
    // below, so it must be a valid handle. The drawing's fixed record name is exempt from that
    // check.
    if (aName.isEmpty() || (!aIsDrawing && !IsCadHandleText(aName, CadPlatform))) {
        XdataLog(where, QStringLiteral("no record name for ") + aName);
        return 0;
    }
    // Every literal is made before RunLispProgram is called. A refusal at any point returns 0 with
    // nothing sent, so the drawing is not left with half of the change.
    QString app, name;
    if (!XdataLispLiteral(where, aAppId, app) || !XdataLispLiteral(where, aName, name))
        return 0;
    QStringList codes, values;
    // Only the values are used from here on: each piece goes into the record under group code 1,
    // whatever its code was.
    SplitXdataForLisp(aXdata, codes, values, true);
    QString program = QStringLiteral("(setvar \"CMDECHO\" 0)\r");
    // Writes the pointer, that is the marker and the handle as two strings of code 1000, on the
    // entity itself. It is left out when automation has stored the pointer and it read back
    // correctly; then only the record is missing.
    if (!aIsDrawing && !aRedirected) {
        QString marker;
        XdataLispLiteral(where, CadXdataRedirectMarker, marker);
        program += QStringLiteral("(defun rvx_add_xdata (ename / ent newxlist)\r") + XdataRegAppLine(app) +
                   QStringLiteral("(setq ent (entget ename))\r(setq newxlist (list -3 (list ") + app +
                   QStringLiteral(" (cons 1000 ") + marker + QStringLiteral(") (cons 1000 ") + name +
                   QStringLiteral("))))\r(setq ent (append ent (list newxlist)))\r(entmod ent)\r)\r"
                                  "(rvx_add_xdata (handent ") +
                   name + QStringLiteral("))\r");
    }
    // GetOrAddDict returns the named dictionary, creating it under the drawing's root when absent.
    // A record of the same name is deleted before the new one is added, so the new string replaces
    // the old one instead of joining it. The record's first item is its own name, which is why the
    // readers start at index 1.
    QString dictionary;
    XdataLispLiteral(where, CadXdataDictionaryName, dictionary);
    program += QStringLiteral("(defun GetOrAddDict (parentDict dictName)\r"
                              "(cond ((cdr (assoc -1 (dictsearch parentDict dictName))))\r"
                              "((dictadd parentDict dictName (entmakex '((0 . \"DICTIONARY\") (100 . "
                              "\"AcDbDictionary\")))))))\r"
                              "(setq dict1 (GetOrAddDict (namedobjdict) ") +
               dictionary + QStringLiteral("))\r(if (setq xrec (dictsearch dict1 ") + name +
               QStringLiteral(")) (entdel (cdr (assoc -1 xrec))))\r(dictadd dict1 ") + name +
               QStringLiteral("\r(entmakex (append\r'((0 . \"xrecord\")(100 . \"AcDbXrecord\")(280 . 1))\r"
                              "(list (cons 1 ") +
               name + QStringLiteral("))\r'(\r");
    for (const QString &value : values) {
        QString literal;
        if (!XdataLispLiteral(where, value, literal))
            return 0;
        program += QStringLiteral("(1 . ") + literal + QStringLiteral(")\r");
    }
    // The four brackets close, from the inside out, the quoted list of values, append, entmakex
    // and dictadd. Anything added to the program before this point has to keep that nesting.
    program += QStringLiteral("))))\r(setvar \"CMDECHO\" 1)");
    return RunLispProgram(program) == 1 ? 1 : 0;
}

// The LISP road of a string stored as the entity's extended data.
int AcadLispEntity(const QVariant &aEntity, const QString &aAppId, const QString &aXdata)
{
    const char *where = "WriteCadEntityXdata";
    const QString handle = XdataEntityHandle(aEntity);
    // The program finds the entity again through handent, so without a valid handle there is
    // nothing to address and no program is built.
    if (!IsCadHandleText(handle, CadPlatform)) {
        XdataLog(where, QStringLiteral("no handle of the platform: ") + handle);
        return 0;
    }
    QString app, handleLiteral, pairs;
    QStringList codes, values;
    // Coordinates stay text on this road, as they do in records, so every value can be written as
    // a string literal.
    SplitXdataForLisp(aXdata, codes, values, true);
    if (!XdataLispLiteral(where, aAppId, app) || !XdataLispLiteral(where, handle, handleLiteral) ||
        !XdataLispPairs(where, codes, values, pairs))
        return 0;
    // The function reads the entity's list, appends a -3 group with the application id and the
    // pairs, and writes it back by entmod. Defining it first and calling it afterwards keeps ent
    // and newxlist local to it.
    const QString program = QStringLiteral("(setvar \"CMDECHO\" 0)\r(defun rvx_add_xdata (ename / ent newxlist)\r") +
                            XdataRegAppLine(app) +
                            QStringLiteral("(setq ent (entget ename))\r(setq newxlist (list -3 (list ") + app + pairs +
                            QStringLiteral(")))\r(setq ent (append ent (list newxlist)))\r(entmod ent)\r)\r"
                                           "(rvx_add_xdata (handent ") +
                            handleLiteral + QStringLiteral("))\r(setvar \"CMDECHO\" 1)\r");
    return RunLispProgram(program) == 1 ? 1 : 0;
}

int AcadWriteEntityXdata(const QVariant &aEntity, const QString &aAppId, const QString &aXdata)
{
    const bool isDrawing = XdataIsDrawing(aEntity);
    // A handle that did not resolve (an erased entity) leaves no object: no road can write it,
    // and it must not close the automation road for the entities that follow.
    if (!isDrawing && !VarIsOleObject(aEntity)) {
        XdataLog("WriteCadEntityXdata", QStringLiteral("no entity object"));
        return 0;
    }
    // Two cases cannot use plain extended data: the drawing, which has no entity to carry it, and
    // a string over the limit. A string of exactly CadXdataMaxLength characters still goes on the
    // entity; one character more sends it to a record.
    const bool special = isDrawing || aXdata.size() > CadXdataMaxLength;
    QString name;
    if (special)
        name = isDrawing ? CadXdataDrawingRecord : XdataEntityHandle(aEntity);

    int result = 0;
    // Passed on to AcadLispRecord. It stays true when the pointer was verified but writing the
    // record then raised, so that LISP writes the record alone and leaves the pointer as it is.
    bool redirected = false;
    // INTERsoft's automation cannot reach the drawing's dictionary.
    if (gAutomationXdata && !(isDrawing && CadVersion == 260)) {
        // Automation's attempt. An error raised in here closes this road for later calls as well,
        // while a read-back that merely differs sends only this string to LISP.
        try {
            QVariantList codeArray, valueArray;
            if (!special) {
                QStringList codes, values;
                XDataToGroupCodes(aXdata, codes, values, true, 1, false);
                XdataAutomationArrays(aAppId, codes, values, codeArray, valueArray);
                OleCall(aEntity, QStringLiteral("SetXData"), {codeArray, valueArray});
                result = 1;
                // When the string gave no items, only the application id was sent and there is
                // nothing to compare.
                if (!codes.isEmpty() && !XdataReadBackMatches(aEntity, aAppId, codes, values)) {
                    XdataLog("WriteCadEntityXdata", QStringLiteral("read back differs, written again by LISP"));
                    result = 0;
                }
            } else if (!name.isEmpty()) {
                // Records keep "$xyz[" coordinates as text: they read back as the string written.
                QStringList codes, values;
                XDataToGroupCodes(aXdata, codes, values, true, 0, false);
                const QVariant dictionary = GetXdataDictionary();
                if (!isDrawing) {
                    // The same layout that XdataAutomationArrays makes, written out by hand: id
                    // under 1001, then marker and record name as two strings. The list given to
                    // the read-back leaves the id out because that function allows for it itself.
                    QVariantList redirectCodes{1001, 1000, 1000};
                    QVariantList redirectValues{aAppId, CadXdataRedirectMarker, name};
                    OleCall(aEntity, QStringLiteral("SetXData"), {redirectCodes, redirectValues});
                    // A program that cuts strings cuts the pointer to the record too, and the
                    // string would be lost: it is read back as the entity's own data is, and
                    // written by LISP when it differs.
                    redirected = XdataReadBackMatches(aEntity, aAppId, {cXDataCodeString, cXDataCodeString},
                                                      {CadXdataRedirectMarker, name});
                }
                // The record is filled even when the pointer did not read back. The LISP road then
                // deletes this record and writes both record and pointer anew.
                const QVariant record = XdataRecord(dictionary, name, true);
                XdataAutomationArrays(aAppId, codes, values, codeArray, valueArray);
                OleCall(record, QStringLiteral("SetXRecordData"), {codeArray, valueArray});
                result = isDrawing || redirected ? 1 : 0;
                if (result == 0)
                    XdataLog("WriteCadEntityXdata", QStringLiteral("redirection read back differs, written again by LISP"));
            }
        } catch (const std::exception &e) {
            XdataLog("WriteCadEntityXdata", QStringLiteral("automation off: ") + XdataErrorText(e));
            gAutomationXdata = false;
            result = 0;
        } catch (...) {
            gAutomationXdata = false;
            result = 0;
        }
    }
    // Reaching past this line means that automation was closed, was not tried for this target, had
    // no record name, raised or stored something different. LISP is the last road, and its result
    // is the answer.
    if (result != 0)
        return result;
    if (!special)
        return AcadLispEntity(aEntity, aAppId, aXdata);
    return AcadLispRecord(aAppId, name, isDrawing, redirected, aXdata);
}

// The size at which the strings of SetCadXdataStrings go on in a further program.
constexpr qsizetype XdataLispProgramChars = qsizetype(1) << 20;

int AcadSetXdataStrings(const QString &aAppId, const QStringList &aHandles, const QStringList &aStrings)
{
    const char *where = "SetCadXdataStrings";
    bool all = true;
    bool any = false;
    QString app;
    // When the id cannot be a literal, app is empty and the head below is useless. It is never
    // sent, because every string then fails the fits test and goes through WriteCadEntityXdata.
    const bool appFits = XdataLispLiteral(where, aAppId, app);
    // Many strings go in programs of a bounded size: a CAD program reads each at once.
    const QString head = QStringLiteral("(setvar \"CMDECHO\" 0)\r") + XdataRegAppLine(app);
    QString program = head;
    // Ends the collected program, sends it and starts a fresh one from head. Each program thus
    // registers the id and switches CMDECHO off and on by itself, and a failed one lowers the
    // answer without stopping the rest. With nothing collected, no program is sent.
    const auto run = [&] {
        if (!any)
            return;
        program += QStringLiteral("(setvar \"CMDECHO\" 1)\r");
        if (RunLispProgram(program) != 1)
            all = false;
        program = head;
        any = false;
    };
    QStringList codes, values;
    // Both lists are indexed by the same i; SetCadXdataStrings has already turned down lists of
    // different lengths.
    for (qsizetype i = 0; i < aHandles.size(); ++i) {
        const QString &handle = aHandles[i];
        const QString &xdata = aStrings[i];
        // This test also guards the program text: the handle is later put between quotes as it is,
        // without going through XdataLispLiteral.
        if (!IsCadHandleText(handle, CadPlatform)) {
            XdataLog(where, QStringLiteral("no handle of the platform: ") + handle);
            all = false;
            continue;
        }
        QString pairs;
        bool fits = appFits && xdata.size() <= CadXdataMaxLength;
        if (fits) {
            SplitXdataForLisp(xdata, codes, values, true);
            fits = XdataLispPairs(where, codes, values, pairs);
        }
        if (!fits) {
            // A long string goes into a record; one a LISP text cannot hold goes as values.
            QVariant entity;
            // This string is written at once, ahead of the ones still being collected in program.
            CadHandleToObject(handle, entity);
            if (WriteCadEntityXdata(entity, aAppId, xdata) != 1)
                all = false;
            continue;
        }
        program += QStringLiteral("(setq ent (entget (handent \"") + handle + QStringLiteral("\")))\r") +
                   QStringLiteral("(setq newxlist (list -3 (list ") + app + pairs + QStringLiteral(")))\r") +
                   QStringLiteral("(setq ent (append ent (list newxlist)))\r(entmod ent)\r");
        any = true;
        // Tested after the entity has been added, so a program can pass the limit of 1,048,576
        // characters by the text of one entity, but an entity's statements are never split between
        // two programs.
        if (program.size() >= XdataLispProgramChars)
            run();
    }
    // Sends the remainder that did not reach the size limit.
    run();
    return all ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// MicroStation V8

QStringList UstnGroupCodes(const QString &aXdata, QStringList &aValues)
{
    QStringList codes;
    XDataToGroupCodes(aXdata, codes, aValues, true, 1, true);
    return codes;
}

// Deletes the target's data of the id when it has any.
void UstnDeleteXdata(const QVariant &aTarget, const QString &aAppId)
{
    if (OleCall(aTarget, QStringLiteral("HasXData"), {aAppId}).toBool())
        OleCall(aTarget, QStringLiteral("DeleteXData"), {aAppId});
}

// Stores a string of at most 12000 characters on an element (or the model, which needs no
// rewrite); an empty string removes the data. A new array replaces the id's old one, so a CAD
// program that rejects the new data leaves the old in place. Raises on failure.
void UstnStore(const QVariant &aTarget, bool aIsElement, const QString &aAppId, const QString &aXdata)
{
    if (aXdata.isEmpty()) {
        UstnDeleteXdata(aTarget, aAppId);
    } else {
        QStringList values;
        const QStringList codes = UstnGroupCodes(aXdata, values);
        // Starting from an empty array makes the new items replace the old data; AppendUstnXdata
        // would otherwise add them behind what the array holds.
        QVariant array = QVariantList();
        AppendUstnXdata(CadApplication, codes, values, array);
        OleCall(aTarget, QStringLiteral("SetXData"), {aAppId, array});
    }
    // Changes to an element object reach the design file only with Rewrite, after a deletion just
    // as after a new array.
    if (aIsElement)
        OleCall(aTarget, QStringLiteral("Rewrite"));
}

int UstnWriteEntityXdata(const QVariant &aEntity, const QString &aAppId, const QString &aXdata)
{
    // MicroStation has no record to move a long string into, so the limit is final here. The test
    // comes before any call to the element.
    if (aXdata.size() > CadXdataMaxLength) {
        // Not stored: what the element (or the model) had stays.
        XdataLog("WriteCadEntityXdata", QStringLiteral("string of %1 characters not stored").arg(aXdata.size()));
        return 0;
    }
    try {
        const bool isDrawing = XdataIsDrawing(aEntity);
        const QVariant target = isDrawing ? OleGet(CadApplication, QStringLiteral("ActiveModelReference")) : aEntity;
        // The target is the active model when no entity is given; it is passed as no element so
        // that UstnStore leaves out Rewrite.
        UstnStore(target, !isDrawing, aAppId, aXdata);
        return 1;
    } catch (const std::exception &e) {
        XdataLog("WriteCadEntityXdata", XdataErrorText(e));
    } catch (...) {
    }
    return 0;
}

// Writes the list files and the parameter file, has the library store the strings and reads
// its result (1: all stored); 0 when the road failed. Every file is deleted afterwards.
int UstnLibrarySetXdata(const QStringList &aHandles, const QStringList &aStrings)
{
    const char *where = "SetCadXdataStrings";
    QStringList files;
    int result = 0;
    try {
        // Each name enters the list as soon as it is made, so the clean-up at the end also covers
        // files of a run that raised halfway.
        const QString handleFile = UniqueTempName();
        files << handleFile;
        const QString stringFile = UniqueTempName();
        files << stringFile;
        const QString parameterFile = UniqueTempName();
        files << parameterFile << parameterFile + QStringLiteral("_out");
        // An answer file left from earlier could be taken for this run's result, so it is removed
        // before the library is called.
        QFile::remove(files.last());
        // The text must fit the link's code page completely, and QSaveFile puts the file in place
        // only on commit. The library therefore finds a whole file or none, and any failure ends
        // the chain of calls below.
        auto save = [where](const QString &aPath, const QStringList &aLines) {
            const QString text = JoinCadAnswerLines(aLines);
            const TAnsiText bytes = EncodeAnsi(text, CadLinkCodePage);
            QSaveFile file(aPath);
            if (!bytes.Ok() || !file.open(QIODevice::WriteOnly) || file.write(bytes.Bytes) != bytes.Bytes.size() ||
                !file.commit()) {
                XdataLog(where, aPath + QStringLiteral(" not written"));
                return false;
            }
            return true;
        };
        // The order matters: both lists have to exist before the parameter file names them, and
        // the library runs only when all three were written. The parameter file's lines are an
        // empty one, the path of the handles and the path of the strings.
        if (save(handleFile, aHandles) && save(stringFile, aStrings) &&
            save(parameterFile, {QString(), handleFile, stringFile}) &&
            RunInprocLibFunc(XdataLibraryExport, QFileInfo(parameterFile).fileName())) {
            QFile out(files.last());
            if (out.open(QIODevice::ReadOnly)) {
                // Only the first line counts, and only the text 1 means success. An empty answer
                // or any other text leaves the result at 0, and the caller then tries automation.
                const QString line = QString::fromLatin1(out.readLine()).trimmed();
                result = line == QLatin1String("1") ? 1 : 0;
            } else {
                XdataLog(where, QStringLiteral("no result file"));
            }
        }
    } catch (const std::exception &e) {
        XdataLog(where, XdataErrorText(e));
        result = 0;
    }
    for (const QString &file : files)
        QFile::remove(file);
    return result;
}

// Writes the pending strings element by element over one application object; stops at the
// first element that cannot be found or that rejects its data.
void UstnAutomationLoop(const QString &aAppId, const QStringList &aHandles, const QStringList &aStrings,
                        const std::vector<qsizetype> &aPending, std::vector<char> &aStored)
{
    const char *where = "SetCadXdataStrings";
    QVariant model;
    try {
        // Fetched once for all elements. If this fails nothing is marked in aStored, and the
        // caller goes on to try each element separately.
        model = OleGet(CadApplication, QStringLiteral("ActiveModelReference"));
    } catch (const std::exception &e) {
        XdataLog(where, XdataErrorText(e));
        return;
    }
    // aPending holds positions in the full lists, not handles, so aHandles, aStrings and aStored
    // share the index i.
    for (const qsizetype i : aPending) {
        try {
            const QVariant id = OleCall(CadApplication, QStringLiteral("DLongFromString"), {aHandles[i]});
            const QVariant element = OleCall(model, QStringLiteral("GetElementByID"), {id});
            UstnStore(element, true, aAppId, aStrings[i]);
            // Marked only after UstnStore has come back, Rewrite included. An element that raised
            // on the way stays unmarked and is tried again by the caller.
            aStored[size_t(i)] = 1;
        } catch (const std::exception &e) {
            XdataLog(where, aHandles[i] + QStringLiteral(": ") + XdataErrorText(e));
            return;
        } catch (...) {
            return;
        }
    }
}

int UstnSetXdataStrings(const QString &aAppId, const QStringList &aHandles, const QStringList &aStrings)
{
    const char *where = "SetCadXdataStrings";
    const qsizetype count = aHandles.size();
    // Both run parallel to aHandles: stored marks what a road has written, storable is cleared for
    // strings over the limit. Take four strings, one too long and one with a line break: the
    // library gets two, automation gets the one with the break, and the answer is 0 because of the
    // long one.
    std::vector<char> stored(size_t(count), 0);
    std::vector<char> storable(size_t(count), 1);
    bool all = true;
    for (qsizetype i = 0; i < count; ++i) {
        if (aStrings[i].size() > CadXdataMaxLength) {
            // Never stored: the element keeps what it had, and the answer says so.
            XdataLog(where, QStringLiteral("%1: string of %2 characters not stored").arg(aHandles[i]).arg(aStrings[i].size()));
            storable[size_t(i)] = 0;
            all = false;
        }
    }

    // The library stores under its own id, reads one string a line and the link's code page.
    if (!CadInHostProcess && aAppId == XdataLibraryAppId) {
        // Maps the shortened lists back to the full ones. If the string at position 1 of three has
        // a line break, sent is 0, 2, and a success of the library marks exactly those two.
        std::vector<qsizetype> sent;
        QStringList handles, strings;
        for (qsizetype i = 0; i < count; ++i) {
            const QString &text = aStrings[i];
            // The files hold one entry a line, so a break inside a handle or string would shift
            // all pairs after it. Entries left out here are not lost; they become pending for
            // automation.
            if (!storable[size_t(i)] || text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
                aHandles[i].contains(QLatin1Char('\r')) || aHandles[i].contains(QLatin1Char('\n')) ||
                !EncodeAnsi(text, CadLinkCodePage).Ok() || !EncodeAnsi(aHandles[i], CadLinkCodePage).Ok())
                continue;
            sent.push_back(i);
            handles << aHandles[i];
            strings << text;
        }
        // The library answers for the whole batch. Anything but 1 leaves every string unmarked, so
        // all of them are written by automation even if some had already been stored.
        if (!sent.empty() && TestCvnServer() && UstnLibrarySetXdata(handles, strings) == 1)
            for (const qsizetype i : sent)
                stored[size_t(i)] = 1;
    }

    // Strings over the limit are kept out, so none of the later roads touches them; all has
    // already been lowered for them.
    std::vector<qsizetype> pending;
    for (qsizetype i = 0; i < count; ++i)
        if (storable[size_t(i)] && !stored[size_t(i)])
            pending.push_back(i);
    if (!pending.empty())
        UstnAutomationLoop(aAppId, aHandles, aStrings, pending, stored);

    // What the loop did not reach gets its own chance, element by element.
    for (const qsizetype i : pending) {
        if (stored[size_t(i)])
            continue;
        QVariant element;
        CadHandleToObject(aHandles[i], element);
        // Only a failure of this last attempt lowers the answer; a failure of the library or the
        // loop does not count when the string is stored here.
        if (WriteCadEntityXdata(element, aAppId, aStrings[i]) == 1)
            stored[size_t(i)] = 1;
        else
            all = false;
    }
    return all ? 1 : 0;
}

// The editor's drawing keeps one attribute string an entity: each handle's entity gets its string,
// all of them in one undo step. 1 when every handle named an entity of the drawing.
int EditorSetXdataStrings(const QStringList &aHandles, const QStringList &aStrings)
{
    const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor();
    const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
    const std::shared_ptr<ICadModelDocument> drawing = application ? application->Get_ActiveDocument() : nullptr;
    if (!editor || !drawing)
        return 0;
    std::vector<std::shared_ptr<ICadModelEntity>> entities;
    QStringList strings;
    for (qsizetype i = 0; i < aHandles.size(); ++i) {
        // An empty handle, an unknown one and an object that is not an entity all end as null and
        // are skipped.
        const auto entity = aHandles[i].isEmpty() ? nullptr
                                                  : std::dynamic_pointer_cast<ICadModelEntity>(drawing->HandleToObject(aHandles[i]));
        if (!entity)
            continue;
        entities.push_back(entity);
        // A second list is needed because skipped handles shift the positions. If the first of
        // three handles is unknown, entities[0] belongs to aStrings[1], which strings[0] holds.
        strings << aStrings[i];
    }
    // With no entity found the editor is not called at all.
    if (!entities.empty())
        editor->ChangeEditorEntities(entities, [&] {
            for (size_t i = 0; i < entities.size(); ++i)
                entities[i]->Set_XDataString(strings[qsizetype(i)]);
        });
    // The entities that were found have received their strings even when this answers 0. Two empty
    // lists answer 1.
    return qsizetype(entities.size()) == aHandles.size() ? 1 : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------

int SetCadXdataStrings(const QString &AppId, const QStringList &Handles, const QStringList &XdataStrings)
{
    try {
        // The functions below index both lists by the handles' position, so unequal lengths are
        // turned down before anything is written.
        if (Handles.size() != XdataStrings.size()) {
            XdataLog("SetCadXdataStrings", QStringLiteral("%1 handles, %2 strings").arg(Handles.size()).arg(XdataStrings.size()));
            return 0;
        }
        // Held for the whole batch, so that the calls nested in it work within one connection
        // bracket.
        TXdataConnection connection;
        switch (CadPlatform) {
        case cadAcad:
        case cadIcad:
            return AcadSetXdataStrings(AppId, Handles, XdataStrings);
        case cadUstn:
            return UstnSetXdataStrings(AppId, Handles, XdataStrings);
        case cadRvxCad:
            return EditorSetXdataStrings(Handles, XdataStrings);
        // WriteCadEntityXdata has a road only for MicroStation V8 and the AutoCAD family, so any
        // handle on another platform brings the answer down to 0; an empty list answers 1.
        default: {
            bool all = true;
            for (qsizetype i = 0; i < Handles.size(); ++i) {
                QVariant entity;
                CadHandleToObject(Handles[i], entity);
                if (WriteCadEntityXdata(entity, AppId, XdataStrings[i]) != 1)
                    all = false;
            }
            return all ? 1 : 0;
        }
        }
    } catch (const std::exception &e) {
        XdataLog("SetCadXdataStrings", XdataErrorText(e));
    } catch (...) {
    }
    return 0;
}

// Writes one string and chooses the road by platform. Errors are logged here and become 0, so the
// batch functions can call it in a loop without guarding each entity.
int WriteCadEntityXdata(const QVariant &Entity, const QString &AppId, const QString &Xdata)
{
    try {
        TXdataConnection connection;
        if (!CadUseOle)
            return 0;
        if (CadPlatform == cadUstn)
            return UstnWriteEntityXdata(Entity, AppId, Xdata);
        if (XdataIsAcadFamily())
            return AcadWriteEntityXdata(Entity, AppId, Xdata);
    } catch (const std::exception &e) {
        XdataLog("WriteCadEntityXdata", XdataErrorText(e));
    } catch (...) {
    }
    return 0;
}

// Answers 1 when data was read and 0 when there was none or reading failed. The answer 1 can come
// with an empty text. aFlag matters on MicroStation only, where it permits the look into the
// side-car store.
int GetCadEntityXdata(const QVariant &Entity, const QString &AppId, bool aFlag, QString &Xdata)
{
    Q_UNUSED(aFlag);
    Xdata.clear();
    try {
        TXdataConnection connection;
        if (!CadUseOle)
            return 0;
        const bool isDrawing = XdataIsDrawing(Entity);
        if (CadPlatform == cadUstn) {
            const QVariant target = isDrawing ? OleGet(CadApplication, QStringLiteral("ActiveModelReference")) : Entity;
            const QVariant array = OleCall(target, QStringLiteral("GetXData"), {AppId});
            if (!array.toList().isEmpty())
                XDatumArrayToText(array, Xdata);
            // Where the element's own data hold no text, the side-car store beside the design file
            // may: the record of the element's ID, or "-1" for the drawing.
            if (Xdata.isEmpty() && aFlag) {
                // Starts as the drawing's key and is replaced by the element's ID when an entity
                // was given.
                QString key = AttributeStoreDrawingKey;
                if (!isDrawing) {
                    try {
                        key = OleCall(CadApplication, QStringLiteral("DLongToString"), {OleGet(Entity, QStringLiteral("ID"))})
                                  .toString();
                    } catch (const std::exception &e) {
                        XdataLog("GetCadEntityXdata", XdataErrorText(e));
                        // The key still holds the drawing's value when the ID cannot be read.
                        // Clearing it keeps the drawing's string from being returned as the
                        // element's.
                        key.clear();
                    }
                }
                if (!key.isEmpty())
                    Xdata = ReadCadAttributeStoreText(GetCadDrawingFileName(), key);
                if (!Xdata.isEmpty())
                    return 1;
            }
            // Reached without text. The answer still tells an element whose data gave an empty
            // text (1) from one without data under the id (0).
            return array.toList().isEmpty() ? 0 : 1;
        }
        if (!XdataIsAcadFamily())
            return 0;
        QVariantList codes, values;
        if (isDrawing) {
            // The record is asked for with adding allowed, so reading a drawing that has none
            // creates it instead of raising.
            XdataReadRecord(XdataRecord(GetXdataDictionary(), CadXdataDrawingRecord, true), codes, values);
        } else {
            QVariantList args{AppId, QVariant(), QVariant()};
            OleCallOut(Entity, QStringLiteral("GetXData"), args);
            codes = args.value(1).toList();
            values = args.value(2).toList();
        }
        // Data of the older tool is braces, keys and values, which the general reader would run
        // together into one text; it also takes no part in the redirection below.
        if (AppId.compare(CadOldAttributeAppId, Qt::CaseInsensitive) == 0) {
            Xdata = XdataOldAttributeText(codes, values);
            return 1;
        }
        // A pointer has at least three values: id, marker and record name. The record is opened
        // without adding, so a pointer whose record is gone raises and the answer is 0, and
        // reading leaves no empty record behind.
        if (values.size() > 2 && values[1].toString() == CadXdataRedirectMarker) {
            const QString record = values[2].toString();
            XdataReadRecord(XdataRecord(GetXdataDictionary(), record, false), codes, values);
        }
        Xdata = XdataItemsText(codes, values);
        return 1;
    } catch (const std::exception &e) {
        XdataLog("GetCadEntityXdata", XdataErrorText(e));
    } catch (...) {
    }
    // An error may come after text has been set, so it is cleared again: the answer 0 goes with an
    // empty string.
    Xdata.clear();
    return 0;
}

int GetCadEntityXdataString(const QVariant &Entity, const QString &AppId, QString &Xdata)
{
    return GetCadEntityXdata(Entity, AppId, true, Xdata);
}

// Returns the dictionary that holds the long strings and the drawing's string, creating it on
// first use, so even a read may add it to the drawing. A failure gives an invalid QVariant instead
// of an exception.
QVariant GetXdataDictionary()
{
    try {
        TXdataConnection connection;
        const QVariant dictionaries = OleGet(CadDocument, QStringLiteral("Dictionaries"));
        // Item raises for a name that is not there; this inner block turns that into the Add below
        // and keeps it from ending the function.
        try {
            return OleCall(dictionaries, QStringLiteral("Item"), {CadXdataDictionaryName});
        } catch (...) {
        }
        return OleCall(dictionaries, QStringLiteral("Add"), {CadXdataDictionaryName});
    } catch (const std::exception &e) {
        XdataLog("GetXdataDictionary", XdataErrorText(e));
    } catch (...) {
    }
    return QVariant();
}

// Adds one map of Type and Value per code behind the items XData already has. Values must be at
// least as long as Codes, since it is read with at(). Codes other than handle and point become
// strings of type 1000. App is needed to make the points, and an error from it leaves XData
// unchanged.
void AppendUstnXdata(const QVariant &App, const QStringList &Codes, const QStringList &Values, QVariant &XData)
{
    QVariantList array = XData.toList();
    array.reserve(array.size() + Codes.size());
    for (qsizetype i = 0; i < Codes.size(); ++i) {
        QVariantMap datum;
        const QString &value = Values.at(i);
        if (Codes[i] == cXDataCodeHandle) {
            datum.insert(QStringLiteral("Type"), 1005);
            datum.insert(QStringLiteral("Value"), value);
        } else if (Codes[i] == cXDataCodePointX) {
            double x = 0, y = 0, z = 0;
            ParseXYZText(value, x, y, z);
            datum.insert(QStringLiteral("Type"), 1011);
            // MicroStation takes a point as its own Point3d, which the application object has to
            // make from the three numbers.
            datum.insert(QStringLiteral("Value"), OleCall(App, QStringLiteral("Point3dFromXYZ"), {x, y, z}));
        } else {
            datum.insert(QStringLiteral("Type"), 1000);
            datum.insert(QStringLiteral("Value"), value);
        }
        array << datum;
    }
    XData = array;
}

// Splits a string for roads that write text: the 0 keeps coordinates as text, unlike the 1 that
// direct automation writes pass. The last argument is true on both MicroStation platforms.
void SplitXdataForLisp(const QString &Xdata, QStringList &Codes, QStringList &Values, bool CheckHandles)
{
    XDataToGroupCodes(Xdata, Codes, Values, CheckHandles, 0, CadPlatform == cadUstn || CadPlatform == cadUstn7);
}

// The counterpart of AppendUstnXdata. It joins items by the same rules as XdataItemsText but
// starts at index 0, because a MicroStation array does not hold the application id. An empty or
// invalid array gives an empty text.
void XDatumArrayToText(const QVariant &XData, QString &Text)
{
    Text.clear();
    bool previousPoint = false;
    for (const QVariant &item : XData.toList()) {
        const QVariantMap datum = item.toMap();
        const QVariant value = datum.value(QStringLiteral("Value"));
        if (datum.value(QStringLiteral("Type")).toInt() == 1011) {
            double x = 0, y = 0, z = 0;
            ReadCadPointVariant(value, x, y, z);
            if (previousPoint)
                Text += QLatin1Char(' ');
            Text += XdataPointText(x, y, z);
            previousPoint = true;
        } else {
            Text += XDataUnescapeText(value.toString());
            previousPoint = false;
        }
    }
}

bool CadAutomationXdataEnabled()
{
    return gAutomationXdata;
}

// Gives automation another chance after an error has closed it, for instance when a different CAD
// program is connected.
void ResetCadAutomationXdata()
{
    gAutomationXdata = true;
}
