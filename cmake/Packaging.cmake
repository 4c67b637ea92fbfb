# Installing the suite like any Debian program (cmake --install, GNU layout)
# and packing it as .debs (cpack -G DEB, in the build folder): qm70, the
# programs (component `programs`), and qm70-dev, the SDK (component `dev`,
# cmake/Sdk.cmake).
include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/packaging/Debian.cmake)

install(TARGETS pollmode fifomode intmode scope qm70-trace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(page ${QM70_MAN_PAGES})
  string(REGEX REPLACE ".*\\." "" section ${page})
  set(component programs)
  if(page STREQUAL "qm70-sdk.7")
    set(component dev)
  elseif(page STREQUAL "qm70-python.7")
    set(component python)
  endif()
  install(FILES ${QM70_MAN_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
    COMPONENT ${component})
endforeach()
# The picture keeps its place beside the README, so the README's link to it holds.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/scope.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES ${QM70_DEBIAN_DIR}/copyright ${QM70_DEBIAN_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${QM70_DEBIAN_DIR}/copyright ${QM70_DEBIAN_DIR}/changelog.gz
  DESTINATION ${QM70_DEV_DOCDIR} COMPONENT dev)
install(FILES ${QM70_DEBIAN_DIR}/copyright ${QM70_DEBIAN_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-qm70 COMPONENT python)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qm70)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description is its synopsis line, then the text: CPack puts
# a package-wide summary before every component's description when one is
# set, so none is.
set(QM70_PROGRAMS_DESCRIPTION "acquisition programs and oscilloscope for the QM70 A/D board
pollmode, fifomode and intmode measure every input of the QM70, an ISA
analog-to-digital board, by polled conversions, paced FIFO blocks and the
board's interrupt, and scope is a keyboard-driven oscilloscope on it. Without
a board they run on a simulated one, set through QM70_* environment variables
(see qm70(7)).")
set(CPACK_PACKAGE_CONTACT "${QM70_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The libraries the programs link (SDL2, libpng, ZeroMQ, the C++ runtime) become the
# package's dependencies as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs dev python)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME qm70)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "${QM70_PROGRAMS_DESCRIPTION}")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME qm70-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
# An owner's program links the archive with SDL2, libpng and ZeroMQ (the
# live stream); its page points to qm70(7) for the machine settings, which
# comes with the programs of the same version. The stream's example
# subscribers take cppzmq, pyzmq and NumPy.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "qm70 (= ${PROJECT_VERSION}), libsdl2-dev, libpng-dev, libzmq3-dev, pkg-config")
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "cppzmq-dev, python3-zmq, python3-numpy")
set(CPACK_DEBIAN_DEV_DESCRIPTION "SDK for owners' own programs for the QM70 A/D board
The board library of the QM70 acquisition suite and the platform its
programs run on (a simulated board or real ports, the text console, the
BGI-compatible graphics), as a static library with its headers, a CMake
package (find_package(QM70)) and a pkg-config file, and Turbo C's names
for porting DOS programs (see qm70-sdk(7)).")
# The Python package: pure Python, for every architecture.
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-qm70)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any, python3-numpy")
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-pyvisa, python3-pyvisa-py, python3-zmq")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "qm70, python3-matplotlib")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python package for the QM70 acquisition suite
The qm70 module drives the suite's programs from lab scripts and notebooks:
Instrument speaks to a program's SCPI port (settings by name, records and
blocks as NumPy arrays of volts and times, errors as exceptions), Stream
iterates over the blocks a program publishes on its ZeroMQ stream, and
read_capture reads the CSV and WAV files of QM70_CAPTURE (see qm70-python(7)).")
include(CPack)
