# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

# cmake -DBUILD=folder -DINSTALLER=file -DCPACK=cpack -DTEMPLATE=file -P package.cmake
# Makes the installer with CPack in the build folder, unless the one there is
# newer than what it is made of: the programs, the DLLs laid out beside them,
# the licences, the install rules, CPack's settings and the installer's
# script template.
cmake_minimum_required(VERSION 3.25)
file(GLOB sources ${BUILD}/*.exe ${BUILD}/*.dll ${BUILD}/packaging/windows/*.txt)
set(rules ${BUILD}/cmake_install.cmake ${BUILD}/packaging/windows/cmake_install.cmake
  ${BUILD}/CPackConfig.cmake ${TEMPLATE})
list(FILTER sources EXCLUDE REGEX "(_test|win32_child|-setup)\\.exe$")
set(stale FALSE)
foreach(source IN LISTS sources rules)
  if(NOT EXISTS ${INSTALLER} OR ${source} IS_NEWER_THAN ${INSTALLER})
    set(stale TRUE)
  endif()
endforeach()
if(stale)
  execute_process(COMMAND ${CPACK} -G NSIS WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack -G NSIS failed: ${result}")
  endif()
endif()
