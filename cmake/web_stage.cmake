# Copies the data path into the web's data package tree and writes each folder's index (one file
# name a line, in name order): a data package cannot be listed, as an app bundle cannot.
# With -DLATER=dir2, the files that only the levels need move there: a second package, fetched
# after the menu's first frame, with a mark (web-later.ready) that says it has all arrived. With
# -DARABIC=dir3, the Arabic texts' font (Fonts/*-ar.ttf) moves to a third, which the page fetches
# before the start when the game will speak Arabic, and never otherwise.
# The indexes stay in the first: they name every file of their folder.
# With -DZOPFLIPNG=path, the pictures that stay in the first package (the menu's, which the first
# frame waits for) are packed again by zopflipng: the same pixels in fewer bytes.
# Run as `cmake -DSOURCE=assets -DDESTINATION=dir [-DLATER=dir2] [-DARABIC=dir3] [-DZOPFLIPNG=path]
# [-DSTUDIO=ON] -P web_stage.cmake`.
file(REMOVE_RECURSE "${DESTINATION}")
# The generated defaults are compiled in; the icon folder serves the desktop's window and tools.
file(COPY "${SOURCE}/" DESTINATION "${DESTINATION}"
    PATTERN "generated_reskinData.hpp" EXCLUDE
    PATTERN "GameIcon" EXCLUDE)
# The studios' page draws the icon preview through its mask.
if(STUDIO)
    file(COPY "${SOURCE}/GameIcon/icon_mask.png" DESTINATION "${DESTINATION}/GameIcon")
    # The studios' page has one package: everything a scene needs is there from the start.
    file(WRITE "${DESTINATION}/web-later.ready" "")
endif()
file(GLOB_RECURSE _dirs LIST_DIRECTORIES true "${DESTINATION}/*")
list(APPEND _dirs "${DESTINATION}")
foreach(_dir IN LISTS _dirs)
    if(IS_DIRECTORY "${_dir}")
        file(GLOB _entries LIST_DIRECTORIES true RELATIVE "${_dir}" "${_dir}/*")
        list(SORT _entries)
        set(_index "")
        foreach(_entry IN LISTS _entries)
            if(NOT IS_DIRECTORY "${_dir}/${_entry}" AND NOT _entry STREQUAL "index.txt")
                string(APPEND _index "${_entry}\n")
            endif()
        endforeach()
        file(WRITE "${_dir}/index.txt" "${_index}")
    endif()
endforeach()

if(DEFINED LATER)
    file(REMOVE_RECURSE "${LATER}")
    file(MAKE_DIRECTORY "${LATER}")
    # What the menu never shows: the levels' cards, their sounds, the win, score and prompt
    # pictures, and the licence texts, which nothing reads. The menu's click sound, pictures and
    # fonts stay in the first package.
    file(GLOB_RECURSE _later RELATIVE "${DESTINATION}"
        "${DESTINATION}/Resources/cards_front/*" "${DESTINATION}/Resources/card/*"
        "${DESTINATION}/Resources/sounds/*" "${DESTINATION}/Resources/Fonts/*.txt")
    list(APPEND _later you_won.png rate_us.png score.png foot_print.png LICENSES.md)
    foreach(_file IN LISTS _later)
        get_filename_component(_name "${_file}" NAME)
        if(_name STREQUAL "index.txt" OR _file STREQUAL "Resources/sounds/click.wav"
           OR NOT EXISTS "${DESTINATION}/${_file}")
            continue()
        endif()
        get_filename_component(_dir "${LATER}/${_file}" DIRECTORY)
        file(MAKE_DIRECTORY "${_dir}")
        file(RENAME "${DESTINATION}/${_file}" "${LATER}/${_file}")
    endforeach()
    file(WRITE "${LATER}/web-later.ready" "")
endif()

if(DEFINED ARABIC)
    file(REMOVE_RECURSE "${ARABIC}")
    file(MAKE_DIRECTORY "${ARABIC}/Resources/Fonts")
    file(GLOB _arabic RELATIVE "${DESTINATION}" "${DESTINATION}/Resources/Fonts/*-ar.ttf")
    foreach(_file IN LISTS _arabic)
        file(RENAME "${DESTINATION}/${_file}" "${ARABIC}/${_file}")
    endforeach()
endif()

if(DEFINED ZOPFLIPNG)
    file(GLOB_RECURSE _pictures "${DESTINATION}/*.png")
    foreach(_picture IN LISTS _pictures)
        # One iteration: nearly all of its gain at a fraction of the default's time.
        execute_process(COMMAND "${ZOPFLIPNG}" -y --iterations=1 "${_picture}" "${_picture}.packed"
            RESULT_VARIABLE _status OUTPUT_QUIET ERROR_VARIABLE _error)
        if(NOT _status EQUAL 0)
            message(FATAL_ERROR "zopflipng could not pack ${_picture}: ${_error}")
        endif()
        # zopflipng writes no file when it cannot do better.
        if(EXISTS "${_picture}.packed")
            file(RENAME "${_picture}.packed" "${_picture}")
        endif()
    endforeach()
endif()
