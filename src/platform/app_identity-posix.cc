#include "platform/app_identity.h"

namespace zelpan::platform {

// X11 desktops group windows by their class hint, which the Tk bridge sets on every top-level window;
// there is no per-process identity to set.
void apply_app_user_model_id() noexcept {}

}  // namespace zelpan::platform
