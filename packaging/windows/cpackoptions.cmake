# Read by CPack once for each generator: the installer's name says that it
# sets the programs up; the .zip keeps the plain name of the folder it holds.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()
