/*
 * Returns the path that MEMORY_SOURCE_ASSETS held when this unit was compiled.
 */
#include "apps/source_assets.hpp"

namespace app {

const char* source_assets_path() {
    return MEMORY_SOURCE_ASSETS;
}

}  // namespace app
