# Headers keep the link rule: a folder's header compiles with nothing but
# what its library hands on to whoever links it (its own include folder and
# its PUBLIC links). A header that includes another folder's header needs
# that folder's library PUBLIC, or the include belongs in a source file.
#
#   qm70_check_headers(<folder>...)
#
# gives every library that qm70_library declared in those folders (or their
# subfolders) an object library <target>_headers: one generated source per
# header of the folder, `#include "<folder>/<header>"` and nothing else, built
# against that library alone. It is part of the normal build, so a header
# that only compiles because its users happen to link more fails the build.
#
#   qm70_check_facades(<target>... [MAY_HAND_ON <target>...])
#
# stops the configuration when one of the facades hands the programs a
# platform library of its own: what links a facade sees that facade's
# headers, no other folder's, but for the few named after MAY_HAND_ON.

function(qm70_libraries_in dir out)
  set(found "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(t MATCHES "^qm70_" AND type MATCHES "^(STATIC|INTERFACE)_LIBRARY$")
      get_target_property(includes ${t} INTERFACE_INCLUDE_DIRECTORIES)
      if(includes STREQUAL "${PROJECT_BINARY_DIR}/include/${t}")
        list(APPEND found ${t})
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    qm70_libraries_in(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(qm70_check_headers)
  foreach(dir ${ARGN})
    qm70_libraries_in(${PROJECT_SOURCE_DIR}/${dir} targets)
    foreach(target ${targets})
      get_target_property(source_dir ${target} SOURCE_DIR)
      file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${source_dir})
      file(GLOB headers RELATIVE ${source_dir} CONFIGURE_DEPENDS ${source_dir}/*.h)
      set(sources "")
      foreach(header ${headers})
        set(source ${PROJECT_BINARY_DIR}/header_check/${folder}/${header}.cpp)
        file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${folder}/${header}\"\n")
        list(APPEND sources ${source})
      endforeach()
      if(sources)
        add_library(${target}_headers OBJECT ${sources})
        target_link_libraries(${target}_headers PRIVATE ${target})
      endif()
    endforeach()
  endforeach()
endfunction()

function(qm70_check_facades)
  cmake_parse_arguments(ARG "" "" "MAY_HAND_ON" ${ARGN})
  foreach(facade ${ARG_UNPARSED_ARGUMENTS})
    get_target_property(links ${facade} INTERFACE_LINK_LIBRARIES)
    foreach(link ${links})
      if(link MATCHES "^qm70_" AND NOT link IN_LIST ARG_MAY_HAND_ON)
        message(FATAL_ERROR "${facade} is a facade of the programs, but its headers need "
                            "${link}'s: the programs would see that folder too. Move the "
                            "include into a source file and link ${link} PRIVATE.")
      endif()
    endforeach()
  endforeach()
endfunction()
