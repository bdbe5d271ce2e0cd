# The web site of the game: build-web/site/ holds the page (web/index.html), the program
# (memory-game.js + memory-game.wasm) and its data package (memory-game.data, the assets mounted
# where the desktop installs them, /share/memory-game, with an index in each folder).
function(memory_web_site target)
    set(_site "${CMAKE_BINARY_DIR}/site")
    set(_stage "${CMAKE_BINARY_DIR}/web-data")
    set(_web "${CMAKE_SOURCE_DIR}/web")
    # SDL's sound needs these of the runtime's functions; read from a file, since a '$' on a
    # command line is the shell's.
    set(_funcs "${CMAKE_BINARY_DIR}/web-library-functions.json")
    file(WRITE "${_funcs}" "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
    file(GLOB_RECURSE _assets CONFIGURE_DEPENDS "${MEMORY_SOURCE_ASSETS}/*")
    set(_later "${CMAKE_BINARY_DIR}/web-data-later")
    set(_arabic "${CMAKE_BINARY_DIR}/web-data-ar")
    find_program(MEMORY_FILE_PACKAGER file_packager
        HINTS "${EMSCRIPTEN_ROOT_PATH}/tools" /usr/share/emscripten/tools REQUIRED)
    find_program(MEMORY_ZOPFLIPNG zopflipng)
    if(NOT MEMORY_ZOPFLIPNG)
        message(FATAL_ERROR "zopflipng is missing: scripts/web/install.sh installs it (zopfli, "
            "scripts/packages-web.txt)")
    endif()
    add_custom_command(
        OUTPUT "${_stage}.stamp"
        COMMAND ${CMAKE_COMMAND} -DSOURCE=${MEMORY_SOURCE_ASSETS} -DDESTINATION=${_stage}
                -DLATER=${_later} -DARABIC=${_arabic} -DZOPFLIPNG=${MEMORY_ZOPFLIPNG}
                -P "${CMAKE_SOURCE_DIR}/cmake/web_stage.cmake"
        COMMAND ${CMAKE_COMMAND} -E touch "${_stage}.stamp"
        DEPENDS ${_assets} "${CMAKE_SOURCE_DIR}/cmake/web_stage.cmake"
        COMMENT "Staging the data packages with their folder indexes"
        VERBATIM)
    # The levels' package: the page fetches it after the menu's first frame, so the first frame
    # waits only for what the menu shows (web/index.html loads its loader).
    add_custom_command(
        OUTPUT "${_site}/memory-game-later.data" "${_site}/memory-game-later.js"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${_site}"
        COMMAND ${MEMORY_FILE_PACKAGER} "${_site}/memory-game-later.data"
                --preload "${_later}@/share/memory-game" --js-output=${_site}/memory-game-later.js
        DEPENDS "${_stage}.stamp"
        COMMENT "Packing the levels' data package"
        VERBATIM)
    # The Arabic font's package: fetched before the start by a game in Arabic, never by the
    # others (web/index.html decides).
    add_custom_command(
        OUTPUT "${_site}/memory-game-ar.data" "${_site}/memory-game-ar.js"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${_site}"
        COMMAND ${MEMORY_FILE_PACKAGER} "${_site}/memory-game-ar.data"
                --preload "${_arabic}@/share/memory-game" --js-output=${_site}/memory-game-ar.js
        DEPENDS "${_stage}.stamp"
        COMMENT "Packing the Arabic font's data package"
        VERBATIM)
    add_custom_command(
        OUTPUT "${_site}/index.html" "${_site}/probe"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${_site}"
        COMMAND ${CMAKE_COMMAND} -E copy "${_web}/index.html" "${_site}/index.html"
        # What the connectivity probe asks for: the host that served the page answers.
        COMMAND ${CMAKE_COMMAND} -E touch "${_site}/probe"
        DEPENDS "${_web}/index.html"
        VERBATIM)
    add_custom_target(${target}-site-files DEPENDS "${_stage}.stamp" "${_site}/index.html"
        "${_site}/memory-game-later.data" "${_site}/memory-game-ar.data")
    add_dependencies(${target} ${target}-site-files)
    set_target_properties(${target} PROPERTIES
        SUFFIX ".js"
        RUNTIME_OUTPUT_DIRECTORY "${_site}"
        LINK_DEPENDS "${_stage}.stamp;${_web}/pre.js")
    target_link_options(${target} PRIVATE
        "SHELL:--preload-file ${_stage}@/share/memory-game"
        "SHELL:--pre-js ${_web}/pre.js"
        -lidbfs.js
        -sFETCH=1
        -sFORCE_FILESYSTEM=1
        -sALLOW_MEMORY_GROWTH=1
        -sENVIRONMENT=web
        # SDL's WebGL renderer uses no extension: enabling each one the browser offers only
        # lengthens the start-up's first task.
        -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
        # A second -Oz round of binaryen's wasm-opt after emcc's own: 1.6 kB less of Brotli
        # program before the first frame, for a second of linking.
        -sBINARYEN_EXTRA_PASSES=-Oz
        "-sEXPORTED_FUNCTIONS=['_main','_memory_game_dump','_memory_game_open_audio','_memory_game_close_store','_memory_game_back']"
        "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${_funcs}")
endfunction()
