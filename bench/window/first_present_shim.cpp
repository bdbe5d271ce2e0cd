// Preloaded into a program under measurement: on its first SDL_RenderPresent it writes the
// monotonic time (nanoseconds, as text) to the descriptor named by FIRST_PRESENT_FD and ends the
// process at once. Both the game and its baseline run under it unchanged, so neither carries
// timing code, and teardown never enters the figure.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

extern "C" void SDL_RenderPresent(void* renderer) {
    using present_fn = void (*)(void*);
    static auto real = reinterpret_cast<present_fn>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    if (real != nullptr) {
        real(renderer);
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* fd_text = std::getenv("FIRST_PRESENT_FD");
    if (fd_text != nullptr && real != nullptr) {
        char line[32];
        const int n =
            std::snprintf(line, sizeof line, "%lld\n",
                          static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        if (n > 0) {
            (void)!write(std::atoi(fd_text), line, static_cast<size_t>(n));
        }
    }
    _exit(real != nullptr ? 0 : 3);
}
