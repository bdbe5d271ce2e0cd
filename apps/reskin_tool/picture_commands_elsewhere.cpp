#include "apps/reskin_tool/picture_commands.hpp"

namespace reskin_tool {

// reskin-tool itself holds none: it hands them to reskin-tool-pictures.
const picture_commands* local_picture_commands() {
    return nullptr;
}

}  // namespace reskin_tool
