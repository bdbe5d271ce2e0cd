/*
 * Gives the program it is linked into its own picture commands, as one static table whose address
 * is never null.
 */
#include "apps/reskin_tool/picture_commands.hpp"

#include "apps/reskin_tool/check_command.hpp"
#include "apps/reskin_tool/icons_command.hpp"
#include "apps/reskin_tool/images_command.hpp"

namespace reskin_tool {

const picture_commands* local_picture_commands() {
    // The order must follow the fields of picture_commands: the first three share a signature, so
    // a swap would still compile.
    static const picture_commands here = {check_command, images, icons, check_icon_background};
    return &here;
}

}  // namespace reskin_tool
