/* The core library's C interface: the one header a host includes. Every function is plain C, never
   lets an exception out and reports failures through the calling thread's last error (wn_errors.h). */
#ifndef CORVANE_WN_H
#define CORVANE_WN_H

#include "corvane/wn_common.h"
#include "corvane/wn_errors.h"
#include "corvane/wn_values.h"
#include "corvane/wn_math.h"
#include "corvane/wn_geo.h"
#include "corvane/wn_utils.h"
#include "corvane/wn_updates.h"
#include "corvane/wn_inputs.h"
#include "corvane/wn_jobs.h"
#include "corvane/wn_solidwatch.h"
#include "corvane/wn_mienforge.h"
#include "corvane/wn_mienwatch.h"
#include "corvane/wn_precalc.h"

#endif
