// Temporary files that the program deletes itself: prepared DXF files and parameter files handed
// to the CAD program, downloads and the like. Each registered file is listed in the settings file,
// so that it goes at the end of the run or, when the program was killed, at the next start.
//
// Several runs and several instances of the program share one settings file. A line's key names
// the process that registered the file ("<process id>-<start time>-<number>"), so a new run
// never overwrites a line of an earlier one, and files of an instance that is still running are
// left alone. Only files inside the user's private temporary folder (GetTempDir) are ever deleted.
#pragma once

#include <QString>

/// Kinds of registered files.
enum : int
{
    TEMP_FILE_THIS_RUN = 0, ///< [NewTmpFiles]: deleted when the run ends (and again at the next start)
    TEMP_FILE_NEXT_RUN = 1  ///< [OldTmpFiles]: may outlive the run (others may still read it); deleted at the next start
};

/// \brief "NewTmpFiles" and "OldTmpFiles".
QString TempFilesSection(int aKind);

/// \brief Records the file for deletion: kind 0 in [NewTmpFiles], kind 1 in [OldTmpFiles], any
/// other kind in "Other". The key carries this process and the run's counter (raised first).
/// A file outside the private temporary folder is not recorded (it would never be deleted):
/// false then, and false when the settings file cannot be written. Never raises.
bool AddTempFile(const QString &FileName, int Kind);

/// \brief Deletes the files listed in the section and drops the lines of files that are gone.
/// Lines of another instance that still runs are kept and their files left alone; a file that
/// cannot be deleted stays listed for the next attempt; a line naming anything outside the
/// private temporary folder (a link pointing out included) is dropped without touching the file.
/// Any error ends the pass silently.
void DeleteTempFiles(const QString &Section);

/// \brief DeleteTempFiles of [OldTmpFiles], then of [NewTmpFiles].
void DeleteOldTempFiles();

/// \brief Program start: works off the lists that earlier runs left (errors ignored).
void InitTempEx();
/// \brief Program end: deletes the files of this run's [NewTmpFiles] (errors ignored);
/// [OldTmpFiles] is left for the next start.
void DoneTempEx();

/// \brief Starts a fresh numbering of registrations (the next file gets number 1) as the process
/// aPid started at aStartTime (clock ticks since boot, as /proc/<pid>/stat gives it). aPid 0
/// stands for this process. Tests use it to play a later run or another instance.
void BeginTempExRun(qint64 aPid = 0, quint64 aStartTime = 0);

/// \brief The start time of a running process (clock ticks since boot); false when no process
/// of that id runs.
bool ProcessStartTime(qint64 aPid, quint64 &aStartTime);
