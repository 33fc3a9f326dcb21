# Checks the include graph of the core against the areas' declared
# dependencies.
#
#   cmake -DAREA_GRAPH=<build>/area_graph.txt -DSOURCE_DIR=<src/orlune> -P check_layering.cmake
#
# AREA_GRAPH has one line per area, "area: dep dep ...", as the top-level
# CMakeLists.txt writes it from its orlune_area() calls. A file in
# SOURCE_DIR/<area>/ may include "orlune/<other>/..." when <other> is its own
# area or an area it declares directly or through the areas it declares.
# Every other include is reported, with its file, and fails the check; so
# does a folder the graph does not name.

if(NOT AREA_GRAPH OR NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DAREA_GRAPH=FILE -DSOURCE_DIR=DIR -P check_layering.cmake")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
if(NOT EXISTS "${AREA_GRAPH}")
  message(FATAL_ERROR "no area graph at ${AREA_GRAPH}: configure the build first")
endif()

# The declared graph.
set(areas)
file(STRINGS "${AREA_GRAPH}" graph_lines)
foreach(line IN LISTS graph_lines)
  if(NOT line MATCHES "^([a-z_0-9]+):(.*)$")
    message(FATAL_ERROR "unreadable line in ${AREA_GRAPH}: ${line}")
  endif()
  set(area "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" deps)
  separate_arguments(deps UNIX_COMMAND "${deps}")
  list(APPEND areas ${area})
  set(reach_${area} ${deps})
endforeach()

# What each area may reach: the closure of its declarations, grown until no
# area gains anything.
set(changed TRUE)
while(changed)
  set(changed FALSE)
  foreach(area IN LISTS areas)
    set(reach ${reach_${area}})
    foreach(dep IN LISTS reach_${area})
      list(APPEND reach ${reach_${dep}})
    endforeach()
    list(REMOVE_DUPLICATES reach)
    list(LENGTH reach after)
    list(LENGTH reach_${area} before)
    if(NOT after EQUAL before)
      set(reach_${area} ${reach})
      set(changed TRUE)
    endif()
  endforeach()
endwhile()

set(violations 0)
set(files_checked 0)
file(GLOB folders LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
list(SORT folders)
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${folder}")
    continue()
  endif()
  if(NOT folder IN_LIST areas)
    message("${folder}/: a folder the area graph does not declare")
    math(EXPR violations "${violations} + 1")
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  list(SORT sources)
  foreach(source IN LISTS sources)
    math(EXPR files_checked "${files_checked} + 1")
    # Only the include lines are read: other lines may hold semicolons,
    # brackets or backslashes, which CMake lists treat specially.
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"orlune/")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"orlune/([^/\"]+)/([^\"]*)\"")
        continue()
      endif()
      set(target "${CMAKE_MATCH_1}")
      set(header "${CMAKE_MATCH_2}")
      if(target STREQUAL folder)
        continue()
      endif()
      if(NOT target IN_LIST areas)
        message("${source}: includes orlune/${target}/${header}, and ${target} is no declared area")
        math(EXPR violations "${violations} + 1")
      elseif(NOT target IN_LIST reach_${folder})
        message("${source}: ${folder} includes orlune/${target}/${header} but does not depend on ${target}")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(files_checked EQUAL 0)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) break the declared layering (${files_checked} files checked)")
endif()
message("layering: ${files_checked} files, every include within the declared areas")
