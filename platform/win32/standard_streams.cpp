#include "platform/standard_streams.h"

namespace kw::platform {

// Handles are not numbered from the lowest free one: a closed standard
// stream cannot be taken by a file the program opens.
void OccupyClosedStandardStreams() {}

}  // namespace kw::platform
