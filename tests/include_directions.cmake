# SPDX-License-Identifier: MIT
# Checks the directions in which the folders of the tree include each other
# (doc/architecture.md). Run as a script:
#
#   cmake -DROOT=<top of the tree> -P include_directions.cmake
#
# It prints every include that breaks a rule, as "<file>: includes <header> (<rule>)", and fails
# when there is one. The rules:
#   - a folder of the core (src/) includes its own folder, the folders below it, the seam and the
#     public headers; never a folder above it, never a backend, and of the system only the C++
#     standard library (headers without ".h" and without a folder);
#   - the seam (platform/seam) includes only itself;
#   - a backend (platform/<name>) includes its own folder, the seam and the public headers, never
#     the core; the Windows backend may also include the simulated bus, whose plug events it
#     posts to its notification window in MirelUsb-sim.dll;
#   - tools/ and examples/ include only the public headers, as a host program does.
# Tests, benchmarks and fuzz targets are white-box programs and may include anything.

cmake_minimum_required(VERSION 3.24)
set(_backends posix win32 libusb sim)

if(NOT ROOT)
  message(FATAL_ERROR "ROOT (the top of the tree) is not given")
endif()

# The core's folders, lowest first, each with its level (_level_<folder>). A folder may include
# those of a lower level; folders of one level (joined by "|") do not include each other.
set(_core_folders "")
set(_level 0)
foreach(_entry IN ITEMS runtime containers device usbio "management|adapter" api)
  string(REPLACE "|" ";" _same_level "${_entry}")
  foreach(_folder IN LISTS _same_level)
    set(_level_${_folder} ${_level})
    list(APPEND _core_folders ${_folder})
  endforeach()
  math(EXPR _level "${_level} + 1")
endforeach()

set(_faults "")

# _check_file(file kind own): checks the includes of one file. kind is core, seam, backend or
# host; own is the file's core folder or backend.
function(_check_file file kind own)
  file(STRINGS ${file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  file(RELATIVE_PATH _shown ${ROOT} ${file})
  set(_found "")
  foreach(_line IN LISTS _lines)
    set(_fault "")
    if(_line MATCHES "<([^>]+)>")
      set(_header ${CMAKE_MATCH_1})
      if(kind STREQUAL "core" OR kind STREQUAL "seam")
        if(_header MATCHES "/" OR _header MATCHES "\\.h$")
          set(_fault "the core and the seam include no system header")
        endif()
      endif()
    elseif(_line MATCHES "\"([^\"]+)\"")
      set(_header ${CMAKE_MATCH_1})
      set(_top "")
      if(_header MATCHES "^([A-Za-z0-9_]+)/")
        set(_top ${CMAKE_MATCH_1})
      endif()
      if(_top STREQUAL "")
        # A header beside the file, or a public header.
      elseif(kind STREQUAL "core")
        if(_top IN_LIST _core_folders)
          if(NOT _top STREQUAL own AND NOT _level_${_top} LESS _level_${own})
            set(_fault "${own}/ may include only the core folders below it")
          endif()
        elseif(NOT _top STREQUAL "seam")
          set(_fault "the core reaches the platform only through the seam")
        endif()
      elseif(kind STREQUAL "seam")
        if(NOT _top STREQUAL "seam")
          set(_fault "the seam includes only itself")
        endif()
      elseif(kind STREQUAL "backend")
        if(_top IN_LIST _core_folders)
          set(_fault "a backend never includes the core")
        elseif(NOT _top STREQUAL own AND NOT _top STREQUAL "seam"
               AND NOT (own STREQUAL "win32" AND _top STREQUAL "sim"))
          set(_fault "a backend includes its own folder, the seam and the public headers")
        endif()
      elseif(kind STREQUAL "host")
        if(_top IN_LIST _core_folders OR _top STREQUAL "seam" OR _top IN_LIST _backends)
          set(_fault "tools and examples include only the public headers")
        endif()
      endif()
    endif()
    if(_fault)
      list(APPEND _found "${_shown}: includes ${_header} (${_fault})")
    endif()
  endforeach()
  set(_faults ${_faults} ${_found} PARENT_SCOPE)
endfunction()

set(_patterns *.h *.c *.cpp)
macro(_sources_of folder)
  set(_files "")
  foreach(_pattern IN LISTS _patterns)
    file(GLOB_RECURSE _matched ${ROOT}/${folder}/${_pattern})
    list(APPEND _files ${_matched})
  endforeach()
endmacro()

# _check_folder(folder kind own): checks every source below the folder.
macro(_check_folder folder kind own)
  _sources_of(${folder})
  foreach(_file IN LISTS _files)
    _check_file(${_file} ${kind} "${own}")
  endforeach()
endmacro()

foreach(_folder IN LISTS _core_folders)
  _check_folder(src/${_folder} core ${_folder})
endforeach()
_check_folder(platform/seam seam seam)
foreach(_backend IN LISTS _backends)
  _check_folder(platform/${_backend} backend ${_backend})
endforeach()
foreach(_folder tools examples)
  _check_folder(${_folder} host "")
endforeach()

# A source folder of the core that the table does not know would escape the check.
file(GLOB _present LIST_DIRECTORIES true RELATIVE ${ROOT}/src ${ROOT}/src/*)
foreach(_folder IN LISTS _present)
  if(IS_DIRECTORY ${ROOT}/src/${_folder} AND NOT _folder IN_LIST _core_folders)
    list(APPEND _faults "src/${_folder}: a core folder without a level in tests/include_directions.cmake")
  endif()
endforeach()

if(_faults)
  list(JOIN _faults "\n" _text)
  message(FATAL_ERROR "Includes against the directions of the layout:\n${_text}")
endif()
message(STATUS "Every include follows the directions of the layout")
