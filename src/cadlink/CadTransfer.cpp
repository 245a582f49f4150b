#include "CadTransfer.h"

bool TransferAcad3DPolylineStyles = false;
bool TransferForceEntityByEntity = false;
