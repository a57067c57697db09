// The synthetic face's solver model.
#include "face_testing/TrackedSyntheticFace.h"

#include "mw/model/Patches.h"

namespace face_testing {

TrackedSyntheticFace::TrackedSyntheticFace(SyntheticFace const& face, float rigidity)
    : face(face), patches(face, 2, 2), patchModel_(patches.patches(), true), rigidity_(rigidity)
{}

} // namespace face_testing
