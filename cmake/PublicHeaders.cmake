# rowdesk_public_headers(target folder [header...]): makes the headers of
# `folder` (a path from the project's root; every *.h there when none are
# named) the public headers of `target`, reached as "folder/header.h".
#
# Each library gets an include root of its own in the build folder that holds
# links to its public headers alone, so that a header can be included only by
# what links its library (the link graph is the include graph), and the
# headers a library keeps to itself (a provider's internals) are included by
# its own sources only, by their bare names.
function(rowdesk_public_headers target folder)
    set(root "${PROJECT_BINARY_DIR}/include/${target}")
    set(headers ${ARGN})
    if(NOT headers)
        file(GLOB headers CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}/${folder}"
             "${PROJECT_SOURCE_DIR}/${folder}/*.h")
    endif()
    file(REMOVE_RECURSE "${root}")
    file(MAKE_DIRECTORY "${root}/${folder}")
    foreach(header IN LISTS headers)
        file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}/${header}" "${root}/${folder}/${header}"
             SYMBOLIC)
    endforeach()
    target_include_directories(${target} PUBLIC "${root}")
endfunction()
