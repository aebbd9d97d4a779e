# Creates the sample database at DATABASE from SCHEMA and SAMPLE, only when no
# file is there: an existing database, whatever it holds, is never touched.
#   cmake -DDATABASE=... -DSCHEMA=... -DSAMPLE=... -DSQLITE3=... -P MakeSampleDatabase.cmake
if(EXISTS "${DATABASE}" OR IS_SYMLINK "${DATABASE}")
    return()
endif()
get_filename_component(folder "${DATABASE}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
# Built beside the target and moved into place, so that a failure never leaves
# a half-made database behind.
set(partial "${DATABASE}.partial")
file(REMOVE "${partial}")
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
    file(REMOVE "${partial}")
    message(FATAL_ERROR "could not create the sample database ${DATABASE}")
endif()
file(RENAME "${partial}" "${DATABASE}")
message(STATUS "created the sample database ${DATABASE}")
