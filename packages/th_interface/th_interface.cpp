/*
 * Provides ThInterface's defaulted destructor out of line.
 */
#include "th_interface/th_interface.h"

ThInterface::~ThInterface() = default;
