# Included by tests/CMakeLists.txt after its package tests (kov_package_tests
# and the logic they build are set there).

# The armhf packages as a logic author uses them: a logic and the reference
# host cross-built from libkovbase-dev with its toolchain file and the root it
# is unpacked in, run under qemu-arm; the build machine's packages installed
# beside the armhf ones (Multi-Arch: same).
if(kov_package_tests AND CMAKE_CROSSCOMPILING)
  add_test(NAME package_cross
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/package/test-cross" "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}"
            g++ "${CMAKE_BUILD_TYPE}" "${KOV_PACKAGE_TEST_LOGIC_DIR}" ${KOV_PACKAGE_TEST_LOGIC_NAME}
            "${KOV_PACKAGE_TEST_LOGIC_STEPS}")
  # It builds binaries of the build machine too: not while target_artefacts
  # looks for them.
  set_tests_properties(package_cross PROPERTIES TIMEOUT 1200 RESOURCE_LOCK kov_build_tree_binaries)
endif()

# scripts/check-abi fails for a layout change of a public class and for a
# removed or added symbol, with the report (the comparison of the built
# plug-in with its baseline runs in the ci and armv7 stages of scripts/run-tests).
find_program(KOV_ABIDIFF abidiff)
if(KOV_ABIDIFF AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME abi_guard
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/package/test-abi-guard" "${PROJECT_SOURCE_DIR}"
            "${PROJECT_SOURCE_DIR}/abi/libZorvik.amd64.abi")
endif()

# The reference host built against Boost 1.74's headers runs the 1.81-built
# plug-ins with the same results as the one built against 1.81.
if(kov_package_tests AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME package_boost174_host
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/package/test-boost-host" "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}"
            "${CMAKE_CXX_COMPILER}" "${CMAKE_BUILD_TYPE}" "$<TARGET_FILE:Zorvik>" "$<TARGET_FILE:Threshold>")
  set_tests_properties(package_boost174_host PROPERTIES TIMEOUT 1200 SKIP_RETURN_CODE 77)
endif()
