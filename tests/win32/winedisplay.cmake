# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

# The tests that open windows under Wine share one fresh prefix on a virtual
# display of its own (winedisplay.sh): made before the first of them, removed
# after the last. They run one at a time (the `windows` test preset): on one
# display a window of one test could take the keyboard from another's or
# cover what another reads back from the screen. The test programs land in
# the build folder's root, beside Qt's DLLs and plugins as the build lays
# them out for the programs (packaging/windows).
set(VELMORA_WINE_DISPLAY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/winedisplay.sh)
set(VELMORA_WINE_DISPLAY_STATE ${CMAKE_BINARY_DIR}/tests/winedisplay)

add_test(NAME wine_display_setup
  COMMAND sh ${VELMORA_WINE_DISPLAY_SCRIPT} setup ${VELMORA_WINE_DISPLAY_STATE})
add_test(NAME wine_display_cleanup
  COMMAND sh ${VELMORA_WINE_DISPLAY_SCRIPT} cleanup ${VELMORA_WINE_DISPLAY_STATE})
set_tests_properties(wine_display_setup PROPERTIES FIXTURES_SETUP wine_display TIMEOUT 300)
set_tests_properties(wine_display_cleanup PROPERTIES FIXTURES_CLEANUP wine_display)

# Every program made from here on runs through the script when ctest starts it.
set(CMAKE_CROSSCOMPILING_EMULATOR sh ${VELMORA_WINE_DISPLAY_SCRIPT} run ${VELMORA_WINE_DISPLAY_STATE})

# Every test of the calling folder needs the display; called last there.
function(velmora_tests_on_wine_display)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY FIXTURES_REQUIRED wine_display)
  endif()
endfunction()

# Qt Test's DLL beside the test programs too: the program folder holds only
# what the programs need.
get_target_property(configurations Qt6::Test IMPORTED_CONFIGURATIONS)
list(GET configurations 0 configuration)
get_target_property(qt_test_dll Qt6::Test IMPORTED_LOCATION_${configuration})
cmake_path(GET qt_test_dll FILENAME qt_test_name)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${qt_test_name}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qt_test_dll} ${CMAKE_BINARY_DIR}/${qt_test_name}
  DEPENDS ${qt_test_dll} VERBATIM)
add_custom_target(qt_test_runtime ALL DEPENDS ${CMAKE_BINARY_DIR}/${qt_test_name})
