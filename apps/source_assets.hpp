#pragma once

namespace app {

/// The source tree's data path, for the programs run from the build tree. Its file is the only
/// one that names the checkout's own path, so a checkout elsewhere changes that one compile and
/// the compile cache serves every other unit to every checkout alike.
const char* source_assets_path();

}  // namespace app
