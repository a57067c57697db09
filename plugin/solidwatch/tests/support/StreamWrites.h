// Which effect parameters the plug-in wrote to the project, read back from the simulated host's call log.
#pragma once

#include <hostsim/CallLog.h>
#include <hostsdk/Basic.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace solidwatchtest {

// The parameter index of the stream each project write from call `mark` of `log` on changes, in order;
// -1 for a write that names no stream the log handed out (a keyframe insertion names its batch).
inline std::vector<A_long> streamWritesSince(const hostsim::CallLog& log, std::size_t mark)
{
    static const std::set<std::string> writes{"AEGP_SetStreamValue", "AEGP_StartAddKeyframes",
                                              "AEGP_InsertKeyframe", "AEGP_DeleteKeyframe",
                                              "AEGP_SetKeyframeValue"};
    std::map<std::string, A_long> indexOfStream;
    std::vector<A_long> written;
    const std::vector<hostsim::Call> calls = log.calls();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name == "AEGP_GetNewEffectStreamByIndex") {
            indexOfStream[calls[i].result] = std::stoi(calls[i].args.at(2));
        } else if (i >= mark && writes.count(calls[i].name)) {
            // The stream's place among the arguments differs between calls (the plug-in id comes first
            // in some), so every argument is looked up.
            A_long index = -1;
            for (const std::string& arg : calls[i].args) {
                const auto found = indexOfStream.find(arg);
                index = found != indexOfStream.end() ? found->second : index;
            }
            written.push_back(index);
        }
    }
    return written;
}

} // namespace solidwatchtest
