// The undo history of an editor drawing: every change is an entry that holds the changed entity
// and a copy of its state; undo and redo walk the entries and put entities back into, or take
// them out of, the model space, and restore their properties and geometry. Entities are matched
// by object identity, so the same entity object moves in and out of the model space. One user
// action (a deleted or moved selection, an import, placed copies) is one step: its entries are
// undone and redone together, and the limit of the history counts steps.
//
// The history also tells whether the drawing has unsaved changes: the position reached at the
// last save is remembered and shifted along when old entries are trimmed. Undo marks are
// positions kept the same way: a tool that changes the drawing in several steps sets one first,
// and undoing back to it takes all those steps back as one.
#pragma once

#include "CadModelIntf.h"

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

/// \brief What the history needs of the editor window that owns it.
class IUndoHistoryOwner
{
public:
    virtual ~IUndoHistoryOwner() = default;
    /// \brief The model space of the window's drawing.
    virtual std::shared_ptr<ICadModelEntities> GetUndoModelSpace() = 0;
    /// \brief Removes the entity's grips and image from the screen (before it changes or leaves).
    virtual void EraseEntity(const std::shared_ptr<ICadModelEntity> &Entity) = 0;
    /// \brief Draws the entity, with its grips when it is selected.
    virtual void ShowEntity(const std::shared_ptr<ICadModelEntity> &Entity) = 0;
    /// \brief "Cofnij" and "Ponów" are to be enabled or disabled.
    virtual void UndoStateChanged(bool CanUndo, bool CanRedo) = 0;
};

/// \brief Kinds of undo entries.
enum TUndoMode : int {
    umNew = 0,      ///< the entity was added
    umModified = 1, ///< the entity was changed
    umDeleted = 2,  ///< the entity was removed
    umInitial = 3,  ///< the state of an entity of an opened drawing
    umImported = 4, ///< entities added together by one import (one step)
    umDeletedSet = 5, ///< entities removed together by one action (one step)
};

/// \brief One change of the drawing.
struct TUndoEntry
{
    /// \brief The live entity the entry is about (identity only, not held).
    std::weak_ptr<ICadModelEntity> EntityRef;
    /// \brief New, modified, initial: a copy of the entity's state after the change (not
    /// selected); deleted: the removed entity object itself; new after its undo: the entity object.
    /// Empty while StatePending.
    std::shared_ptr<ICadModelEntity> EntityCopy;
    int mode = umNew;
    /// \brief The entity's identity when recorded (the history's index key).
    const ICadModelInterface *Key = nullptr;
    /// \brief The state equals the live entity's and is copied before the entity's next change:
    /// opening or importing many entities does not copy them all.
    bool StatePending = false;
    /// \brief Imported, deleted set: the entity objects, in their model-space order (held while
    /// the entry lives, in or out of the model space).
    std::vector<std::shared_ptr<ICadModelEntity>> Group;
    /// \brief Deleted set: the place of each Group entity in the model space before the deletion
    /// (ascending), so that undo puts them back where they were.
    std::vector<int> Positions;
    /// \brief Imported set: the identities of the Group entities, sorted, each with its place in
    /// Group (an imported entity's earliest state is found by it).
    std::vector<std::pair<const ICadModelInterface *, quint32>> GroupKeys;
    /// \brief The entry belongs to the same user action as the one before it: undo and redo
    /// take them together.
    bool JoinsPrevious = false;
    /// \brief The change entries of the same entity just before and after this one: undo finds
    /// the earlier state without searching the history.
    TUndoEntry *Previous = nullptr;
    TUndoEntry *Next = nullptr;
};

/// \brief The history of one editor drawing.
///
/// Positions count over the whole list: the initial entries first (never undone, never
/// trimmed; those of an opened drawing by identity, not in model-space order), then the changes. UndoIndex is the last applied entry, -1 when none.
class TUndoHistory
{
public:
    static constexpr int DefaultUndoMax = 90000;
    /// \brief The saved-drawing position when the saved state can no longer be reached.
    static constexpr int UnreachableSavedState = -2;

    explicit TUndoHistory(IUndoHistoryOwner &aOwner);
    ~TUndoHistory();
    TUndoHistory(const TUndoHistory &) = delete;
    TUndoHistory &operator=(const TUndoHistory &) = delete;

    /// \brief Steps (user actions) kept besides the initial entries (one more is kept); -1
    /// switches undo off.
    int UndoMax = DefaultUndoMax;

    /// \brief While it lives, every entry recorded joins one step: one user action (a move of a
    /// selection, a copy of many entities) is undone and redone at once. Steps may nest; the
    /// outermost one counts.
    class TStep
    {
    public:
        explicit TStep(TUndoHistory &aHistory) : fHistory(aHistory) { ++fHistory.fStepDepth; }
        ~TStep()
        {
            if (--fHistory.fStepDepth == 0)
                fHistory.fStepEntries = 0;
        }
        TStep(const TStep &) = delete;
        TStep &operator=(const TStep &) = delete;

    private:
        TUndoHistory &fHistory;
    };

    /// \brief A new empty history (new drawing, opened drawing, CAD import); both buttons off.
    void Reset();
    /// \brief After opening a drawing: one initial entry per entity of the model space; the
    /// drawing counts as saved. Until an entity changes, its entry is only who it is (the state
    /// read is its live state), so a drawing of a million entities costs a small record each.
    void RecordInitialEntities(const std::shared_ptr<ICadModelEntitiesCollection> &ModelSpace);
    /// \brief Appends an entry of kind mode for the entity; the redo tail is dropped.
    void SaveUndoData(const std::shared_ptr<ICadModelEntity> &Drw, int mode);
    /// \brief Records an entity that was placed (IsNew) or changed.
    void SaveEntity(const std::shared_ptr<ICadModelEntity> &Drw, bool IsNew, bool aSaveUndoData = true);
    /// \brief Records entities just appended to the model space by one import as one step: undo
    /// takes them all out, redo puts them back at the end.
    void SaveUndoGroup(std::vector<std::shared_ptr<ICadModelEntity>> Entities);
    /// \brief Removes the entities from the model space in one pass, keeping the others in their
    /// order, and records it as one step: undo puts them back at their places, redo removes them
    /// again. Entities not in the model space are passed over. Linear in the model space.
    void DeleteEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &Entities);
    /// \brief Records the deletion of an entity; the caller then removes it from the model space.
    void InternalDeleteEntity(const std::shared_ptr<ICadModelEntity> &Drw, bool aSaveUndoData);
    /// \brief To be called before an entity changes: takes the state copies still owed for it.
    void BeforeEntityChange(const std::shared_ptr<ICadModelEntity> &Drw);

    /// \brief One step back; false when there is nothing to undo.
    bool Undo();
    /// \brief One step forward; false when there is nothing to redo.
    bool Redo();
    bool CanUndo() const;
    bool CanRedo() const;

    /// \brief Marks the current position, above the marks set before it; false (nothing marked)
    /// while undo is off or a step is being recorded.
    bool SetUndoMark();
    /// \brief Undoes back to the last mark and removes it. The steps taken back become one step,
    /// which one redo puts back. False, with the drawing and the mark as they were, when there is
    /// no mark or its position cannot be reached by undoing: the history was trimmed past it, or
    /// the user undid below it.
    bool UndoToMark();
    /// \brief The marks that undoing back can still reach (the last is the last one set).
    const std::vector<int> &UndoMarks() const { return fMarks; }

    /// \brief The entities the history holds that are not in the model space (deleted ones, added
    /// ones taken back by undo), each once: undo or redo may bring them back.
    std::vector<std::shared_ptr<ICadModelEntity>> EntitiesOutsideModelSpace();

    /// \brief Calls aVisit for every entity object the history holds: the states it recorded and
    /// the entities outside the model space that undo or redo may bring back.
    void ForEachHeldEntity(const std::function<void(const std::shared_ptr<ICadModelEntity> &)> &aVisit);

    /// \brief The drawing was saved at the current position.
    void MarkSaved() { fUndoIndexForSavedDrawing = fUndoIndex; }
    /// \brief The current position differs from the one of the last save.
    bool HasUnsavedChanges() const { return fUndoIndexForSavedDrawing != fUndoIndex; }

    int Count() const { return InitialDrwLstCount() + int(fChanges.size()); }
    /// \brief Steps that undo can take back (initial entries excluded).
    int StepCount() const { return fSteps; }
    /// \brief The entry at the position. An initial entry of an opened drawing's entity that has
    /// not changed yet is made up for the call (valid until the next call).
    const TUndoEntry &Entry(int Index) const;
    int UndoIndex() const { return fUndoIndex; }
    int InitialDrwLstCount() const { return int(fOpened.size() + fInitial.size()); }
    int UndoIndexForSavedDrawing() const { return fUndoIndexForSavedDrawing; }

private:
    using TKey = const ICadModelInterface *;
    static TKey KeyOf(const std::shared_ptr<ICadModelEntity> &e);
    TUndoEntry &At(int Index);
    void SetPending(TUndoEntry &aEntry, const std::shared_ptr<ICadModelEntity> &aLive);
    void TakeState(TUndoEntry &aEntry, const std::shared_ptr<ICadModelEntity> &aLive);
    TUndoEntry *BaseOf(const std::shared_ptr<ICadModelEntity> &aEntity);
    void ForgetPending(TUndoEntry &aEntry, TKey aKey);
    void TrimOldest();
    void TrimOldestStep();
    void UndoEntry(TUndoEntry &aEntry, const std::shared_ptr<ICadModelEntities> &aSpace);
    void RedoEntry(TUndoEntry &aEntry, const std::shared_ptr<ICadModelEntities> &aSpace);
    bool InModelSpace(const std::shared_ptr<ICadModelEntities> &aSpace, const TUndoEntry &aEntry);
    /// The next change entry, after the redo tail is dropped and the oldest trimmed to the limit.
    TUndoEntry &AppendChange();
    void DropRedoTail();
    void RemoveChangeCount(const TUndoEntry &aEntry);
    void JoinSteps(int aFirst, int aLast);
    void Unlink(TUndoEntry &aEntry);
    void RemoveGroup(const std::shared_ptr<ICadModelEntities> &aSpace, const TUndoEntry &aEntry);
    int FindInModelSpace(const std::shared_ptr<ICadModelEntities> &aSpace, const TUndoEntry &aEntry) const;
    const TUndoEntry *EarlierEntry(const TUndoEntry &aEntry);
    void ApplyState(const std::shared_ptr<ICadModelEntity> &aLive, const std::shared_ptr<ICadModelEntity> &aState);
    void Notify();

    IUndoHistoryOwner &fOwner;
    // An entity of the opened drawing whose state read from the file is still its own: no copy
    // is owed until it changes, so a drawing of a million entities costs a small record each.
    struct TOpenedEntity
    {
        TKey Key = nullptr;
        std::weak_ptr<ICadModelEntity> EntityRef;
    };
    // The opened drawing's entities, by identity (the first initial positions); the entries
    // of those that changed since, by their place there (node-based: the addresses stay).
    std::vector<TOpenedEntity> fOpened;
    std::unordered_map<size_t, TUndoEntry> fOpenedEntries;
    // The earliest states of imported entities that changed since their import: taken at their
    // first change, as those of the opened drawing (node-based: the addresses stay).
    std::unordered_map<TKey, TUndoEntry> fImportedBases;
    TUndoEntry *ImportedBaseOf(const std::shared_ptr<ICadModelEntity> &aEntity, TKey aKey);
    // What Entry() answers for an opened entity that has not changed.
    mutable TUndoEntry fUnchangedEntry;
    // Entries with stable addresses: the initial entries of entities whose oldest change was
    // trimmed (after the opened ones) grow only at the end, changes are trimmed at the front
    // and dropped at the back.
    std::deque<TUndoEntry> fInitial;
    std::deque<TUndoEntry> fChanges;
    int fUndoIndex = -1;
    int fUndoIndexForSavedDrawing = -1;
    // Positions of the undo marks, in the order they were set.
    std::vector<int> fMarks;
    // The initial entry of each entity that has one (opened entities once they changed); the
    // change entry whose state is still owed; the number
    // of change entries of each entity.
    std::unordered_map<TKey, TUndoEntry *> fBase;
    std::unordered_map<TKey, TUndoEntry *> fPendingChange;
    std::unordered_map<TKey, int> fChangeCount;
    // The latest change entry of each entity (the end of its Previous chain).
    std::unordered_map<TKey, TUndoEntry *> fLatest;
    // Change entries that begin a step; open TStep guards and the entries recorded under them.
    int fSteps = 0;
    int fStepDepth = 0;
    int fStepEntries = 0;
    // The entities of the model space, gathered once while a step of many entries is applied
    // (cleared whenever an entry adds or removes entities).
    std::unordered_set<TKey> fSpaceKeys;
    bool fSpaceKeysValid = false;
    bool fStepOfMany = false;
};
