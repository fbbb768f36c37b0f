# Copies data/ beside the executable. The program marks its chip description folder read-only at
# start-up, so that folder is made writable again before the copy refreshes it.
if(EXISTS "${DEST}/USE_INC2")
    file(CHMOD_RECURSE "${DEST}/USE_INC2"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE)
endif()
file(COPY "${SRC}/" DESTINATION "${DEST}")
