/*
 * Defines the window title with external linkage, so other files can use it.
 */
#include "app/window_design.h"

namespace sail::design {

extern constexpr std::string_view windowTitle = "帆影速递 · 离线版";

}  // namespace sail::design
