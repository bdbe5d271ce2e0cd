#pragma once

#include "engine/formats/json_record.hpp"

namespace Core {

// The tooling's records name their fields once, in `json_fields()`; with these, `to_json` and
// `from_json` on a record are found as they are for any type of the JSON library.
using engine::from_json;
using engine::to_json;

}  // namespace Core
