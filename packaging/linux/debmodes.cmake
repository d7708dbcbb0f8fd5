# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

# Run by CPack after it made the Debian package (CPACK_POST_BUILD_SCRIPTS).
# CPack writes the package's three ar members with the modes its umask gives
# their files, so a .deb made under umask 002 differs from one made under
# 022 in those bytes alone. Each member takes the mode dpkg-deb gives them,
# 100644: the same package from any shell.
find_program(VELMORA_DD dd REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE ${package} size)
  # the archive's magic, then each member's 60-byte header and its data,
  # padded to an even length; a header's mode is 8 bytes from its 40th
  set(header 8)
  while(header LESS size)
    file(READ ${package} fields OFFSET ${header} LIMIT 60)
    string(SUBSTRING "${fields}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${header}")
    endif()
    math(EXPR mode_at "${header} + 40")
    execute_process(
      COMMAND printf "100644  "
      COMMAND ${VELMORA_DD} of=${package} bs=1 seek=${mode_at} conv=notrunc status=none
      COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
