# Copies data/ beside the executable. The program marks its chip description folder read-only at
# start-up, so that folder is made writable again before the copy refreshes it.
if(EXISTS "${DEST}/USE_INC2")
    file(CHMOD_RECURSE "${DEST}/USE_INC2"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE)
endif()
file(COPY "${SRC}/" DESTINATION "${DEST}")
# ERRINFO.MSG is the user's own replacement of the messages: the program folder ships none. A
# copy of the sample that an older build placed there is removed; any other file is the user's.
if(EXISTS "${DEST}/ERRINFO.MSG" AND EXISTS "${SAMPLE_ERRINFO}")
    file(SHA256 "${DEST}/ERRINFO.MSG" placed)
    file(SHA256 "${SAMPLE_ERRINFO}" sample)
    if(placed STREQUAL sample)
        file(REMOVE "${DEST}/ERRINFO.MSG")
    endif()
endif()
