# Writes one reference run for Batch.FixedClockRunsMatchTheirReferences:
#
#   cmake -DBATCH=build/qolva-batch -DNAME=tallies "-DOPTIONS=--clock 00:00 --photons 20000 --dose" \
#         -P tests/write_reference.cmake
#
# from the source folder. It runs qolva-batch on one thread in data/, on data/material.dat (so the
# JSON names the data file as "material.dat"), and writes its JSON to tests/data/reference/NAME.json
# without the fields that describe how the photons were divided rather than the photons
# themselves: the list of parts, the thread count and the data file's digest.
#
# A reference pins the photons: a change that keeps the physics must reproduce it to the last
# digit. So the script only adds references; it replaces one (with -DREPLACE=ON) only for a change
# that is meant to follow other photons or to tally them otherwise, said so in its commit, never
# to make a failing comparison pass.
if(NOT BATCH OR NOT NAME OR NOT OPTIONS)
  message(FATAL_ERROR "usage: cmake -DBATCH=path/to/qolva-batch -DNAME=name \"-DOPTIONS=...\" "
                      "-P tests/write_reference.cmake")
endif()
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
get_filename_component(batch "${BATCH}" ABSOLUTE)
set(file "${source}/tests/data/reference/${NAME}.json")
if(EXISTS "${file}" AND NOT REPLACE)
  message(FATAL_ERROR "${file} exists: a reference is replaced only with -DREPLACE=ON, for a "
                      "change meant to follow other photons")
endif()
separate_arguments(options UNIX_COMMAND "${OPTIONS}")
execute_process(COMMAND "${batch}" --threads 1 --data material.dat ${options}
                WORKING_DIRECTORY "${source}/data"
                OUTPUT_VARIABLE json RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "qolva-batch failed with status ${status}: ${errors}")
endif()
# The output is qolva-batch's own: keys sorted, two spaces per level. "parts" is a top-level
# list followed by other keys, so it ends at the first "]," indented by two spaces (the lists
# inside it, a run's short blocks, are indented deeper); "threads" is the last key of "settings".
string(FIND "${json}" "\n  \"parts\": [\n" start)
if(NOT start EQUAL -1)
  string(SUBSTRING "${json}" ${start} -1 rest)
  string(FIND "${rest}" "\n  ],\n" length)
  if(NOT length EQUAL -1)
    # From the newline before "parts" to the one after its "],", less that last newline.
    string(SUBSTRING "${json}" 0 ${start} before)
    math(EXPR end "${start} + ${length} + 5")
    string(SUBSTRING "${json}" ${end} -1 after)
    set(json "${before}${after}")
  endif()
endif()
string(REGEX REPLACE ",\n    \"threads\": [0-9]+\n  }" "\n  }" json "${json}")
string(REGEX REPLACE "\n    \"dataSha256\": \"[0-9a-f]+\",\n" "\n" json "${json}")
foreach(field "\"parts\"" "\"threads\"" "\"dataSha256\"")
  string(FIND "${json}" "${field}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "could not take ${field} out of the output; has its layout changed?")
  endif()
endforeach()
file(WRITE "${file}" "${json}")
message(STATUS "wrote ${file}")
