#pragma once

#include <functional>

namespace engine {

/// Called at the end of every frame that the browser drives (the page's bridge passes the
/// frame's log lines on to the console there). An empty function removes it.
void set_after_web_frame(std::function<void()> callback);

/// Asked when the game requests to quit: a page does not quit as a program does, it stays or
/// leaves through the browser's history. True when the handler took the request, and the
/// frames go on; false (or no handler) ends the frames. An empty function removes it.
void set_web_quit_handler(std::function<bool()> handler);

/// Called once when the browser stops driving the frames, so that the page can say that the
/// game has ended instead of showing its last frame as if it still ran.
void set_web_end_handler(std::function<void()> handler);

}  // namespace engine
