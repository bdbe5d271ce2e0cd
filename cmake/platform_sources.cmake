# Picks each folder's sources for the platform being built. A file `NAME_web.cpp` is the web's
# back-end of `NAME.cpp`: the web build compiles it instead, every other build leaves it out.
# Without MEMORY_TOOLS the files that only the desktop's tools use (child processes, native
# dialogs, zip archives) are left out too, so nothing in such a build can reach them.
set(MEMORY_TOOLS_ONLY_SOURCES
    engine/io/child_process.cpp
    engine/platform/file_dialog.cpp)
# What the studios' page alone uses: its file picker, its drops, and the zip archives it writes
# its packages with as the desktop's forms do. The game's page links none of it.
set(MEMORY_STUDIO_ONLY_SOURCES
    engine/platform/file_dialog_web.cpp
    apps/memory_game/studio_bridge_web.cpp)
if(NOT MEMORY_WEB_STUDIO)
    list(APPEND MEMORY_TOOLS_ONLY_SOURCES engine/formats/zip_archive.cpp
        ${MEMORY_STUDIO_ONLY_SOURCES})
endif()

function(memory_pick_platform_sources sources_var)
    set(_picked "")
    foreach(_file IN LISTS ${sources_var})
        get_filename_component(_dir "${_file}" DIRECTORY)
        get_filename_component(_stem "${_file}" NAME_WE)
        file(RELATIVE_PATH _relative "${CMAKE_SOURCE_DIR}" "${_file}")
        if(_stem MATCHES "_web$")
            if(EMSCRIPTEN)
                list(APPEND _picked "${_file}")
            endif()
        elseif(EMSCRIPTEN AND EXISTS "${_dir}/${_stem}_web.cpp")
            # the web back-end replaces this one
        elseif(NOT MEMORY_TOOLS AND _relative IN_LIST MEMORY_TOOLS_ONLY_SOURCES)
            # a desktop tool's piece
        else()
            list(APPEND _picked "${_file}")
        endif()
    endforeach()
    set(${sources_var} "${_picked}" PARENT_SCOPE)
endfunction()
