// The UNO value behind an automation object of the office bridge, for code that compares the
// bridge with direct UNO calls (its benchmark and tests). Needs the UNO headers (carthis_uno).
#pragma once

#include "AutomationRuntime.h"

#include <com/sun/star/uno/Any.hxx>

/// \brief The office's value an object of the bridge stands for; void for any other object.
com::sun::star::uno::Any UnoValueOfAutomationObject(const TAutomationRef &aObject);
