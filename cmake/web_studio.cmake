# The studios' web site, beside the game's in build-web/site/: studio.html (Memory reskin studio)
# and icon-studio.html (Memory icon studio), both made from web/studio.html.in, share one program
# (memory-studio.js + memory-studio.wasm) and its data package, which holds the icon preview's
# mask beside the game's assets. The game's page loads none of it.
function(memory_web_studio_site target)
    set(_site "${CMAKE_BINARY_DIR}/site")
    set(_stage "${CMAKE_BINARY_DIR}/web-studio-data")
    set(_web "${CMAKE_SOURCE_DIR}/web")
    set(_funcs "${CMAKE_BINARY_DIR}/web-library-functions.json")
    file(GLOB_RECURSE _assets CONFIGURE_DEPENDS "${MEMORY_SOURCE_ASSETS}/*")
    add_custom_command(
        OUTPUT "${_stage}.stamp"
        COMMAND ${CMAKE_COMMAND} -DSOURCE=${MEMORY_SOURCE_ASSETS} -DDESTINATION=${_stage}
                -DSTUDIO=ON -P "${CMAKE_SOURCE_DIR}/cmake/web_stage.cmake"
        COMMAND ${CMAKE_COMMAND} -E touch "${_stage}.stamp"
        DEPENDS ${_assets} "${CMAKE_SOURCE_DIR}/cmake/web_stage.cmake"
        COMMENT "Staging the studios' data package"
        VERBATIM)
    set(_pages "")
    foreach(_page IN ITEMS "studio|Memory reskin studio|reskin_scene|icon-studio|Memory icon studio"
                           "icon-studio|Memory icon studio|GameIconGenerator|studio|Memory reskin studio")
        string(REPLACE "|" ";" _fields "${_page}")
        list(GET _fields 0 _name)
        list(GET _fields 1 _title)
        list(GET _fields 2 _scene)
        list(GET _fields 3 _other)
        list(GET _fields 4 _other_title)
        add_custom_command(
            OUTPUT "${_site}/${_name}.html"
            COMMAND ${CMAKE_COMMAND} -DINPUT=${_web}/studio.html.in -DOUTPUT=${_site}/${_name}.html
                    "-DTITLE=${_title}" -DSCENE=${_scene} -DOTHER=${_other}.html
                    "-DOTHER_TITLE=${_other_title}"
                    -P "${CMAKE_SOURCE_DIR}/cmake/web_studio_page.cmake"
            DEPENDS "${_web}/studio.html.in" "${CMAKE_SOURCE_DIR}/cmake/web_studio_page.cmake"
            VERBATIM)
        list(APPEND _pages "${_site}/${_name}.html")
    endforeach()
    add_custom_target(${target}-site-files DEPENDS "${_stage}.stamp" ${_pages})
    add_dependencies(${target} ${target}-site-files)
    set_target_properties(${target} PROPERTIES
        SUFFIX ".js"
        RUNTIME_OUTPUT_DIRECTORY "${_site}"
        LINK_DEPENDS "${_stage}.stamp;${_web}/pre.js;${_web}/studio.js")
    target_link_options(${target} PRIVATE
        "SHELL:--preload-file ${_stage}@/share/memory-game"
        "SHELL:--pre-js ${_web}/pre.js"
        "SHELL:--pre-js ${_web}/studio.js"
        -lidbfs.js
        -sFETCH=1
        -sFORCE_FILESYSTEM=1
        -sALLOW_MEMORY_GROWTH=1
        -sENVIRONMENT=web
        "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free','_memory_game_dump','_memory_game_open_audio','_memory_game_close_store','_memory_studio_answer','_memory_studio_head_bytes','_memory_studio_needs_whole','_memory_studio_drop','_memory_studio_paste']"
        "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${_funcs}")
endfunction()
