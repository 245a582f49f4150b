// Moving overlapping texts apart: each text that lies on lines or other texts moves to the
// nearest free place on a square grid of candidate positions around it (nine rings of steps of
// 0.3 of its height), and a leader from its old anchor may be drawn when it had to move far into
// a crowded spot. The work is done on an in-memory copy of the drawing; every move is applied to
// the copy before the next text is placed, so later texts avoid the new places of earlier ones.
#pragma once

#include "CadModelIntf.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

/// \brief The placement of texts among the entities of one drawing copy. Obstacles are
/// polylines (with or without arcs), texts, block references (their insertion point, their
/// attribute texts) and complex entities (their members); circles, arcs, points and ellipses
/// never are. Neighbours are found through a grid index over the copy.
class TTextAutoMover
{
public:
    /// \brief A decided move of a text, and the leader drawn for it (three vertices: two corners
    /// of the box at the new place and the old anchor; empty when none).
    struct TMove {
        std::shared_ptr<ICadModelTextEntity> Text;
        double DX = 0;
        double DY = 0;
        std::vector<TCadPoint3D> Leader;
    };

    /// \brief Indexes every entity of the copy.
    explicit TTextAutoMover(const std::shared_ptr<ICadModelEntities> &aDrawing);
    ~TTextAutoMover();
    TTextAutoMover(const TTextAutoMover &) = delete;
    TTextAutoMover &operator=(const TTextAutoMover &) = delete;

    /// \brief Places one text of the copy: when its box is not free, it moves (in the copy) to
    /// the first free candidate; false when it stays. aMove receives the move.
    bool PlaceText(const std::shared_ptr<ICadModelTextEntity> &aText, bool aAddLeader, TMove &aMove);

    /// \brief The neighbour search alone (for measurements): the number of entities of the copy
    /// that a text centred at (aX, aY) with the given radius marks.
    int CountNeighbours(double aX, double aY, double aRadius);

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};

/// \brief The texts to place: every text entity of the collection, the attribute texts of block
/// references and the members of complex entities, recursively, in collection order.
void CollectTextsToMove(const std::shared_ptr<ICadModelEntities> &aEntities,
                        std::vector<std::shared_ptr<ICadModelTextEntity>> &aTexts);

/// \brief The whole command: reads the drawing (and, with aOnlySelected, the selection) through
/// the CAD link, places the texts and applies every move to the CAD drawing at once (on the
/// built-in editor all moves and leaders as one undo step). Answers the number of texts moved.
int MoveTextsApart(bool aOnlySelected, bool aAddLeader);
