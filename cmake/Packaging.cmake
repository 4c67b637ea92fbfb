# Installing the suite like any Debian program (cmake --install, GNU layout)
# and packing it as a .deb (cpack -G DEB, in the build folder).
include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/packaging/Debian.cmake)

install(TARGETS pollmode fifomode intmode scope RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(page ${QM70_MAN_PAGES})
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${QM70_MAN_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
# The picture keeps its place beside the README, so the README's link to it holds.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/scope.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES ${QM70_DEBIAN_DIR}/copyright ${QM70_DEBIAN_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qm70)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "acquisition programs and oscilloscope for the QM70 A/D board")
set(CPACK_PACKAGE_DESCRIPTION "pollmode, fifomode and intmode measure every input of the QM70, an ISA
analog-to-digital board, by polled conversions, paced FIFO blocks and the
board's interrupt, and scope is a keyboard-driven oscilloscope on it. Without
a board they run on a simulated one, set through QM70_* environment variables
(see qm70(7)).")
set(CPACK_PACKAGE_CONTACT "${QM70_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The libraries the programs link (SDL2, libpng, the C++ runtime) become the
# package's dependencies as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
