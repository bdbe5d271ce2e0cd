# Fails, naming the file and line, on an #include that points against the direction of the
# layers. The engine's rooms stack core <- text <- io <- formats <- platform <- render <- ui,
# with audio on the platform beside render (it reads its data through the platform, never
# through render); then engine <- localization, reskin/runtime <- frontend <- game <-
# reskin/authoring, scenes <- apps. The build tooling sits on the engine below render (files,
# formats, platform) in three rooms, reskin/build <- reskin/store <- reskin/intake; the store
# reads the languages' and the levels' tables too, and the intake the slots' annotation table;
# the authoring forms take reskin/build alone. Include paths cannot stop such an include, since
# every target sees the repository root.
# Usage: cmake -DROOT=<repository> -P check_includes.cmake
cmake_policy(VERSION 3.25)

set(core "engine/core")
set(text ${core} "engine/text")
set(io ${text} "engine/io")
set(formats ${io} "engine/formats")
set(platform ${formats} "engine/platform")
set(render ${platform} "engine/render")
set(engine ${render} "engine/audio" "engine/ui")
set(runtime ${engine} "localization" "reskin/runtime")
set(front ${runtime} "frontend")
set(board ${front} "game")
# The intake reads the slots' annotation table, plain data kept with the slots, and nothing
# else of reskin/runtime.
set(slot_table "reskin/runtime/reskin_slot_table[.]hpp")
# The store's pictures are made in the game's languages: it reads their table, plain data kept
# with the localization (codes, fonts, directions, the string tables it never makes), and
# nothing else of the localization.
set(language_table "localization/language_table[.]hpp")
# It opens the levels through the menu: it reads their table, plain data kept with the front
# end (scene names, menu buttons, score keys), and nothing else of the front end.
set(level_table "frontend/levels[.]hpp")
set(build_records ${platform} "reskin/build")
set(store_art ${build_records} ${language_table} ${level_table} "reskin/store")
set(intake ${store_art} ${slot_table} "reskin/intake")
set(authoring ${board} "reskin/build" "reskin/authoring")

set(problems "")

# Checks every source of `folder`: its includes of the project's folders must name one of ARGN.
function(check_layer folder)
    string(REPLACE ";" "|" allowed "${ARGN}")
    file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.hpp")
    set(found "${problems}")
    foreach(source IN LISTS sources)
        file(STRINGS "${ROOT}/${source}" lines)
        set(line_no 0)
        foreach(line IN LISTS lines)
            math(EXPR line_no "${line_no} + 1")
            if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
                set(target "${CMAKE_MATCH_1}")
                # Only the project's own folders; a name without a folder is a local header.
                if(target MATCHES "^(engine|localization|reskin|frontend|game|scenes|apps)/" AND
                   NOT target MATCHES "^(${allowed})(/|$)")
                    string(APPEND found
                        "${source}:${line_no}: includes \"${target}\", above the layer of ${folder}\n")
                endif()
            endif()
        endforeach()
    endforeach()
    set(problems "${found}" PARENT_SCOPE)
endfunction()

check_layer("engine/core" ${core})
check_layer("engine/text" ${text})
check_layer("engine/io" ${io})
check_layer("engine/formats" ${formats})
check_layer("engine/platform" ${platform})
check_layer("engine/render" ${render})
check_layer("engine/audio" ${platform} "engine/audio")
check_layer("engine/ui" ${render} "engine/ui")
check_layer("engine/testing" ${engine} "engine/testing")
check_layer("localization" ${engine} "localization")
check_layer("reskin/runtime" ${engine} "reskin/runtime")
check_layer("frontend" ${front})
check_layer("game" ${board})
check_layer("reskin/build" ${build_records})
check_layer("reskin/store" ${store_art})
check_layer("reskin/intake" ${intake})
check_layer("reskin/authoring" ${authoring})
check_layer("scenes" ${authoring} "scenes")
check_layer("apps" ${authoring} "reskin/store" "reskin/intake" "scenes" "apps")

# A build without the desktop's tools (the web's, a phone's) leaves out the build tooling,
# reskin/authoring, the engine's child processes, dialogs and zip archives, the scenes that are
# tools themselves and the scripted mode: what it compiles may name those only inside an
# `#if MEMORY_TOOLS` block. The studios' page compiles those pieces into a program of its own.
include("${ROOT}/cmake/platform_sources.cmake")
file(READ "${ROOT}/scenes/CMakeLists.txt" scenes_lists)
string(REGEX MATCH "set\\(_tool_scenes([^)]*)\\)" _ "${scenes_lists}")
string(REGEX MATCHALL "[A-Za-z0-9_]+[.]cpp" tool_scenes "${CMAKE_MATCH_1}")
list(TRANSFORM tool_scenes PREPEND "scenes/")
set(tools_only ${MEMORY_TOOLS_ONLY_SOURCES} ${MEMORY_STUDIO_ONLY_SOURCES} ${tool_scenes}
    apps/memory_game/script_runner.cpp)
set(tool_headers "reskin/(authoring|build|store|intake)/|engine/(io/child_process|platform/file_dialog|formats/zip_archive)[.]hpp")

function(check_without_tools folder)
    file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.hpp")
    set(found "${problems}")
    foreach(source IN LISTS sources)
        # A header goes with its source; a source with a web back-end is the desktop's alone.
        string(REGEX REPLACE "[.]hpp$" ".cpp" unit "${source}")
        string(REGEX REPLACE "[.]cpp$" "_web.cpp" web_unit "${unit}")
        if(unit IN_LIST tools_only OR (NOT source MATCHES "_web[.]cpp$" AND EXISTS "${ROOT}/${web_unit}"))
            continue()
        endif()
        file(STRINGS "${ROOT}/${source}" lines)
        set(line_no 0)
        set(depth 0)
        set(tools_depth -1)
        foreach(line IN LISTS lines)
            math(EXPR line_no "${line_no} + 1")
            if(line MATCHES "^[ \t]*#[ \t]*if")
                math(EXPR depth "${depth} + 1")
                if(tools_depth EQUAL -1 AND line MATCHES "^[ \t]*#[ \t]*if[ \t]+MEMORY_TOOLS")
                    set(tools_depth ${depth})
                endif()
            elseif(line MATCHES "^[ \t]*#[ \t]*(else|elif)" AND depth EQUAL tools_depth)
                set(tools_depth -1)
            elseif(line MATCHES "^[ \t]*#[ \t]*endif")
                if(depth EQUAL tools_depth)
                    set(tools_depth -1)
                endif()
                math(EXPR depth "${depth} - 1")
            elseif(tools_depth EQUAL -1 AND
                   line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"((${tool_headers})[^\"]*)\"")
                string(APPEND found "${source}:${line_no}: includes \"${CMAKE_MATCH_1}\", a desktop "
                    "tool, outside #if MEMORY_TOOLS: the web and phone builds leave it out\n")
            endif()
        endforeach()
    endforeach()
    set(problems "${found}" PARENT_SCOPE)
endfunction()

foreach(folder engine/core engine/text engine/io engine/formats engine/platform engine/render
        engine/audio engine/ui localization reskin/runtime frontend game scenes apps/memory_game)
    check_without_tools(${folder})
endforeach()

# No two file pairs of the build tooling include each other: such a pair is one unit split in
# two, and neither can be read, tested or moved without the other.
file(GLOB_RECURSE all_sources RELATIVE "${ROOT}"
    "${ROOT}/reskin/build/*.[ch]pp" "${ROOT}/reskin/store/*.[ch]pp" "${ROOT}/reskin/intake/*.[ch]pp")
set(pairs "")
foreach(source IN LISTS all_sources)
    string(REGEX REPLACE "[.][ch]pp$" "" from "${source}")
    list(APPEND pairs "${from}")
    file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        if(line MATCHES "\"([^\"]+)[.]hpp\"" AND NOT CMAKE_MATCH_1 STREQUAL from)
            list(APPEND "uses_${from}" "${CMAKE_MATCH_1}")
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES pairs)
foreach(from IN LISTS pairs)
    foreach(to IN LISTS "uses_${from}")
        if(from STRLESS to AND from IN_LIST "uses_${to}")
            string(APPEND problems "${from} and ${to} include each other\n")
        endif()
    endforeach()
endforeach()

if(problems)
    message(FATAL_ERROR "Includes against the layers:\n${problems}")
endif()
message(STATUS "Every include points down the layers")
