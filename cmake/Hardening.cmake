# Debian's hardening, as dpkg-buildflags gives it with hardening=+all, for
# every build the packages come from:
#   -fstack-protector-strong        a canary in every frame with an array or
#                                   an address taken; a smashed one aborts
#   -D_FORTIFY_SOURCE=2             glibc's checked copies and formats where
#                                   the compiler knows a buffer's size (it
#                                   needs the optimiser: not in Debug)
#   -Wformat -Werror=format-security  no format string that is not a literal
#   -fcf-protection                 branch targets marked for the CPU's
#                                   control-flow enforcement (x86)
#   -Wl,-z,relro -Wl,-z,now         every symbol bound at start, and the
#                                   tables that hold them made read-only
# The programs are position-independent already: Debian's compiler makes PIE
# by default, and lintian's check (tests/install/lintian_test.sh) says so if
# that ever changes.
#
# The sanitizer and fuzz builds keep the rest but not FORTIFY: the sanitizers
# check every access already, and glibc's checked variants would go around
# some of their interceptors.
#
# QM70_HARDENING=OFF builds without any of it, to measure what it costs.
option(QM70_HARDENING "Build with Debian's hardening flags (stack protector, FORTIFY, full RELRO)" ON)

if(QM70_HARDENING)
  include(CheckCXXCompilerFlag)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  check_cxx_compiler_flag(-fcf-protection qm70_cf_protection)
  if(qm70_cf_protection)
    add_compile_options(-fcf-protection)
  endif()
  set(QM70_FORTIFIED OFF)
  if(NOT QM70_SANITIZE AND NOT QM70_TSAN AND NOT QM70_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(QM70_FORTIFIED ON) # for the lintian test, which then holds the programs to it
    # -U first: a compiler that defines it already would warn of a redefinition.
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
