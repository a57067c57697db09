/* Clip analysis: image features detected and followed through every frame of a clip, forward and then
   backward, written to an analysis file that tracking can later read instead of the frames. Run it to
   the end in one call, or as a job that a host resumes step by step. A stop (the host's answer, or a
   frame without image) ends the analysis quietly, with no error; the file then holds what was done. */
#ifndef CORVANE_WN_PRECALC_H
#define CORVANE_WN_PRECALC_H

#include "corvane/wn_values.h"

WN_EXTERN_C_BEGIN

/* Any value other than CONTINUE stops the analysis. */
typedef enum wn_precalc_ProgressStatus WN_ENUM_INT {
    wn_precalc_ProgressStatus_CONTINUE = 0,
    wn_precalc_ProgressStatus_CANCEL = 1
} wn_precalc_ProgressStatus;

/* Copied by the calls that take it; `data` and the callbacks must stay valid until wn_precalc_calculate
   returns or the job is deleted. */
typedef struct wn_precalc_CalculationClient {
    void* data;
    /* The frame as linear RGB (wn_img3f_new or wn_img3f_from_data), bottom row first (wn_values.h),
       which passes to the library; null stops the analysis. */
    wn_img3f* (*loadImage)(void* data, wn_frame_t frame);
    /* Before each frame of each pass, with the fraction done, from 0 up to below 1. */
    wn_precalc_ProgressStatus (*onProgress)(void* data, double progress);
} wn_precalc_CalculationClient;

typedef struct wn_PrecalcComputation wn_PrecalcComputation;

/* Analyses frames first..last of width x height pixels into the file at `path` (UTF-8), on this thread.
   A non-zero `useGpu` follows features on an OpenCL device when there is one. */
WN_API void wn_precalc_calculate(const char* path, size_t width, size_t height, wn_frame_t first, wn_frame_t last,
                                 const wn_precalc_CalculationClient* client, wn_bool useGpu) WN_NOEXCEPT;

/* The same analysis as a job that has not started: only the client's `data` and `loadImage` are used,
   progress is read back. Each resume runs it to its next frame or its end, on the caller's thread; a
   failure inside it is reported by that resume as wn_ErrorType_PrecalcComputation. */
WN_API wn_PrecalcComputation* wn_precalc_calculate_async(const char* path, size_t width, size_t height,
                                                         wn_frame_t first, wn_frame_t last,
                                                         const wn_precalc_CalculationClient* client,
                                                         wn_bool useGpu) WN_NOEXCEPT;
/* Once the job has finished, does nothing. */
WN_API void wn_precalc_PrecalcComputation_resume(wn_PrecalcComputation* job) WN_NOEXCEPT;
/* At the last progress point; 0 before the first. */
WN_API double wn_precalc_PrecalcComputation_progress(wn_PrecalcComputation* job) WN_NOEXCEPT;
/* For the user, e.g. "20 frames left. Forward pass: 0/10"; empty before the first progress point. */
WN_API wn_string* wn_precalc_PrecalcComputation_progressMessage(wn_PrecalcComputation* job) WN_NOEXCEPT;
/* The job stops at its next progress point, quietly. */
WN_API void wn_precalc_PrecalcComputation_cancel(wn_PrecalcComputation* job) WN_NOEXCEPT;
WN_API wn_bool wn_precalc_PrecalcComputation_isFinished(wn_PrecalcComputation* job) WN_NOEXCEPT;
/* A job that has not finished is stopped; the file keeps what was written. */
WN_API void wn_precalc_PrecalcComputation_delete(wn_PrecalcComputation* job) WN_NOEXCEPT;

WN_EXTERN_C_END

#endif
