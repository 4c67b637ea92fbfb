# How the tests are registered with ctest: every test carries the label of its
# kind, so that a run can pick them by kind (`ctest -L unit`).
#   unit      one part of the suite, in process
#   e2e       the built programs, run as a user would, on the simulated board
#   terminal  a real terminal (tmux)
#   window    a real X server (Xvfb)
#   browser   the web panel in a real browser (headless Chromium, Selenium;
#             tests/web registers them)
#   fuzz      a fuzzer for a bounded time (cmake/fuzzing.cmake)
# The terminal, window and browser tests depend on servers outside the program, on a
# shared machine: test.sh gives them more than one try and says so.
#
#   qm70_add_gtests(TARGET LABEL unit|e2e [TERMINAL suite...] [WINDOW suite...]
#                   [PROPERTIES name value...])
#
# registers every GoogleTest case of TARGET, labelled LABEL, except the cases
# of the suites named after TERMINAL or WINDOW, which get those labels. A
# parameterised case goes by the name its instantiation's name generator gives
# it, without the parameter's bytes after it (NO_PRETTY_VALUES); the test
# docs.test_names fails on a case named by its number.

include(GoogleTest)

function(qm70_add_gtests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL" "TERMINAL;WINDOW;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_LABEL MATCHES "^(unit|e2e)$")
    message(FATAL_ERROR "qm70_add_gtests(${target} LABEL unit|e2e [TERMINAL suite...] "
                        "[WINDOW suite...] [PROPERTIES ...]): got ${ARGN}")
  endif()
  set(apart "")
  foreach(kind TERMINAL WINDOW)
    string(TOLOWER ${kind} label)
    foreach(suite ${arg_${kind}})
      gtest_discover_tests(${target} TEST_FILTER "${suite}.*" TEST_LIST ${target}_${suite} NO_PRETTY_VALUES
        DISCOVERY_TIMEOUT 30
        PROPERTIES LABELS ${label} ${arg_PROPERTIES})
      list(APPEND apart "${suite}.*")
    endforeach()
  endforeach()
  set(filter "")
  if(apart)
    list(JOIN apart ":" filter)
    set(filter TEST_FILTER "-${filter}")
  endif()
  gtest_discover_tests(${target} ${filter} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 30
    PROPERTIES LABELS ${arg_LABEL} ${arg_PROPERTIES})
endfunction()
