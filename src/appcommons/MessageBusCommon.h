// Message payloads that several subsystems share.
#pragma once

#include "CadModelIntf.h"

#include <QString>
#include <QtGlobal>

#include <memory>

/// \brief Channel of the progress reports shown by the progress window.
inline const QString MSB_PROGRESS_BAR_CHANNEL = QStringLiteral("{9BADB10E-2D86-4256-A5C4-E9454DCEF3BB}");
/// \brief Channel of the requests for the entities of the current drawing.
inline const QString MSB_CAD_MODEL_ENTITIES_CHANNEL = QStringLiteral("{D371B2E5-45AB-4D12-9A9A-205EA13F496D}");
/// \brief Channel on which the attribute-table engine announces each new attribute column.
inline const QString MSB_ATTRIBUTE_NAME_CHANNEL = QStringLiteral("{F39330B0-76FB-45FE-8814-B14488B0A33C}");
/// \brief Channel on which the set-up window of the ESRI ASCII grid reader announces its showing.
inline const QString MSB_ASC_SETUP_WINDOW_CHANNEL = QStringLiteral("{7E4F4A2A-A44F-427F-8119-941326AC64F5}");

/// \brief A progress report; published by pointer, so that the progress window can write back
/// IsCancel. A negative position is a control message of the progress window.
class TMSB_ProgressBar
{
public:
    TMSB_ProgressBar(const QString &aTitle, int aMin, int aMax, int aPosition, const QString &aMessage);

    /// \brief Sets the question asked before a cancel request is accepted, and IsCancel.
    TMSB_ProgressBar &SetCancel(const QString &aCancelConfirmation, bool aCancelValue);
    /// \brief The sender, not the end of the work, closes the window.
    TMSB_ProgressBar &SetOwnWindow();
    /// \brief The window is to close with this modal result (implies SetOwnWindow).
    TMSB_ProgressBar &SetCloseWindow(quint32 aModalResult);

    const QString &Title() const { return fTitle; }
    const QString &Message() const { return fMessage; }
    const QString &CancelConfirmation() const { return fCancelConfirmation; }
    int Min() const { return fMin; }
    int Max() const { return fMax; }
    int Position() const { return fPosition; }
    bool IsCancel() const { return fIsCancel; }
    /// \brief Read as a Boolean: non-zero.
    int OwnWindow() const { return fOwnWindow; }
    quint32 CloseWindow() const { return fCloseWindow; }

    void SetTitle(const QString &aValue) { fTitle = aValue; }
    void SetMessage(const QString &aValue) { fMessage = aValue; }
    void SetCancelConfirmation(const QString &aValue) { fCancelConfirmation = aValue; }
    void SetMin(int aValue) { fMin = aValue; }
    void SetMax(int aValue) { fMax = aValue; }
    void SetPosition(int aValue) { fPosition = aValue; }
    void SetIsCancel(bool aValue) { fIsCancel = aValue; }

private:
    QString fTitle;
    QString fMessage;
    QString fCancelConfirmation;
    int fMin;
    int fMax;
    int fPosition;
    bool fIsCancel = false;
    int fOwnWindow = 0;
    quint32 fCloseWindow = 0;
};

/// \brief A request for a set of entities: published by pointer with an empty wrapper; a
/// subscriber that can reach the drawing fills CadModelEntities.
class TMSB_ICadModelEntitiesWraper
{
public:
    const std::shared_ptr<ICadModelEntities> &CadModelEntities() const { return fCadModelEntities; }
    void SetCadModelEntities(const std::shared_ptr<ICadModelEntities> &aValue) { fCadModelEntities = aValue; }

private:
    std::shared_ptr<ICadModelEntities> fCadModelEntities;
};
