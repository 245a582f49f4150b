#include "CadReadBack.h"
