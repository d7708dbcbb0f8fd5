# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

# cmake -DPREFIX=folder -DWINE=wine -DWINESERVER=wineserver -DACTION=setup|cleanup -P wineprefix.cmake
# Makes a fresh Wine prefix for the Windows tests, or ends its server and
# removes it. WINEPREFIX and the other Wine settings come from the test.
if(ACTION STREQUAL "setup")
  file(REMOVE_RECURSE ${PREFIX})
  file(MAKE_DIRECTORY ${PREFIX})
  execute_process(COMMAND ${WINE} wineboot --init RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "wineboot --init failed: ${result}")
  endif()
  # Windows without a display: the null driver keeps them in memory, where
  # the tests can still find, read and close them.
  execute_process(COMMAND ${WINE} reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "setting Wine's null display driver failed: ${result}")
  endif()
  # the prefix is complete once the server has written its registry and ended
  execute_process(COMMAND ${WINESERVER} --wait)
elseif(ACTION STREQUAL "cleanup")
  execute_process(COMMAND ${WINESERVER} --kill)
  execute_process(COMMAND ${WINESERVER} --wait)
  file(REMOVE_RECURSE ${PREFIX})
else()
  message(FATAL_ERROR "ACTION must be setup or cleanup")
endif()
