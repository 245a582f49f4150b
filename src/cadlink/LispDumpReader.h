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

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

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

    /// \brief The interfaces of the entity being read, found once per entity.
    struct TViews;

private:
    bool ReadPair(int &aCode);
    QString Value();
    QString UntrimmedValue();
    QString SharedValue();
    double NumberValue(int aCode);
    int IntegerValue(int aCode);
    bool ValueToPoint(int aCode, TCadPoint3D &aPoint);
    [[noreturn]] void FailValue(int aCode);
    int KindOfValue();
    void ReadEntityAs(int aKind, const TViews &aViews);
    void Skip(const QString &aWhat, qint64 aLine);

    TDumpLineReader &F;
    std::string_view FRawValue; // the value line of the last pair, undecoded, untrimmed
    double FElevation = 0.0;
    double FExtrusion[3] = {0.0, 0.0, 1.0};
    int FSkipped = 0;
    // Names that many entities carry (layers, line types, blocks, tags) as one shared text each.
    struct TNameHash {
        using is_transparent = void;
        size_t operator()(std::string_view aText) const noexcept { return std::hash<std::string_view>{}(aText); }
    };
    std::unordered_map<std::string, QString, TNameHash, std::equal_to<>> FNames;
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
