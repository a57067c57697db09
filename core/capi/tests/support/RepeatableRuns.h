// Three runs of the rigid tracker through the C interface over a small rendered clip of the turning box,
// each recorded as its state text and the bytes of every frame's model matrix: a forward track from
// the first frame, a refinement between keyframes at both ends, and a forward track from an analysis
// file written first. Shared by the test that compares the records of several runs and processes and
// by the helper program that records them in a process of its own.
#pragma once

#include "ClipHost.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

namespace capi_test {

// Run name -> record.
using RunRecords = std::map<std::string, std::string>;

inline clip::Scene const& repeatableRunsClip()
{
    static const clip::Scene scene = clip::turningBoxClip(640, 360, 16, 5u);
    return scene;
}

namespace detail {

// Resumes the job until it ends, deletes it and throws unless it went through.
template <class Job, class State, class Resume, class Delete>
void runToTheEnd(Job* job, State state, Resume resume, Delete remove)
{
    if (job == nullptr)
        throw std::runtime_error("no job");
    while (state(job) == wn_ComputationState_RUNNING)
        resume(job);
    const bool succeeded = state(job) == wn_ComputationState_SUCCESS;
    remove(job);
    if (!succeeded)
        throw std::runtime_error("the job failed");
}

inline void track(wn_SolidWatch* tracker, char const* analysisPath)
{
    runToTheEnd(wn_SolidWatch_trackAsync(tracker, 0, 1, analysisPath), wn_TrackerComputation_state,
                wn_TrackerComputation_resume, wn_TrackerComputation_delete);
}

// The tracker's state text, then the bytes of the model matrix of every frame of the clip in hex.
inline std::string recordOf(wn_SolidWatch* tracker)
{
    wn_string* state = wn_SolidWatch_serialize(tracker);
    if (state == nullptr)
        throw std::runtime_error("no state text");
    std::string record = wn_string_c_str(state);
    wn_string_delete(state);
    for (wn_frame_t frame = 0; frame < repeatableRunsClip().frameCount(); ++frame) {
        const wn_mat4x4 model = wn_SolidWatch_modelMat(tracker, frame);
        record += "\nframe " + std::to_string(frame) + ":";
        const auto* bytes = reinterpret_cast<unsigned char const*>(&model);
        for (std::size_t i = 0; i < sizeof(model); ++i) {
            char hex[3];
            std::snprintf(hex, sizeof(hex), "%02x", bytes[i]);
            record += hex;
        }
    }
    return record;
}

} // namespace detail

// The records of the three runs; the analysis file is written into `folder`, which must exist.
inline RunRecords recordRepeatableRuns(std::string const& folder)
{
    clip::Scene const& scene = repeatableRunsClip();
    const wn_frame_t last = scene.frameCount() - 1;
    RunRecords records;
    {
        ClipHost host(scene);
        wn_SolidWatch* tracker = host.tracker({0});
        detail::track(tracker, nullptr);
        records["track"] = detail::recordOf(tracker);
        wn_SolidWatch_delete(tracker);
    }
    {
        ClipHost host(scene);
        wn_SolidWatch* tracker = host.tracker({0, last});
        detail::runToTheEnd(wn_SolidWatch_refineAsync(tracker, last / 2, nullptr), wn_RefineComputation_state,
                            wn_RefineComputation_resume, wn_RefineComputation_delete);
        records["refinement"] = detail::recordOf(tracker);
        wn_SolidWatch_delete(tracker);
    }
    {
        ClipHost host(scene);
        struct Frames {
            ClipHost* host;
        } frames{&host};
        const wn_precalc_CalculationClient client{
            &frames,
            [](void* d, wn_frame_t frame) -> wn_img3f* { return static_cast<Frames*>(d)->host->frameImage(frame); },
            [](void*, double) { return wn_precalc_ProgressStatus_CONTINUE; }};
        const std::string path = folder + "/clip.analysis";
        wn_precalc_calculate(path.c_str(), size_t(scene.camera().width), size_t(scene.camera().height), 0, last,
                             &client, 0);
        wn_SolidWatch* tracker = host.tracker({0});
        detail::track(tracker, path.c_str());
        records["analysis track"] = detail::recordOf(tracker);
        wn_SolidWatch_delete(tracker);
    }
    return records;
}

// Records as a file: per run its name, the record's length and the record, each on a line of its own.
inline void writeRunRecords(RunRecords const& records, std::string const& path)
{
    std::ofstream out(path, std::ios::binary);
    for (auto const& [name, record] : records)
        out << name << "\n" << record.size() << "\n" << record << "\n";
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

inline RunRecords readRunRecords(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    RunRecords records;
    std::string name;
    std::size_t size = 0;
    while (std::getline(in, name) && in >> size && in.get() == '\n') {
        std::string record(size, '\0');
        if (!in.read(record.data(), std::streamsize(size)) || in.get() != '\n')
            throw std::runtime_error("a truncated record in " + path);
        records[name] = std::move(record);
    }
    return records;
}

} // namespace capi_test
