// Failures that mean the clip's analysis file can't be used: it fails to load, can't be opened (no
// archive, cut short, deleted) or lacks data. The stored analysis is forgotten on each, so the clip can
// be analysed again instead of every later track failing.
#pragma once

#include <exception>

namespace solidwatch::components::tracking {

bool isAnalysisFileFailure(const std::exception_ptr& failure);

} // namespace solidwatch::components::tracking
