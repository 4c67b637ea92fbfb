# Fuzz targets. With QM70_FUZZ=ON (clang only) every source of the build is
# compiled with libFuzzer's coverage and AddressSanitizer + UBSan, so a fuzzer
# that links a library sees the coverage of the code it reaches.
#
#   qm70_add_fuzzer(NAME SOURCES file... [LIBRARIES target...] [CORPUS dir])
#
# declares the libFuzzer program NAME and a test fuzz.NAME (label `fuzz`) that
# runs it for QM70_FUZZ_SECONDS on a fresh copy of the seed corpus in CORPUS
# (relative to the calling folder). Without QM70_FUZZ it does nothing.
# `cmake --build DIR --target qm70_fuzzers` builds every fuzzer,
# `ctest --test-dir DIR -L fuzz` runs them.

set(QM70_FUZZ_SECONDS 30 CACHE STRING "How long each fuzz test runs its fuzzer, in seconds")

if(QM70_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QM70_FUZZ needs clang with libFuzzer (configure with CXX=clang++), "
                        "not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(qm70_fuzzers)
endif()

set(QM70_RUN_FUZZER ${CMAKE_CURRENT_LIST_DIR}/run_fuzzer.cmake)

function(qm70_add_fuzzer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "CORPUS" "SOURCES;LIBRARIES")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "qm70_add_fuzzer(${name} SOURCES file... [LIBRARIES target...] "
                        "[CORPUS dir]): got ${ARGN}")
  endif()
  set(seeds "")
  if(arg_CORPUS)
    get_filename_component(seeds ${arg_CORPUS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT IS_DIRECTORY ${seeds})
      message(FATAL_ERROR "qm70_add_fuzzer(${name}): no corpus folder ${seeds}")
    endif()
  endif()
  if(NOT QM70_FUZZ)
    return()
  endif()

  add_executable(${name} ${arg_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(qm70_fuzzers ${name})

  add_test(NAME fuzz.${name}
    COMMAND ${CMAKE_COMMAND}
      -DFUZZER=$<TARGET_FILE:${name}>
      -DSEEDS=${seeds}
      -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${name}.run
      -DSECONDS=${QM70_FUZZ_SECONDS}
      -P ${QM70_RUN_FUZZER})
  # A guard against a fuzzer that never stops, far beyond its own time limit.
  math(EXPR guard "${QM70_FUZZ_SECONDS} + 600")
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT ${guard})
endfunction()
