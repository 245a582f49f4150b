// The reader of the AutoLISP entity dump: the DXF group-code/value pairs of each entity, two
// lines a pair, as the link's LISP program prints them. Entities become CAD-model entities with
// their handle, layer, symbology and extended data (the system's own attribute strings, or the
// name=value items of the maker's older attribute tool); a POLYLINE takes the VERTEX entities
// that follow it, an INSERT its ATTRIBs.
//
// Entities seen from below (extrusion (0, 0, -1)) are placed as the DXF reader places them. An
// entity that cannot be read (a number that is none) is passed over and counted, and the others
// are read; a dump whose first entity is a VERTEX gives nothing.
#pragma once

#include "CadModelIntf.h"
#include "DumpLineReader.h"

#include <QString>

#include <memory>

/// \brief Reads the entities of one AutoLISP dump.
class TLispDumpReader
{
public:
    explicit TLispDumpReader(TDumpLineReader &F);

    /// \brief Reads the whole dump: a new collection of its entities; absent when it has none or
    /// its first entity is a VERTEX. Errors of the file itself (EDumpReadError) reach the caller.
    std::shared_ptr<ICadModelEntities> ReadAll();
    /// \brief Reads the pairs after an entity's 0 pair into Entity, until the next -1 pair (which
    /// is consumed) or the end of the dump. A VERTEX adds its point to Entity. A number that is
    /// none where the entity needs one raises ELispDumpValueError.
    void ReadEntity(const QString &TypeName, const std::shared_ptr<ICadModelEntity> &Entity);

    /// \brief Entities (VERTEXes and ATTRIBs included) of the last ReadAll that could not be
    /// read, or had nothing to belong to, and were passed over.
    int SkippedEntities() const { return FSkipped; }
    /// \brief The extrusion direction's Z of the entity ReadEntity read last (1 when none given).
    double LastExtrusionZ() const { return FExtrusion[2]; }

private:
    bool ReadPair(int &aCode, QString &aValue);
    void Skip(const QString &aWhat, qint64 aLine);

    TDumpLineReader &F;
    QString FRawValue; // the value line of the last pair, untrimmed
    double FElevation = 0.0;
    double FExtrusion[3] = {0.0, 0.0, 1.0};
    int FSkipped = 0;
};

/// \brief An entity of the dump holds a number that is none: the message names the file, the
/// line and the group code.
class ELispDumpValueError : public EDumpReadError
{
public:
    using EDumpReadError::EDumpReadError;
};

/// \brief Reads an AutoLISP dump: a new collection with its entities, or absent (a missing file,
/// no entities, a first entity that is a VERTEX, a file that cannot be read). Unreadable
/// entities are passed over and counted in aSkipped when given.
void ReadLispDumpFile(const QString &FileName, std::shared_ptr<ICadModelEntities> &Entities,
                      int *aSkipped = nullptr);
/// \brief Reads the pairs that follow an entity's 0 pair into Entity (TLispDumpReader::ReadEntity).
void ReadLispDumpEntity(TDumpLineReader &F, const QString &TypeName,
                        const std::shared_ptr<ICadModelEntity> &Entity);
