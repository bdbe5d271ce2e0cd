#pragma once

#include <functional>

namespace engine {

/// Called at the end of every frame that the browser drives (the page's bridge passes the
/// frame's log lines on to the console there). An empty function removes it.
void set_after_web_frame(std::function<void()> callback);

}  // namespace engine
