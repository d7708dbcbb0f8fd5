# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

# The RPM package, for Fedora and openSUSE. Package names differ between the
# two, so every requirement is a capability both provide: rpmbuild's
# generators find the linked libraries' sonames (and /bin/sh for the
# launchers); what is loaded at run time is named the same way here.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
# Executables only: nothing for other packages to depend on.
set(CPACK_RPM_PACKAGE_AUTOPROV OFF)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VELMORA_RPM_ABI "(64bit)")
endif()
# The SVG icon engine is a plugin of Qt's SVG library, which no linker sees;
# pagetimer opens addresses through xdg-open.
set(CPACK_RPM_PACKAGE_REQUIRES "libQt6Svg.so.6()${VELMORA_RPM_ABI}, /usr/bin/xdg-open")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# The same files as the Debian package: without this, rpmbuild adds links
# from /usr/lib/.build-id/ to the programs, which only help find a separate
# debug package, and there is none.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none")
# rpmbuild records when and where it ran: the build time is the commit's
# (SOURCE_DATE_EPOCH), the host a fixed name, and no file is later than the
# commit, so the same commit gives the same package anywhere.
string(APPEND CPACK_RPM_SPEC_MORE_DEFINE "
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _buildhost reproducible")
# rpmbuild otherwise lists every folder a file lands in as the package's own;
# these belong to the system (the filesystem, icon theme and manual packages), and a
# package owning them would have them removed or disputed with it.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /usr/share/applications
  /usr/share/icons
  /usr/share/icons/hicolor
  /usr/share/icons/hicolor/scalable
  /usr/share/icons/hicolor/scalable/apps
  /usr/share/licenses
  /usr/share/man
  /usr/share/man/man1
  /usr/share/man/pl
  /usr/share/man/pl/man1
  /usr/share/metainfo)

set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
# rpmbuild fills the Packager tag from this macro.
string(APPEND CPACK_RPM_SPEC_MORE_DEFINE "\n%define packager ${VELMORA_PACKAGE_MAINTAINER}")
# The licence and the README, where Fedora and openSUSE keep them; only this
# package holds them (a component of its own, left out of plain installs).
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATADIR}/licenses/velmora COMPONENT rpm_documents EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT rpm_documents EXCLUDE_FROM_ALL)
set(CPACK_RPM_USER_FILELIST
  "%license /usr/${CMAKE_INSTALL_DATADIR}/licenses/velmora/LICENSE"
  "%doc /usr/${CMAKE_INSTALL_DOCDIR}/README.md")
