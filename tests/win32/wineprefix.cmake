# cmake -DPREFIX=folder -DACTION=setup|cleanup -P wineprefix.cmake
# Makes a fresh Wine prefix for the Windows tests, or ends its server and
# removes it. WINEPREFIX and the other Wine settings come from the test.
if(ACTION STREQUAL "setup")
  file(REMOVE_RECURSE ${PREFIX})
  file(MAKE_DIRECTORY ${PREFIX})
  execute_process(COMMAND wineboot --init RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "wineboot --init failed: ${result}")
  endif()
  # the prefix is complete once the server has written its registry and ended
  execute_process(COMMAND wineserver --wait)
elseif(ACTION STREQUAL "cleanup")
  execute_process(COMMAND wineserver --kill)
  execute_process(COMMAND wineserver --wait)
  file(REMOVE_RECURSE ${PREFIX})
else()
  message(FATAL_ERROR "ACTION must be setup or cleanup")
endif()
