# cmake -DBUILD=folder -DINSTALLER=file -DCPACK=cpack -P package.cmake
# Makes the installer with CPack in the build folder, unless the one there is
# newer than the programs and the install rules it was made from.
set(sources ${BUILD}/top.exe ${BUILD}/pagetimer.exe ${BUILD}/cmake_install.cmake)
set(stale FALSE)
foreach(source IN LISTS sources)
  if(NOT EXISTS ${INSTALLER} OR ${source} IS_NEWER_THAN ${INSTALLER})
    set(stale TRUE)
  endif()
endforeach()
if(stale)
  execute_process(COMMAND ${CPACK} -G NSIS WORKING_DIRECTORY ${BUILD}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack -G NSIS failed: ${result}")
  endif()
endif()
