# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

# What each system shows of a program besides its window: the window icon,
# and on Windows the .exe's own icon, version information and manifest.
#
# velmora_window_icon(TARGET NAME)
#   Bundles icons/NAME.svg as the Qt resource :/icons/NAME.<VELMORA_ICON_FORMAT>
#   and gives TARGET (and what links it) VELMORA_ICON_FORMAT for the path.
#   Linux draws the SVG through Qt's SVG icon engine. Qt for Windows is built
#   here without one, so there the drawing is rendered at build time into a
#   .ico holding each size the system asks for.
# velmora_program_resources(TARGET NAME DESCRIPTION)
#   On Windows: the .exe's icon (the same .ico), its version information and
#   an application manifest. Nothing elsewhere.

if(WIN32)
  set(VELMORA_ICON_FORMAT ico)
  find_program(VELMORA_RSVG_CONVERT rsvg-convert REQUIRED)
  # ImageMagick 7 is `magick`; Windows has a `convert` of its own, for disks
  find_program(VELMORA_IMAGEMAGICK_CONVERT NAMES magick convert REQUIRED)
else()
  set(VELMORA_ICON_FORMAT svg)
endif()

# The .ico of icons/NAME.svg in the calling folder's build folder; made once
# per folder. The sizes are those of the small and large icons at 100 to 250 %
# and the 256-pixel one Explorer's large views use.
function(_velmora_rendered_icon name out)
  set(ico ${CMAKE_CURRENT_BINARY_DIR}/icons/${name}.ico)
  set(${out} ${ico} PARENT_SCOPE)
  get_property(made DIRECTORY PROPERTY VELMORA_RENDERED_ICONS)
  if(name IN_LIST made)
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY VELMORA_RENDERED_ICONS ${name})
  set(svg ${PROJECT_SOURCE_DIR}/icons/${name}.svg)
  set(commands)
  set(pngs)
  foreach(size 16 20 24 32 40 48 64 256)
    set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${name}-${size}.png)
    list(APPEND commands COMMAND ${VELMORA_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg})
    list(APPEND pngs ${png})
  endforeach()
  add_custom_command(OUTPUT ${ico}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons
    ${commands}
    COMMAND ${VELMORA_IMAGEMAGICK_CONVERT} ${pngs} ${ico}
    DEPENDS ${svg}
    COMMENT "Rendering ${name}.ico from ${name}.svg"
    VERBATIM)
endfunction()

function(velmora_window_icon target name)
  if(WIN32)
    _velmora_rendered_icon(${name} icon)
  else()
    set(icon ${PROJECT_SOURCE_DIR}/icons/${name}.svg)
  endif()
  cmake_path(GET icon PARENT_PATH base)
  # rcc's first format: the later ones record each file's time, which would
  # make every checkout's build differ; nothing reads an icon's time.
  qt_add_resources(${target} "${name}_window_icon" PREFIX "/icons" BASE ${base} FILES ${icon}
    OPTIONS --format-version 1)
  target_compile_definitions(${target} PUBLIC VELMORA_ICON_FORMAT="${VELMORA_ICON_FORMAT}")
endfunction()

function(velmora_program_resources target name description)
  if(NOT WIN32)
    return()
  endif()
  _velmora_rendered_icon(${name} VELMORA_RC_ICON)
  set(VELMORA_RC_NAME ${name})
  set(VELMORA_RC_DESCRIPTION "${description}")
  set(VELMORA_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${name}.manifest)
  set(dir ${PROJECT_SOURCE_DIR}/packaging/windows)
  configure_file(${dir}/program.manifest.in ${VELMORA_RC_MANIFEST} @ONLY)
  configure_file(${dir}/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  # windres reads neither file itself as a dependency
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc APPEND PROPERTY
    OBJECT_DEPENDS ${VELMORA_RC_ICON} ${VELMORA_RC_MANIFEST})
endfunction()
