# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

# Run by CPack once the files to pack are staged (CPACK_PRE_BUILD_SCRIPTS):
# every file and folder takes the release's time, so that no package carries
# when its files were checked out, built or installed. The .deb and .zip
# writers stamp their entries themselves; rpmbuild only clamps later times,
# and the installer keeps each file's time as it finds it.
find_program(VELMORA_TOUCH touch)
if(NOT VELMORA_TOUCH)
  message(WARNING "No touch program: the packages keep their files' own times")
  return()
endif()
execute_process(
  COMMAND find ${CPACK_TEMPORARY_DIRECTORY} -exec ${VELMORA_TOUCH} -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
  COMMAND_ERROR_IS_FATAL ANY)
