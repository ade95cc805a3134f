// The component runtime: the services that the operating system gives an
// in-process server and its host. Kernel and component both link this one
// library, so a text or an error that one side makes the other can free or read.
#pragma once

#include "kernel/platform.h"

// The class objects that a process offers (RtRegisterClassObject) are
// declared with the rest of the platform's services in kernel/platform.h.
