#include "CadTransfer.h"

bool TransferAcad3DPolylineStyles = false;
