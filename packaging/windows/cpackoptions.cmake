# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

# Read by CPack once for each generator: the installer's name says that it
# sets the programs up; the .zip keeps the plain name of the folder it holds.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()

# Every package of one commit stamped with the same time, whenever it is made.
include(${CPACK_VELMORA_SOURCE_DIR}/cmake/sourcedate.cmake)
velmora_source_date_epoch(epoch ${CPACK_VELMORA_SOURCE_DIR})
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
