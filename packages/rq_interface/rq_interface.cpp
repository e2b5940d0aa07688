/*
 * Defines the destructor out of line as the default.
 */
#include "rq_interface/rq_interface.h"

RqInterface::~RqInterface() = default;
