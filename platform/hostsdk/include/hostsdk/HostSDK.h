/* Everything the plug-in sees of the host: the basic suite, effect records, Drawbot and general suites,
   and the script engine's external objects. */
#ifndef HOSTSDK_HOSTSDK_H
#define HOSTSDK_HOSTSDK_H

#include "hostsdk/Basic.h"
#include "hostsdk/Drawbot.h"
#include "hostsdk/Effect.h"
#include "hostsdk/ExternalObject.h"
#include "hostsdk/General.h"

#endif
