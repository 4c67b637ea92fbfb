# The files a Debian package must carry in its doc folder: the licence as a
# machine-readable copyright file, made from LICENSE, and the changelog,
# compressed as a native package keeps it. Both are made at configure time
# into the build folder; Packaging.cmake installs them.
set(QM70_MAINTAINER "QM70 acquisition suite maintainers <qm70-maintainers@example.org>"
  CACHE STRING "The package's Maintainer field (and the changelog's signature): Name <address>")
if(NOT QM70_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "QM70_MAINTAINER must read 'Name <user@host.domain>', not '${QM70_MAINTAINER}'")
endif()

set(QM70_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)

# The copyright file's License paragraph is LICENSE's text after its title and
# copyright lines, each line indented by one blank and an empty line as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
list(SUBLIST licence_lines 4 -1 licence_body)
set(licence "")
foreach(line IN LISTS licence_body)
  if(line STREQUAL "")
    string(APPEND licence " .\n")
  else()
    string(APPEND licence " ${line}\n")
  endif()
endforeach()
file(WRITE ${QM70_DEBIAN_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: qm70

Files: *
Copyright: 2026 the QM70 acquisition suite authors
License: Expat
${licence}")

configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${QM70_DEBIAN_DIR}/changelog @ONLY)
find_program(QM70_GZIP gzip REQUIRED)
execute_process(COMMAND ${QM70_GZIP} -9nc ${QM70_DEBIAN_DIR}/changelog
  OUTPUT_FILE ${QM70_DEBIAN_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
