# Run by cpack once the files are staged: removes the debug information from
# the static libraries (the programs and shared libraries keep theirs for the
# -dbgsym package, which the DEB generator makes).
file(GLOB_RECURSE archives "${CPACK_TEMPORARY_DIRECTORY}/*.a")
foreach(archive IN LISTS archives)
    execute_process(COMMAND strip --strip-debug "${archive}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cannot strip ${archive}")
    endif()
endforeach()
