/* Tracking and refinement jobs, handed out by the trackers' *Async functions. A job starts no thread and
   runs nothing when made: each resume runs it on the calling thread, callbacks included, up to its next
   frame report or its end, so a host can drive it from its own loop, show progress and cancel it.
   Resume a job only while its state is RUNNING.

   Delete every job before the tracker that made it. A tracker deleted first ends its unfinished jobs
   as deleting them would (no further frame is tracked); their handles then accept only _delete, and
   every other call fails with kind 1. */
#ifndef CORVANE_WN_JOBS_H
#define CORVANE_WN_JOBS_H

#include "corvane/wn_values.h"

WN_EXTERN_C_BEGIN

typedef enum wn_ComputationState {
    wn_ComputationState_RUNNING = 0, /* can be resumed */
    wn_ComputationState_SUCCESS = 1, /* went through */
    wn_ComputationState_FAILED = 2 /* stopped, had nothing to do or failed; also the answer on failure */
} wn_ComputationState;

typedef struct wn_TrackerComputation wn_TrackerComputation;
typedef struct wn_RefineComputation wn_RefineComputation;

/* Runs the job to its next frame report or its end. A failure that ends the job is this call's last
   error, and again that of every later resume. */
WN_API void wn_TrackerComputation_resume(wn_TrackerComputation* j) WN_NOEXCEPT;
/* The job stops at its next frame report, during the next resume, and ends FAILED; the frames tracked
   before stay in the results store. */
WN_API void wn_TrackerComputation_cancel(wn_TrackerComputation* j) WN_NOEXCEPT;
WN_API wn_ComputationState wn_TrackerComputation_state(wn_TrackerComputation* j) WN_NOEXCEPT;
/* The frame of the last report; empty before the first. */
WN_API wn_optional_wn_frame_t wn_TrackerComputation_currentFrame(wn_TrackerComputation* j) WN_NOEXCEPT;
/* Reports since the run set its total; empty until then. */
WN_API wn_optional_size_t wn_TrackerComputation_finishedFrames(wn_TrackerComputation* j) WN_NOEXCEPT;
/* The frames the run tracks; empty until the run has set it (and when there is nothing to track). */
WN_API wn_optional_size_t wn_TrackerComputation_totalFrames(wn_TrackerComputation* j) WN_NOEXCEPT;
/* An unfinished job is stopped where it stands; null does nothing. */
WN_API void wn_TrackerComputation_delete(wn_TrackerComputation* j) WN_NOEXCEPT;

/* As for tracking jobs; a refinement runs one stage per keyframe interval. */
WN_API void wn_RefineComputation_resume(wn_RefineComputation* j) WN_NOEXCEPT;
WN_API void wn_RefineComputation_cancel(wn_RefineComputation* j) WN_NOEXCEPT;
WN_API wn_ComputationState wn_RefineComputation_state(wn_RefineComputation* j) WN_NOEXCEPT;
/* The interval being refined, from 0. */
WN_API wn_optional_size_t wn_RefineComputation_currentStage(wn_RefineComputation* j) WN_NOEXCEPT;
WN_API wn_optional_size_t wn_RefineComputation_totalStages(wn_RefineComputation* j) WN_NOEXCEPT;
WN_API wn_optional_wn_frame_t wn_RefineComputation_currentFrame(wn_RefineComputation* j) WN_NOEXCEPT;
/* Reports in the current stage, and its total: twice the frames strictly between its keyframes. */
WN_API wn_optional_size_t wn_RefineComputation_finishedStageFrames(wn_RefineComputation* j) WN_NOEXCEPT;
WN_API wn_optional_size_t wn_RefineComputation_totalStageFrames(wn_RefineComputation* j) WN_NOEXCEPT;
WN_API void wn_RefineComputation_delete(wn_RefineComputation* j) WN_NOEXCEPT;

WN_EXTERN_C_END

#endif
