// What the host's general units take from its MicroStation face (CadHostUstnElements.cpp): the
// members it adds to the application, design file and input queue, its key-ins, the BASIC lines
// and programs it recognises, and the in-process library's set-xdata job.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class TDocumentCadHost;

/// \brief A member of a host object: a property (Get) or a method (Call).
struct TCadHostUstnMember {
    QString Name;
    std::function<QVariant()> Get;
    std::function<QVariant(QVariantList &)> Call;
};

/// \brief The MicroStation members of the host's object named aObject ("Application",
/// "Document", "InputQueue"); none for any other.
std::vector<TCadHostUstnMember> CadHostUstnMembers(TDocumentCadHost &aHost, const QString &aObject);

/// \brief Runs a key-in of MicroStation's own ("mark", "undo mark", "null", "xy=", "xd=", "rd=",
/// "attach library", "linestyle import todgn", "CHOOSE NONE"); false when it is none of them.
bool RunCadHostUstnKeyin(TDocumentCadHost &aHost, const QString &aKeyin);

/// \brief A file a BASIC macro has open.
struct TCadHostBasicFile {
    QString Path;
    QString Text;
    bool Append = false;
};

/// \brief What a running BASIC macro holds: its open files by number, its variables by
/// lower-case name with their values as Print writes them.
struct TCadHostBasicRun {
    QHash<int, TCadHostBasicFile> Files;
    QHash<QString, QString> Variables;
};

/// \brief Runs the MicroStation lines of a BASIC macro that start at aAt (lines trimmed): the
/// design file name written with its error label, the element walk that writes the drawing's
/// range, MbeGetConfigVar, MbeStartDefaultCommand. Returns how many lines it took (0: none).
int RunCadHostUstnBasicLines(TDocumentCadHost &aHost, const QStringList &aLines, qsizetype aAt, TCadHostBasicRun &aRun);

/// \brief The job of the library export "cvnSetXdataStringsProc" on a host: reads the parameter
/// file, stores the strings on their elements and writes the result file (path + "_out").
void CadHostSetXdataStringsJob(TDocumentCadHost &aHost, const QString &aParameterPath);
