# One fuzz test: cmake -DFUZZER=program -DSEEDS=dir|"" -DWORK=dir -DSECONDS=n -P run_fuzzer.cmake
# The fuzzer grows a fresh copy of the seeds in WORK/corpus, so every run starts
# from the committed seeds and never writes into the source tree; an input that
# fails is kept as WORK/crash-* (or leak-*, timeout-*, oom-*).
foreach(v FUZZER WORK SECONDS)
  if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
    message(FATAL_ERROR "run_fuzzer.cmake: ${v} not given")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus)
if(SEEDS)
  file(GLOB seed_files ${SEEDS}/*)
  if(seed_files)
    file(COPY ${seed_files} DESTINATION ${WORK}/corpus)
  endif()
endif()

execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -print_final_stats=1
          -artifact_prefix=${WORK}/ ${WORK}/corpus
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(GLOB found ${WORK}/crash-* ${WORK}/leak-* ${WORK}/timeout-* ${WORK}/oom-*)
  message(FATAL_ERROR "${FUZZER} failed (${status}); inputs kept: ${found}")
endif()
