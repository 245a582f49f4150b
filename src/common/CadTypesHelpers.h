// The operations of the point record (members of TCadPoint3D, declared in CadTypes.h and
// implemented in CadTypesHelpers.cpp) and the array helper that views a point array as a
// read-only 2D point list.
#pragma once

#include "CadTypes.h"

/// \brief A read-only IPoint2DList view over the array variable aArray (not over a copy): the
/// view reads the variable on every call, so it sees later resizing. The variable must outlive
/// the view.
std::shared_ptr<IPoint2DList> AsIPoint2DList(const TCadPoint3DArray &aArray);
