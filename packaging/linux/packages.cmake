# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

# What the Debian and the RPM package share: `cpack` in a build folder makes
# both, `cpack -G DEB` or `cpack -G RPM` one of them.
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Process monitor and web page stopwatch launcher (Polish)")
set(CPACK_PACKAGE_DESCRIPTION
  "Two small desktop programs with a Polish user interface: top, a process and
thread monitor with a processor-use history graph, and pagetimer, which opens
an online page-load stopwatch for a web page in the default browser. Both are
started from the desktop's menu, or as velmora-top and velmora-pagetimer.")
set(VELMORA_PACKAGE_MAINTAINER "Velmora <velmora@example.org>" CACHE STRING
    "Maintainer named in the packages")
set(CPACK_PACKAGE_CONTACT "${VELMORA_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR DEB RPM)
set(CPACK_STRIP_FILES ON)
# The install rules read the real prefix (/usr) to write the menu entries'
# commands: install into a DESTDIR, not a staging prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
# Those commands are full paths: the packages cannot be moved elsewhere.
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/")
# Every file in the packages stamped with the commit's time (SOURCE_DATE_EPOCH,
# cmake/sourcedate.cmake, set by packagecomponents.cmake): two builds of one
# commit make the same packages.
set(CPACK_VELMORA_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/stampstaged.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debmodes.cmake)
# Each package adds what its distribution keeps in the documentation folder,
# from an install component of its own: still one package each, holding the
# common files and its own documents (packagecomponents.cmake picks them).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_RPM_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/packagecomponents.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/deb.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/rpm.cmake)
include(CPack)
