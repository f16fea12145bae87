# Where the tests write their files. ctest gives every test
# TMPDIR=<build>/test-tmp, so that nothing a test writes, nor anything a program
# it starts writes (compilers, gnuplot, cpack, dpkg, lintian, Doxygen), lands in
# the system's temporary directory, not even when a test crashes before it can
# clean up. Inside it each test run makes a directory of its own
# (tests/support/TestDirectory.hpp for the test programs,
# tests/support/in-test-directory and mktemp -d for the others), so that two
# runs of the same build at once share no file; a test that passes removes its
# directory, a failed one leaves it for a look.
set(KOV_TEST_TMPDIR "${PROJECT_BINARY_DIR}/test-tmp")

# Made now and, should it have been removed since, by ctest before it runs the
# first test (CTestCustom.cmake of the top build directory, which is ours only
# when this is the top-level project).
file(MAKE_DIRECTORY "${KOV_TEST_TMPDIR}")
if(PROJECT_IS_TOP_LEVEL)
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/CTestCustom.cmake"
       CONTENT "set(CTEST_CUSTOM_PRE_TEST \"\\\"${CMAKE_COMMAND}\\\" -E make_directory \\\"${KOV_TEST_TMPDIR}\\\"\")\n"
       @ONLY)
endif()

# Gives every test of the calling directory that TMPDIR. A directory that adds
# tests calls it at its end, by deferring it where it starts, so that no test
# added later in the file is missed:
#   cmake_language(DEFER CALL kov_tests_use_build_tree_tmpdir)
function(kov_tests_use_build_tree_tmpdir)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT "TMPDIR=${KOV_TEST_TMPDIR}")
  endif()
endfunction()
