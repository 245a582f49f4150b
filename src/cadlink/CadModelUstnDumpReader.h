// The reader of the MicroStation element dump: one block of keyed records per element, with
// the blocks of a complex element's components nested inside it. Elements become CAD-model
// entities with the element ID as handle, the level as layer, symbology and extended data;
// cells become block references whose block is built once per name from the first instance's
// components, nameless cells one polyline joined from their components.
//
// Both number forms of the dump are read (the automation writer's " 1.00000000000000E+0003" and
// the BASIC macro's " 1000 "). An element that cannot be read (a header value or a colour that
// is no whole number, a number that is none) is passed over and counted, and the others are
// read.
#pragma once

#include "CadModelIntf.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class TDumpLineReader;

/// \brief Reads an element dump into an entity collection or a document.
class TCadModelUstnDumpReader
{
public:
    /// \brief A reader on a bare collection: no layers or blocks are made.
    explicit TCadModelUstnDumpReader(const std::shared_ptr<ICadModelEntities> &Entities);
    /// \brief A reader on a document: its model space receives the entities, its tables the
    /// levels and the cells' blocks.
    explicit TCadModelUstnDumpReader(const std::shared_ptr<ICadModelDocument> &Document);

    /// \brief Reads the whole file and adds its entities to the model space; nothing happens
    /// when the file does not exist. A file that cannot be opened or read raises EDumpReadError.
    void ReadDumpFile(const QString &dumpfilepath);
    /// \brief As ReadDumpFile over a reader the caller made (a block of memory, a file).
    void ReadDump(TDumpLineReader &F);
    /// \brief Reads one element block after its "StartElement" line; Entity is absent when the
    /// element gives no entity (or could not be read, which is counted).
    void ReadElement(TDumpLineReader &F, std::shared_ptr<ICadModelEntity> &Entity);
    /// \brief The three value lines of a point record; false when a value is no number. When
    /// the first is none, the point is (0, 0, 0) and the next two lines stay unread.
    bool ReadPoint(TDumpLineReader &F, double &X, double &Y, double &Z);
    /// \brief Passes over the three value lines of a point record.
    void SkipPoint(TDumpLineReader &F);

    std::shared_ptr<ICadModelDocument> Document() const { return FDocument; }
    std::shared_ptr<ICadModelEntities> ModelSpace() const { return FModelSpace; }

    /// \brief Colour numbers of the dump are MicroStation colours to convert to DXF colour
    /// indexes; set by the constructors from the link state (not CadColorsAreUstn).
    bool ConvertColorIndexToAcad = true;
    /// \brief The level names met in the current file, each once, in the order met.
    const QStringList &LayerNames() const { return FLayerNames; }
    /// \brief Elements (components included) of the last read that could not be read and were
    /// passed over.
    int SkippedElements() const { return FSkipped; }

private:
    struct TElementState;
    void ReadRecord(TDumpLineReader &F, const QString &Key, TElementState &E);
    void AddComponent(TElementState &E, const std::shared_ptr<ICadModelEntity> &K);
    std::shared_ptr<ICadModelEntity> FinishElement(TElementState &E);
    void BuildBlock(TElementState &E);
    void NoteLevel(const QString &aName);
    void Unreadable(TDumpLineReader &F, TElementState &E, const QString &aWhat);

    std::shared_ptr<ICadModelDocument> FDocument;
    std::shared_ptr<ICadModelEntities> FModelSpace;
    QStringList FLayerNames;
    QSet<QString> FLayerNameSet;
    int FSkipped = 0;
    int FDepth = 0; // components being read inside one another
};

/// \brief Reads an element dump. Entities is absent when the file is missing or gives no entity;
/// with a Document it is the document's model space, else a new collection. Errors of the file
/// itself (EDumpReadError) reach the caller; unreadable elements are passed over and counted in
/// aSkipped when given.
void ReadUstnDumpFile(const QString &FileName, const std::shared_ptr<ICadModelDocument> &Document,
                      std::shared_ptr<ICadModelEntities> &Entities, int *aSkipped = nullptr);

/// \brief Gives the document's layers the element colours of the open design's levels of the same
/// names: the dump names an element's level but not the level's colour. Colours are DXF colour
/// indexes unless CadColorsAreUstn. A design whose levels cannot be asked leaves the layers as they
/// are.
void TakeUstnLevelColors(const std::shared_ptr<ICadModelDocument> &Document);
