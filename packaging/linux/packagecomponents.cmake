# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

# Read by CPack once for each generator: the files every install has, and the
# documents of that generator's package.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL Unspecified debian_documents)
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_COMPONENTS_ALL Unspecified rpm_documents)
endif()

# Every package of one commit stamped with the same time, whenever it is made.
include(${CPACK_VELMORA_SOURCE_DIR}/cmake/sourcedate.cmake)
velmora_source_date_epoch(epoch ${CPACK_VELMORA_SOURCE_DIR})
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
