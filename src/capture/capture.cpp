#include "capture/capture.h"

namespace brivane {

Json captureWindow(Context&, platform::Pid, const platform::Element&, int64_t) {
    throw RPCError("screenshots are not available in this build yet");
}

}  // namespace brivane
