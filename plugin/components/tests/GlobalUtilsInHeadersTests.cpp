// Compiles only while these public headers write `::utils` for the global utilities: the module's own
// `components::utils`, declared first here, would otherwise be found in their place.
#include "components/utils/MoveTool.h"

#include "components/TrackerProvider.h"
#include "components/camera/CameraManager.h"
