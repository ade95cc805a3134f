// The error transport of the contract (kernel/error.h) and its texts
// (kernel/text.h), for the runtime's own entry points.
#pragma once

#include "kernel/error.h"
#include "kernel/text.h"
