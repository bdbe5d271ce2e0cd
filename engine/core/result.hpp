#pragma once

#include <string>
#include <utility>

#include <tl/expected.hpp>

// The value of a step that can fail, or the text saying why it did not happen.
template <class T>
using result = tl::expected<T, std::string>;

// The failure of a step, for `return fail_with("why");` in any result-returning function.
inline tl::unexpected<std::string> fail_with(std::string why) {
    return tl::unexpected<std::string>(std::move(why));
}
