# qm70_library(<target> [SOURCES <file>...] [LINKS <target>...] [PUBLIC_LINKS <target>...])
#
# The library of the calling folder. Its include directory holds nothing but
# that folder (a link in the build tree, at the folder's path from the top),
# and it reaches other folders' headers only through the libraries it links,
# PRIVATE: a file that includes a header of a folder its library does not
# link - an include running back up the layers - does not compile.
# PUBLIC_LINKS are the libraries whose headers the folder's own headers
# include: whoever links this library gets them too. A folder without
# SOURCES is headers only: an INTERFACE library.
function(qm70_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PUBLIC_LINKS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  if(NOT ARG_SOURCES)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
    return()
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${root})
  if(ARG_LINKS)
    target_link_libraries(${target} PRIVATE ${ARG_LINKS})
  endif()
  if(ARG_PUBLIC_LINKS)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LINKS})
  endif()
  # The board library and the platform's go into the installed SDK's one
  # archive (cmake/Sdk.cmake); the programs' own libraries do not.
  if(folder MATCHES "^(board|platform|turboc)(/|$)")
    set_property(GLOBAL APPEND PROPERTY QM70_SDK_LIBRARIES ${target})
  endif()
endfunction()
