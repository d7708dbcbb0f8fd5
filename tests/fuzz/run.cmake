# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

# Runs the fuzzer for a bounded time and tells what it did: how many inputs it
# tried and how large its corpus grew. Fails when the fuzzer found a crash.
#   cmake -DFUZZER=... -DSECONDS=... -DSEEDS=... -DDICT=... -DWORK=... -DARTIFACTS=... -P run.cmake
file(MAKE_DIRECTORY ${WORK} ${ARTIFACTS})
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -max_len=1024 -timeout=10 -rss_limit_mb=2048
          -verbosity=0 -print_final_stats=1 -dict=${DICT} -artifact_prefix=${ARTIFACTS}/ ${WORK} ${SEEDS}
  RESULT_VARIABLE result)
file(GLOB corpus ${WORK}/*)
list(LENGTH corpus inputs)
file(GLOB found ${ARTIFACTS}/*)
if(NOT found)
  set(found none)
endif()
message("corpus: ${inputs} inputs; crashing inputs kept: ${found}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the fuzzer stopped with ${result}")
endif()
