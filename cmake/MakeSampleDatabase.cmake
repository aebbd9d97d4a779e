# Creates the sample database at DATABASE from SCHEMA and SAMPLE, only when no
# file is there: an existing database, whatever it holds, is never touched.
#   cmake -DDATABASE=... -DSCHEMA=... -DSAMPLE=... -DSQLITE3=... -P MakeSampleDatabase.cmake
if(EXISTS "${DATABASE}" OR IS_SYMLINK "${DATABASE}")
    return()
endif()
# The file system is handled through the system's own tools and cmake_path,
# since CMake's file() takes a backslash in a name for a folder separator.
cmake_path(GET DATABASE PARENT_PATH folder)
execute_process(COMMAND mkdir -p -- "${folder}")
# Built beside the target and moved into place, so that a failure never leaves
# a half-made database behind.
set(partial "${DATABASE}.partial")
execute_process(COMMAND rm -f -- "${partial}")
execute_process(
    COMMAND "${SQLITE3}" -bail "${partial}"
    INPUT_FILE "${SCHEMA}"
    RESULT_VARIABLE schema_result)
if(schema_result EQUAL 0)
    execute_process(
        COMMAND "${SQLITE3}" -bail "${partial}"
        INPUT_FILE "${SAMPLE}"
        RESULT_VARIABLE sample_result)
endif()
if(NOT schema_result EQUAL 0 OR NOT sample_result EQUAL 0)
    execute_process(COMMAND rm -f -- "${partial}")
    message(FATAL_ERROR "could not create the sample database ${DATABASE}")
endif()
execute_process(COMMAND mv -- "${partial}" "${DATABASE}" RESULT_VARIABLE move_result)
if(NOT move_result EQUAL 0)
    message(FATAL_ERROR "could not create the sample database ${DATABASE}")
endif()
message(STATUS "created the sample database ${DATABASE}")
