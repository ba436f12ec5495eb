# Registers the MIME type file in a scratch MIME database and checks that
# *.adr files map to it, with the icon. Run with -P; needs UPDATE_MIME_DATABASE,
# SOURCE (the package's MIME file) and WORK (a scratch folder).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/mime/packages)
configure_file(${SOURCE} ${WORK}/mime/packages/quillon.xml COPYONLY)
# The scratch folder is the search path, so a clean run prints nothing.
set(ENV{XDG_DATA_HOME} ${WORK})
set(ENV{XDG_DATA_DIRS} ${WORK})
execute_process(COMMAND ${UPDATE_MIME_DATABASE} ${WORK}/mime
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "update-mime-database (${rc}): ${out}")
endif()
file(READ ${WORK}/mime/globs2 globs)
if(NOT globs MATCHES "text/x-quillon-address-list:\\*\\.adr")
  message(FATAL_ERROR "*.adr is not registered:\n${globs}")
endif()
file(READ ${WORK}/mime/icons icons)
if(NOT icons MATCHES "text/x-quillon-address-list:quillon")
  message(FATAL_ERROR "the MIME type has no icon:\n${icons}")
endif()
file(READ ${WORK}/mime/subclasses subclasses)
if(NOT subclasses MATCHES "text/x-quillon-address-list text/plain")
  message(FATAL_ERROR "the MIME type is not a kind of text/plain:\n${subclasses}")
endif()
