// The results with which the task windows end their modal loop.
#pragma once

// The modal results are the program-wide ones of the standard dialogs.
#include "StdDialogs.h"
