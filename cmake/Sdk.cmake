# The SDK that `cmake --install` puts beside the programs (component `dev`),
# for owners' own programs:
#   include/qm70/   the board library's header, the facade headers the
#                   programs include and every header they include in turn,
#                   at the same paths as in this tree ("board/board.h",
#                   "platform/textcon/textcon.h"), and the Turbo C names
#                   ("turboc/dos.h", "turboc/conio.h", "turboc/bios.h",
#                   "turboc/graphics.h")
#   LIBDIR/libqm70.a             the board library and the whole platform, one archive
#   LIBDIR/cmake/QM70/           find_package(QM70 CONFIG): the target QM70::qm70
#   LIBDIR/pkgconfig/qm70.pc     pkg-config --cflags --libs qm70
# Nothing else of the platform's is installed: its other headers (the model,
# the machine, the composition root) stay in this tree.
include(CMakePackageConfigHelpers)
# The archive and its package files are for one architecture: on a multiarch
# system (Debian) they go where its compilers and pkg-config look for that
# architecture's (lib/x86_64-linux-gnu), as the policy of such systems asks.
set(QM70_SDK_LIBDIR ${CMAKE_INSTALL_LIBDIR})
if(CMAKE_LIBRARY_ARCHITECTURE AND QM70_SDK_LIBDIR STREQUAL "lib")
  set(QM70_SDK_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
set(QM70_DEV_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/qm70-dev)

# The headers an owner's program may include, and every header of this tree
# that they include (followed through "..." includes).
set(QM70_SDK_HEADERS
  board/board.h
  platform/bus/bus.h
  platform/cpu/cpu.h
  platform/textcon/textcon.h
  platform/graph/graph.h
  platform/runtime/runtime.h
  platform/runtime/instrument.h
  turboc/dos.h
  turboc/conio.h
  turboc/bios.h
  turboc/graphics.h)

function(qm70_header_closure out)
  set(seen "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST seen)
      continue()
    endif()
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "the SDK's header ${header} is not in the tree")
    endif()
    list(APPEND seen ${header})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      list(APPEND pending ${included})
    endforeach()
  endwhile()
  list(SORT seen)
  set(${out} ${seen} PARENT_SCOPE)
endfunction()
qm70_header_closure(QM70_SDK_INSTALLED_HEADERS ${QM70_SDK_HEADERS})
foreach(header IN LISTS QM70_SDK_INSTALLED_HEADERS)
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qm70/${dir} COMPONENT dev)
endforeach()

# One archive of every object of the board library and the platform: an
# owner links one library, in no particular order.
get_property(sdk_libraries GLOBAL PROPERTY QM70_SDK_LIBRARIES)
add_library(qm70_sdk STATIC)
foreach(library IN LISTS sdk_libraries)
  target_sources(qm70_sdk PRIVATE $<TARGET_OBJECTS:${library}>)
endforeach()
set_target_properties(qm70_sdk PROPERTIES OUTPUT_NAME qm70 LINKER_LANGUAGE CXX)
install(TARGETS qm70_sdk ARCHIVE DESTINATION ${QM70_SDK_LIBDIR} COMPONENT dev)

# A sanitizer build's archive is instrumented: a program links it with the
# sanitizer's runtime.
set(QM70_SDK_LINK_FLAGS "")
if(QM70_SANITIZE)
  set(QM70_SDK_LINK_FLAGS "-fsanitize=address,undefined")
elseif(QM70_TSAN)
  set(QM70_SDK_LINK_FLAGS "-fsanitize=thread")
endif()

# The package files find the prefix from where they lie, so that an
# installed tree can move (a .deb unpacked into another root, say).
set(QM70_CMAKE_DIR ${QM70_SDK_LIBDIR}/cmake/QM70)
file(RELATIVE_PATH QM70_CMAKE_TO_PREFIX /root/${QM70_CMAKE_DIR} /root)
file(RELATIVE_PATH QM70_PC_TO_PREFIX /root/${QM70_SDK_LIBDIR}/pkgconfig /root)
set(QM70_SDK_OUT ${PROJECT_BINARY_DIR}/sdk)
configure_file(${PROJECT_SOURCE_DIR}/packaging/QM70Config.cmake.in
  ${QM70_SDK_OUT}/QM70Config.cmake @ONLY)
write_basic_package_version_file(${QM70_SDK_OUT}/QM70ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
configure_file(${PROJECT_SOURCE_DIR}/packaging/qm70.pc.in ${QM70_SDK_OUT}/qm70.pc @ONLY)
install(FILES ${QM70_SDK_OUT}/QM70Config.cmake ${QM70_SDK_OUT}/QM70ConfigVersion.cmake
  DESTINATION ${QM70_CMAKE_DIR} COMPONENT dev)
install(FILES ${QM70_SDK_OUT}/qm70.pc DESTINATION ${QM70_SDK_LIBDIR}/pkgconfig COMPONENT dev)

# The examples, each a folder that builds against the installed suite alone.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${QM70_DEV_DOCDIR}/examples
  COMPONENT dev)
