// The editor window as the undo history sees it, with nothing on screen: for benchmarks that
// measure the history over a model space.
#pragma once

#include "EditorUndo.h"

#include <memory>

namespace benchsupport {

class TNullUndoOwner : public IUndoHistoryOwner
{
public:
    std::shared_ptr<ICadModelEntities> Space;
    std::shared_ptr<ICadModelEntities> GetUndoModelSpace() override { return Space; }
    void EraseEntity(const std::shared_ptr<ICadModelEntity> &) override {}
    void ShowEntity(const std::shared_ptr<ICadModelEntity> &) override {}
    void UndoStateChanged(bool, bool) override {}
};

} // namespace benchsupport
