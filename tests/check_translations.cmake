# Runs lupdate over the program's sources into a copy of the English translation and fails when
# the copy differs from the committed file (a text was added, changed or removed without updating
# it) or when any message is unfinished.
#   cmake -DLUPDATE=... -DGENERATOR=... -DPROJECT_IN=... -DTS=... -DWORK=... -P check_translations.cmake
file(MAKE_DIRECTORY "${WORK}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DIN_FILE=${PROJECT_IN}" "-DOUT_FILE=${WORK}/project.json"
          -P "${GENERATOR}"
  RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "cannot describe the sources for lupdate")
endif()
file(COPY_FILE "${TS}" "${WORK}/qolva_en.ts")
execute_process(
  COMMAND "${LUPDATE}" -project "${WORK}/project.json" -no-obsolete -locations none
          -ts "${WORK}/qolva_en.ts"
  RESULT_VARIABLE updated OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT updated EQUAL 0)
  message(FATAL_ERROR "lupdate failed:\n${out}${err}")
endif()
file(READ "${TS}" committed)
file(READ "${WORK}/qolva_en.ts" current)
string(REGEX MATCHALL "<source>[^<]*</source>\n[ ]*<translation type=\"unfinished\"" unfinished
       "${current}")
if(unfinished)
  string(REPLACE ";" "\n" unfinished "${unfinished}")
  message(FATAL_ERROR "texts without an English translation:\n${unfinished}")
endif()
if(NOT committed STREQUAL current)
  message(FATAL_ERROR "${TS} is not up to date with the sources: run "
                      "`cmake --build build --target update_translations` and translate.\n${out}")
endif()
message(STATUS "every text has its English translation")
