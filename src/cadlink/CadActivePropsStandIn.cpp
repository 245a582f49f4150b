/*
 * Defines the shared clockwise drawing angle in degrees, starting at 0.
 */
#include "CadActiveProps.h"

double CadActiveAngle = 0;
