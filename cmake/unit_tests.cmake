# unit_tests.cmake: kw_add_unit_tests, how every GoogleTest program of the
# project becomes tests of ctest. Included from the top CMakeLists.txt.
#
#   kw_add_unit_tests(search_tests)
#   kw_add_unit_tests(hostile_tests PROPERTIES TIMEOUT 300)
#
# On the build machine each test case is a test of its own, found by
# asking the program for its list (CMake's gtest_discover_tests). In a
# cross build the program runs through the emulator (Wine), whose start
# takes a fraction of a second, so the whole program is one test, labelled
# "windows"; one process per test case would cost minutes. PROPERTIES are
# set on every test made either way.
include(GoogleTest)

function(kw_add_unit_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kw_add_unit_tests: unexpected arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES LABELS windows TIMEOUT 300 ${arg_PROPERTIES})
  else()
    # Listing the cases can be slow on a machine busy with other builds.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
