// An owner for forms that a service creates on its caller's behalf: the caller decides which
// object (usually the application) owns the form.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class IFormOwner
{
public:
    virtual ~IFormOwner() = default;
    /// \brief The object that is to own the form (not owned by the form owner).
    virtual QObject *GetOwner() = 0;
};

class TStdFormOwner : public virtual IFormOwner
{
public:
    explicit TStdFormOwner(QObject *aOwner) : fOwner(aOwner) {}
    QObject *GetOwner() override { return fOwner.data(); }

private:
    QPointer<QObject> fOwner; // cleared when the owner goes first
};

/// \brief A form owner over aOwner.
inline std::shared_ptr<IFormOwner> CreateStdFormOwner(QObject *aOwner)
{
    return std::make_shared<TStdFormOwner>(aOwner);
}
