# Copies the data path into the web's data package tree and writes each folder's index (one file
# name a line, in name order): a data package cannot be listed, as an app bundle cannot.
# Run as `cmake -DSOURCE=assets -DDESTINATION=dir [-DSTUDIO=ON] -P web_stage.cmake`.
file(REMOVE_RECURSE "${DESTINATION}")
# The generated defaults are compiled in; the icon folder serves the desktop's window and tools.
file(COPY "${SOURCE}/" DESTINATION "${DESTINATION}"
    PATTERN "generated_reskinData.hpp" EXCLUDE
    PATTERN "GameIcon" EXCLUDE)
# The studios' page draws the icon preview through its mask.
if(STUDIO)
    file(COPY "${SOURCE}/GameIcon/icon_mask.png" DESTINATION "${DESTINATION}/GameIcon")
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
