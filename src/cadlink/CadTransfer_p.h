// The transfer's choices, apart from the CAD program's answers: which road a platform takes, how
// the prepared DXF is written for it, whether its handles are read back, and layer creation.
#pragma once

#include "CadModelDxfWriter.h"

#include <QString>
#include <QStringList>

namespace cad_transfer_detail {

/// \brief True when the platform (and MicroStation's version) takes the prepared DXF.
bool TransferUsesPreparedDxf();
/// \brief Sets the writer for the platform: MicroStation mode, 3D polyline styles, complex
/// entities, font, old handles (UpdateRelations) and the start handle (0: the writer's own).
void SetUpTransferDxfWriter(TCadModelDxfWriter &aWriter, bool aUpdateRelations, qint64 aStartHandle);
/// \brief Whether the merged objects' handles must be read back.
bool TransferReadsBack(bool aHasTooLongXData, bool aUpdateRelations);
/// \brief Creates (or takes) each layer of the document and gives it its colour (0 or less: 7);
/// an empty name stands for "0".
void CreateTransferLayers(const QString &aCaption, const QStringList &aNames, const QStringList &aColours);

} // namespace cad_transfer_detail
