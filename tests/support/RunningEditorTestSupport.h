// An editor stand-in whose application answers the calls a linked program makes: scripted point
// picks, and records of data points, zooms and prompts, each also handed to an optional sink (a
// serving child process prints them for its parent). Its selection is the texts of its document.
#pragma once

#include "CadLinkEditorTestSupport.h"
#include "InvariantNumbers.h"

#include <deque>
#include <functional>

namespace cadlinktest {

class TPickingEditorApplication : public TTestEditorApplication
{
public:
    static std::shared_ptr<TPickingEditorApplication> CreatePicking()
    {
        auto app = std::make_shared<TPickingEditorApplication>();
        app->ActiveDocument = app->Document;
        app->Document->fApplication = app;
        return app;
    }

    bool GetPoint(const QString &Prompt, double &x, double &y, double &z) override
    {
        Record(QStringLiteral("GetPoint ") + Prompt);
        if (Points.empty())
            return false;
        const TCadPoint3D point = Points.front();
        Points.pop_front();
        x = point.X;
        y = point.Y;
        z = point.Z;
        return true;
    }
    bool GetPoint(const QString &Prompt, TCadPoint3D &CadPoint) override
    {
        return GetPoint(Prompt, CadPoint.X, CadPoint.Y, CadPoint.Z);
    }
    void ZoomCenter(const TCadPoint3D &Center, double ZoomFactor) override
    {
        Record(QStringLiteral("ZoomCenter ") + Numbers({Center.X, Center.Y, Center.Z, ZoomFactor}));
    }
    void ZoomWindow(const TCadPoint3D &LowerLeft, const TCadPoint3D &UpperRight) override
    {
        Record(QStringLiteral("ZoomWindow ") + Numbers({LowerLeft.X, LowerLeft.Y, UpperRight.X, UpperRight.Y}));
    }
    void SendDataPoint(double x, double y, double z) override
    {
        Record(QStringLiteral("SendDataPoint ") + Numbers({x, y, z}));
    }
    void Prompt(const QString &aCommandDesc, const QString &aPrompt) override
    {
        Record(QStringLiteral("Prompt ") + aCommandDesc + QLatin1Char('|') + aPrompt);
    }
    using TTestEditorApplication::Prompt;
    std::shared_ptr<ICadModelDocument> GetSelectedEntitiesDocument() override
    {
        Record(QStringLiteral("GetSelectedEntitiesDocument"));
        return Document;
    }

    std::deque<TCadPoint3D> Points;
    QStringList Calls;
    std::function<void(const QString &)> Sink;

private:
    static QString Numbers(std::initializer_list<double> aValues)
    {
        QStringList texts;
        for (double value : aValues)
            texts << InvariantFloatToStrF(value, 2);
        return texts.join(QLatin1Char(' '));
    }
    void Record(const QString &aCall)
    {
        Calls << aCall;
        if (Sink)
            Sink(aCall);
    }
};

} // namespace cadlinktest
