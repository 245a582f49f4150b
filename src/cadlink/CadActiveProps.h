#pragma once

extern double CadActiveAngle;
