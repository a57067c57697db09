// The host's sequence-data commands of one effect instance and the reader of its live record.
//
// The instance's sequence-data handle is either live (8 bytes holding a stable reference to the
// instance's EcwPluginData) or flat (the record's JSON text and one NUL; handle size = bytes + 1).
// Only a reference this plug-in issued makes a handle live: any other bytes, a project's included,
// are flat data and are never followed.
// Each command takes the handle suite on the command's lifetime and reads and writes the sequence
// data of the command's in-data and out-data records. Main thread only.
#pragma once

#include "framework/EcwPluginData.h"

#include "ae/InData.h"
#include "ae/OutData.h"
#include "utils/Lifetime.h"

#include <cstdint>
#include <memory>

namespace framework {

// A new live record: `sessionKey`, doNotUpdateUI false, two empty maps.
void sequenceSetup(std::int64_t sessionKey, const ae::InData& inData, const ae::OutData& outData,
                   const utils::Lifetime& lifetime);

// Live again from the flat text (or, with no sequence data, as Setup). A record saved under another
// session key, or under none, takes `sessionKey` and loses its resetableExtra; one saved in this run
// keeps it, except what another instance holds (the source of a duplicate, whichever of the two the
// host sets up first; framework/DuplicateDetection.h): the scheduler's entry of its job, and its
// instance token, which the duplicate gets anew. The text is
// read up to its NUL but never beyond the handle's size. A text that can't be decoded is logged (an
// escaped excerpt), a fresh record is set up as by Setup, and the decoder's error is raised.
void sequenceResetup(std::int64_t sessionKey, const ae::InData& inData, const ae::OutData& outData,
                     const utils::Lifetime& lifetime);

// Flat: the live handle is disposed and its reference released, its last published render copy kept in
// RetiredRenderCopies. Nothing changes unless the flat handle has been made, so a record that can't be
// written stays live.
void sequenceFlatten(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime);

// Hands the host a new flat handle and leaves the live one, its reference and its record in place.
void getFlattenedData(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime);

// Ends the instance's objects that its Setdown ends (framework/InstanceObjects.h), releases the live
// record (its last published render copy kept as by Flatten) and disposes of its handle, also when an
// ending failed (its failure is raised last). A flat handle is disposed of, its instance's objects
// ended first when a record of this run was flattened into that very handle (a copy of its bytes ends
// nothing). Nothing to do without sequence data.
void sequenceSetdown(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime);

// The live record of the instance whose command is running: every reader of one instance gets the
// same object. A missing handle or reference, or a flat handle, is a null-reference error.
std::shared_ptr<EcwPluginData> ecwPluginData(const ae::InData& inData);
// The same, or null when the instance has no sequence data or its data is flat (flattened by the host
// and not set up again yet); a host failure while the handle is read is raised.
std::shared_ptr<EcwPluginData> liveEcwPluginData(const ae::InData& inData);

// Where a render reads the instance's maps: its live record (whose copy is published after every
// main-thread command); when the render's handle still holds a reference released since the render
// started (a save or a removal before its first read), the copy the record published last; or the copy
// read back from flat data when a save flattened the instance before the render started (flattening
// changes no map, so that copy holds the maps as last published).
struct RenderSource {
    std::shared_ptr<EcwPluginData> record;
    // Without a live record: the copy kept when the reference was released, or read back from flat data.
    std::shared_ptr<const EcwPluginRenderCopy> copy;
};
// Any thread. A missing handle, a released reference no longer kept, or flat data that can't be decoded
// is a null-reference error.
RenderSource renderSourceOf(const ae::InData& inData);

} // namespace framework
