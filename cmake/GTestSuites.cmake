# One ctest per gtest suite instead of one per case: each test program starts once for a suite,
# and on a two-core machine the starts of ~1,700 cases took half of the test run.
#   ql_gtest_suites(<target> [ENVIRONMENT <var=value>...])
# After each build of <target> its suites are listed into a file that ctest reads.
function(ql_gtest_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "ENVIRONMENT")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "PROGRAM=$<TARGET_FILE:${target}>" -D "OUTPUT=${list_file}"
            -D "ENVIRONMENT=${ARG_ENVIRONMENT}" -P "${PROJECT_SOURCE_DIR}/cmake/ListGTestSuites.cmake"
    BYPRODUCTS "${list_file}"
    VERBATIM)
  # ctest reads the list once it exists; before the program's first build it stands as one failing test.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE "${include_file}"
       "if(EXISTS [==[${list_file}]==])\n  include([==[${list_file}]==])\nelse()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
