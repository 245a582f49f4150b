// The drawing commands and queries the per-entity drawing calls, gathered in one table so that
// tests can record the calls and script what the CAD program answers.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace cad_draw_entities_detail {

/// \brief One member per routine the per-entity drawing calls; the defaults are the link's own.
struct TCadEntityDrawCommands {
    std::function<bool()> Connect;    ///< ConnectCad
    std::function<void()> Disconnect; ///< DisconnectCad
    std::function<void(bool)> SetBatchMode;
    std::function<int(const QString &)> SetActiveLayer;
    std::function<int(int)> SetActiveColor;
    std::function<int(const QString &)> SetLineType;
    std::function<int(int)> SetLineWeight;
    std::function<int(double)> SetActiveAngle;
    std::function<int(double, double, double)> SetTextSize;
    std::function<int(int)> SetTextJustification;
    std::function<int(double, double, double)> DrawPoint;
    std::function<int(const double *, const double *, int)> DrawMultiline;
    std::function<int(const double *, const double *, const double *, const double *, int, bool)> DrawPolyline;
    std::function<int(const QString &, double, double, double, double)> InsertBlock;
    std::function<int(const QString &, double, double, double)> DrawText;
    std::function<int(double, double, double, double)> DrawCircle;
    std::function<int(double, double, double, double, double, double, double, double)> DrawEllipse;
    std::function<void(QVariant &)> GetLastObject;
    std::function<void(const QVariant &, QString &)> GetHandle;
    std::function<void(const QVariant &, QVariant &)> HandleToObject;
    std::function<bool(const QVariant &)> CloseEntity;
    std::function<int(const QVariant &, const QString &, const QString &)> WriteXdata;
    std::function<int(const QString &, const QStringList &, const QStringList &)> SetXdataStrings;
    std::function<bool(const QString &, bool, const QVariant &, QVariant &)> AttachTextToAttribute;
};

/// \brief The link's own routines.
TCadEntityDrawCommands CadEntityDrawCommandsDefault();
/// \brief Installs the table the drawing uses; returns the one it replaces.
TCadEntityDrawCommands SetCadEntityDrawCommands(TCadEntityDrawCommands aCommands);

} // namespace cad_draw_entities_detail
