# cmake -DCHECKER=<CheckLayers.cmake> -DWORK=<scratch folder> -P CheckLayersTests.cmake
#
# Each case lays one including file into an empty tree and runs the layer check on it:
# "ok" cases must pass, "fault" cases must fail naming the file.

set(cases
  # file | include | expected
  "editor/timeline/A.h|Tavlen/editor/timeline/B.h|ok"
  "editor/edits/A.cpp|Tavlen/editor/timeline/B.h|ok"
  "editor/rules/A.cpp|Tavlen/editor/edits/B.h|ok"
  "editor/project/A.cpp|Tavlen/editor/timeline/B.h|ok"
  "media/A.cpp|Tavlen/editor/project/B.h|ok"
  "editor/A.cpp|Tavlen/media/B.h|ok"
  "export/A.cpp|Tavlen/editor/B.h|ok"
  "ai/A.cpp|Tavlen/voice/B.h|ok"
  "app/A.cpp|Tavlen/dev/B.h|ok"
  "main.cpp|Tavlen/app/B.h|ok"
  "tests/timeline/A.cpp|Tavlen/editor/timeline/B.h|ok"
  "tests/editor/A.cpp|Tavlen/tests/project/Support.h|ok"
  "editor/timeline/A.h|Tavlen/media/B.h|fault"
  "editor/timeline/A.cpp|Tavlen/editor/project/B.h|fault"
  "editor/edits/A.cpp|Tavlen/editor/B.h|fault"
  "editor/project/A.cpp|Tavlen/app/B.h|fault"
  "media/A.cpp|Tavlen/editor/B.h|fault"
  "editor/A.cpp|Tavlen/app/B.h|fault"
  "export/A.cpp|Tavlen/subtitles/B.h|fault"
  "ai/A.cpp|Tavlen/cloud/B.h|fault"
  "app/A.cpp|Tavlen/unknown/B.h|fault"
  "tests/timeline/A.cpp|Tavlen/media/B.h|fault"
  "tests/project/A.cpp|Tavlen/editor/B.h|fault"
  "editor/A.cpp|Tavlen/tests/editor/Support.h|fault")

set(failures "")
set(n 0)
foreach(entry ${cases})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 file)
  list(GET fields 1 header)
  list(GET fields 2 expected)
  math(EXPR n "${n} + 1")
  set(root "${WORK}/case${n}")
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/${file}" "#pragma once\n#include <string>\n#include \"${header}\"\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${root} -P "${CHECKER}"
    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(expected STREQUAL "ok" AND NOT rc EQUAL 0)
    list(APPEND failures "${file} -> ${header}: refused, expected allowed\n${err}")
  elseif(expected STREQUAL "fault")
    string(FIND "${err}" "Tavlen/${file}" named)
    if(rc EQUAL 0 OR named EQUAL -1)
      list(APPEND failures "${file} -> ${header}: allowed, expected refused\n${err}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
