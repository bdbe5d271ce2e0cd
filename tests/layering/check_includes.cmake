# Fails, naming the file and line, on an #include that points against the direction of the
# layers: engine <- localization, reskin/runtime <- frontend <- game <- reskin/authoring,
# scenes <- apps; reskin/tooling sits on the engine's platform layer and the slots' annotation
# table alone. Include paths cannot stop
# such an include, since every target sees the repository root.
# Usage: cmake -DROOT=<repository> -P check_includes.cmake

set(core "engine/core")
set(platform ${core} "engine/platform")
set(render ${platform} "engine/render")
set(engine ${render} "engine/audio" "engine/ui")
set(runtime ${engine} "localization" "reskin/runtime")
set(front ${runtime} "frontend")
set(board ${front} "game")
# The tooling reads the slots' annotation table, plain data kept with the slots, and nothing
# else of reskin/runtime.
set(slot_table "reskin/runtime/reskin_slot_table[.]hpp")
set(tooling ${platform} ${slot_table} "reskin/tooling")
set(authoring ${board} "reskin/tooling" "reskin/authoring")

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

# The generated defaults header is made into the build's own include folder.
set(generated "reskin/generated_reskinData.hpp")
check_layer("engine/core" ${core})
check_layer("engine/platform" ${platform})
check_layer("engine/render" ${render})
check_layer("engine/audio" ${render} "engine/audio")
check_layer("engine/ui" ${render} "engine/ui")
check_layer("engine/testing" ${engine} "engine/testing")
check_layer("localization" ${engine} "localization")
check_layer("reskin/runtime" ${engine} "reskin/runtime" ${generated})
check_layer("frontend" ${front} ${generated})
check_layer("game" ${board})
check_layer("reskin/tooling" ${tooling})
check_layer("reskin/authoring" ${authoring})
check_layer("scenes" ${authoring} "scenes")
check_layer("apps" ${authoring} "scenes" "apps")

if(problems)
    message(FATAL_ERROR "Includes against the layers:\n${problems}")
endif()
message(STATUS "Every include points down the layers")
