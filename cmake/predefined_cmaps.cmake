# The predefined CMap texts of the fonts area, generated at build time from
# the published CMap resource files (Debian's poppler-data installs them; see
# scripts/install-system-deps.sh) into a source of the orlune_fonts target.
# ORLUNE_CMAP_RESOURCE_DIRS lists the folders searched, first match wins.
set(ORLUNE_CMAP_RESOURCE_DIRS /usr/share/poppler/cMap CACHE STRING
    "Folders holding the CMap resource files the predefined CMaps are generated from")

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(ORLUNE_CMAP_FILES)
foreach(dir IN LISTS ORLUNE_CMAP_RESOURCE_DIRS)
  if(NOT IS_DIRECTORY "${dir}")
    message(FATAL_ERROR "CMap resources not found: ${dir} does not exist. Install poppler-data "
                        "(bash scripts/install-system-deps.sh), or point ORLUNE_CMAP_RESOURCE_DIRS at the "
                        "folders holding the CMap resource files.")
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${dir}/*")
  list(APPEND ORLUNE_CMAP_FILES ${files})
endforeach()

set(ORLUNE_CMAP_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/orlune/fonts/predefined_cmaps_data.cpp)
add_custom_command(
  OUTPUT ${ORLUNE_CMAP_SOURCE}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_cmaps.py ${ORLUNE_CMAP_SOURCE}
          ${ORLUNE_CMAP_RESOURCE_DIRS}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_cmaps.py ${ORLUNE_CMAP_FILES}
  COMMENT "Embedding the predefined CMap resources"
  VERBATIM)
target_sources(orlune_fonts PRIVATE ${ORLUNE_CMAP_SOURCE})
# Without debug information: the compiler would copy the 4.4 MB of text into
# it as the arrays' constant values.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set_source_files_properties(${ORLUNE_CMAP_SOURCE} PROPERTIES COMPILE_OPTIONS -g0)
endif()
