// What code outside the grid import set-up dialog may adjust on it while it shows: the dialog
// publishes itself on the message bus under EsriAscReaderSetupTopic as an IEsriAscReaderSetup*.
#pragma once

#include <QString>

/// \brief The message-bus channel on which the grid import set-up dialog announces itself.
inline const QString EsriAscReaderSetupTopic = QStringLiteral("{7E4F4A2A-A44F-427F-8119-941326AC64F5}");

/// \brief The grid import set-up dialog as its listeners see it.
class IEsriAscReaderSetup
{
public:
    virtual ~IEsriAscReaderSetup() = default;
    /// \brief Enables or disables the "match the coordinate system" box and sets its tick.
    virtual void SetMatchCRS(bool aEnabled, bool aChecked) = 0;
};
