// The four parcel download commands of the main window (at a point, in a rectangle, along a
// polyline, inside a polygon). Each shows the progress window, starts a parcel job inside it,
// follows the job's progress and, after a run with connection or service errors, offers to
// repeat the download at the same place; the repeat runs in a progress window of its own.
#pragma once

#include "KvoGeoportal2.h"

#include <QString>

#include <functional>
#include <memory>

/// \brief The owner of a parcel job and the commands that start them.
class TKvoGeoportal2Callback : public TKvoGeoportal2::ICallback
{
public:
    enum class TKind { Point, Rectangle, Line, Polygon };

    /// \brief Shows a progress window with aCaption and aMessage that runs aWork once shown and
    /// returns its modal result. The program sets one at start; without one the work runs
    /// without a window (see ShowParcelProgressWindow).
    using TProgressWindow = std::function<int(const QString &aCaption, const QString &aMessage, std::function<void()> aWork)>;
    /// \brief Replaces the window; returns the one it replaces.
    static TProgressWindow SetProgressWindow(TProgressWindow aWindow);
    static bool HasProgressWindow();
    /// \brief The window set (empty when none).
    static TProgressWindow ProgressWindow();

    // The commands: the argument is the command's caption without "&". The point and rectangle
    // commands ask again after every finished job; the line and polygon commands show one window.
    // Each returns the last window's modal result.
    static int DzialkaWpunkcie(const QString &aProgressBarTitle);
    static int DzialkaProstokat(const QString &aProgressBarTitle);
    static int DzialkaNaLinii(const QString &aProgressBarTitle);
    static int DzialkaNaPoligonie(const QString &aProgressBarTitle);

    /// \brief The question asked after a run with connection or service errors.
    static QString RepeatQuestion();

    TKvoGeoportal2Callback(TKind aKind, QString aProgressBarTitle);

    void JobStarted(TKvoGeoportal2 &aJob) override;
    void JobEnded(TKvoGeoportal2 &aJob, int &aModalResult) override;
    void JobProgress(int aPosition, int aMax, bool &aContinue) override;

    /// \brief Starts a job of this callback's kind with a new callback of the same title.
    void StartSameJob(const TSimplePointList *aDefaultPoints);

    /// \brief The points a repeat was asked for at (null: none asked).
    const std::shared_ptr<TPointList> &RepeatPoints() const { return fRepeatPoints; }

private:
    static int RunCommand(TKind aKind, const QString &aTitle, bool aLoop);
    /// \brief One window with one job; aRepeatPoints receives the points of an asked repeat.
    static int ShowParcelProgressWindow(TKind aKind, const QString &aTitle, const TSimplePointList *aDefaultPoints,
                                        std::shared_ptr<TPointList> &aRepeatPoints);

    TKind fKind;
    QString fProgressBarTitle;
    std::shared_ptr<TPointList> fRepeatPoints;
};
