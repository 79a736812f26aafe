# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Runs the fuzzer for a fixed number of executions from seed 1, on a scratch
# copy of the corpus. Fails when the fuzzer does (a finding) and keeps the
# fuzzer's output and any crash input under WORK.
foreach(var FUZZER CORPUS DICT RUNS LIMITS WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "seeded_run.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")
file(GLOB seeds "${CORPUS}/*")
if(NOT seeds)
  message(FATAL_ERROR "no seeds in ${CORPUS}")
endif()
file(COPY ${seeds} DESTINATION "${WORK}/corpus")

execute_process(
  COMMAND "${FUZZER}" -seed=1 -runs=${RUNS} ${LIMITS} -dict=${DICT} -max_len=4096
          -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
file(WRITE "${WORK}/fuzzer.log" "${output}")
string(REGEX MATCH "Done [0-9]+ runs in [0-9]+ second\\(s\\)" done "${output}")
if(NOT result EQUAL 0)
  message("${output}")
  message(FATAL_ERROR "the fuzzer found a fault (exit ${result}); input and log in ${WORK}")
endif()
if(NOT done)
  message("${output}")
  message(FATAL_ERROR "the fuzzer did not report its runs")
endif()
message(STATUS "${done}")
