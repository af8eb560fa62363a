# Writes a file as it is installed, from its source in the checkout:
#   KIND=script  the version in place of the line "VERSION = None";
#   KIND=man     the version beside the name in the man page's title line, then compressed;
#   KIND=gzip    compressed alone.
# cmake -DKIND=... -DSOURCE=file -DTARGET=file -DVERSION=x.y.z -DGZIP=path -P installed-file.cmake
# Compressed with gzip -9n, without the name or the time, so the same sources give the same bytes.

file(READ ${SOURCE} text)
if(KIND STREQUAL "script")
  string(REPLACE "\nVERSION = None\n" "\nVERSION = \"${VERSION}\"\n" stamped "${text}")
elseif(KIND STREQUAL "man")
  string(REGEX REPLACE "^(\\.TH [^ ]+ [^ ]+ [^ ]+) bubblesort " "\\1 \"bubblesort ${VERSION}\" "
                       stamped "${text}")
else()
  set(stamped "${text}")
endif()
if(NOT KIND STREQUAL "gzip" AND stamped STREQUAL text)
  message(FATAL_ERROR "${SOURCE}: no place for the version (KIND=${KIND})")
endif()

if(KIND STREQUAL "script")
  file(WRITE ${TARGET} "${stamped}")
  file(CHMOD ${TARGET} FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  return()
endif()
file(WRITE ${TARGET}.plain "${stamped}")
execute_process(COMMAND ${GZIP} -9n -c ${TARGET}.plain OUTPUT_FILE ${TARGET}
                RESULT_VARIABLE status)
file(REMOVE ${TARGET}.plain)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GZIP} failed on ${SOURCE}: ${status}")
endif()
