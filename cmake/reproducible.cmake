# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

# Two builds of one commit make the same bytes, wherever the checkout and the
# build folder lie: the compiler names the sources relative to the checkout's
# root (in debug information, which also feeds the programs' build ids, and in
# __FILE__), and the build folder by a fixed name. The build folder's map comes
# last: GCC tries the last one given first, and the build folder often lies
# inside the checkout.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.
    -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
endif()
# moc's files include the header they were made from; by default through a
# path from the build folder back into the checkout, which differs with where
# the two lie. With a prefix, moc names the header as the target's include
# folders find it.
set(CMAKE_AUTOMOC_PATH_PREFIX ON)

# Folders an install makes are opened to all for reading, whatever the umask
# of whoever runs it; the packages take their modes from those folders.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
