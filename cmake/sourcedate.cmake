# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

# The moment every file of a release is stamped with (SOURCE_DATE_EPOCH): the
# time of the commit built, so that two builds of one commit make the same
# packages, whenever and wherever they run. Outside a checkout (the source
# release), the commit's time as `git archive` wrote it into this file.
#
#   include(sourcedate.cmake) + velmora_source_date_epoch(OUT CHECKOUT)
#   cmake -P cmake/sourcedate.cmake      prints it for this checkout
#
# A SOURCE_DATE_EPOCH already in the environment wins: a distribution's
# rebuild sets its own.

function(velmora_source_date_epoch out checkout)
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    return()
  endif()
  # `git archive` replaces the placeholder (.gitattributes: export-subst)
  set(archived "$Format:%ct$")
  if(archived MATCHES "^[0-9]+$")
    set(${out} ${archived} PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND git -C "${checkout}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "No time for the release's files: ${checkout} is neither a git checkout "
      "nor a source release, and SOURCE_DATE_EPOCH is not set")
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH checkout)
  velmora_source_date_epoch(epoch "${checkout}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${epoch}")
endif()
