# The web build's libraries: static libraries that scripts/web/build-libs.sh built from
# Debian's source packages into MEMORY_WEB_LIBS. They get the names of the desktop's targets,
# so the folders' CMake lists link them the same way. Emscripten's ports are never used.
set(MEMORY_WEB_LIBS "" CACHE PATH "The prefix that scripts/web/build-libs.sh printed")
if(NOT EXISTS "${MEMORY_WEB_LIBS}/.complete")
    message(FATAL_ERROR "MEMORY_WEB_LIBS='${MEMORY_WEB_LIBS}' holds no built libraries: run "
        "scripts/web/build-libs.sh and pass the prefix it prints")
endif()

function(memory_web_library target library)
    set(_file "${MEMORY_WEB_LIBS}/lib/${library}")
    if(NOT EXISTS "${_file}")
        message(FATAL_ERROR "The web library ${_file} is missing: rebuild it with scripts/web/build-libs.sh")
    endif()
    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${_file}"
        INTERFACE_INCLUDE_DIRECTORIES "${ARGN}")
endfunction()

set(_inc "${MEMORY_WEB_LIBS}/include")
memory_web_library(memory_web_sdl2 libSDL2.a "${_inc}/SDL2;${_inc}")
memory_web_library(memory_web_freetype libfreetype.a "${_inc}/freetype2")
memory_web_library(PkgConfig::SDL2_IMAGE libSDL2_image.a "${_inc}/SDL2")
memory_web_library(memory_web_sdl2_ttf libSDL2_ttf.a "${_inc}/SDL2")
memory_web_library(PkgConfig::SDL2_MIXER libSDL2_mixer.a "${_inc}/SDL2")
memory_web_library(PkgConfig::SQLITE3 libsqlite3.a "${_inc}")
memory_web_library(PkgConfig::FRIBIDI libfribidi.a "${_inc}/fribidi;${_inc}")
set_property(TARGET PkgConfig::SDL2_IMAGE PkgConfig::SDL2_MIXER APPEND PROPERTY
    INTERFACE_LINK_LIBRARIES memory_web_sdl2)
set_property(TARGET memory_web_sdl2_ttf APPEND PROPERTY INTERFACE_LINK_LIBRARIES
    memory_web_freetype memory_web_sdl2)
# FreeType reads compressed fonts with zlib; the studios' page writes its packages with libzip.
memory_web_library(memory_web_zlib libz.a "${_inc}")
memory_web_library(PkgConfig::LIBZIP libzip.a "${_inc}")
set_property(TARGET PkgConfig::LIBZIP memory_web_freetype APPEND PROPERTY
    INTERFACE_LINK_LIBRARIES memory_web_zlib)
add_library(PkgConfig::SDL2 INTERFACE IMPORTED GLOBAL)
set_property(TARGET PkgConfig::SDL2 PROPERTY INTERFACE_LINK_LIBRARIES memory_web_sdl2)
add_library(PkgConfig::SDL2_TTF INTERFACE IMPORTED GLOBAL)
set_property(TARGET PkgConfig::SDL2_TTF PROPERTY INTERFACE_LINK_LIBRARIES memory_web_sdl2_ttf)

# nlohmann/json and {fmt} are used as headers.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_property(TARGET nlohmann_json::nlohmann_json PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${_inc}")
add_library(fmt::fmt-header-only INTERFACE IMPORTED GLOBAL)
set_target_properties(fmt::fmt-header-only PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_inc}"
    INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
set(MEMORY_FMT fmt::fmt-header-only)
# The page runs on the browser's one thread: nothing to link for threads.
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)

# C++ exceptions are caught in places (number parsing, file errors): the browser's own
# WebAssembly exceptions carry them, at no cost to calls that throw nothing.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
# Debian's Emscripten has C++20 coroutines under std::experimental only: web/include names them
# in std, and its compiler's note that this will go with the next LLVM is no fault of the code.
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/web/include")
add_compile_options(-Wno-deprecated-experimental-coroutine)
# A routine that hands over to the next one (an awaiter that returns a coroutine handle) is a
# tail call: WebAssembly's tail calls (every current browser) carry it.
add_compile_options(-mtail-call)
add_link_options(-mtail-call)
