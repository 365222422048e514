# cmake -DCHECKER=<CheckLayers.cmake> -DWORK=<scratch folder> -P CheckLayersTests.cmake
#
# Each case lays one including file into an empty tree and runs the layer check on it:
# "ok" cases must pass, "fault" cases must fail naming the file.

set(cases
  # file | include | expected
  "model/timeline/A.h|model/timeline/B.h|ok"
  "model/edits/A.cpp|model/timeline/B.h|ok"
  "model/rules/A.cpp|model/edits/B.h|ok"
  "model/project/A.cpp|model/timeline/B.h|ok"
  "model/timeline/A.cpp|core/subtitles/B.h|ok"
  "core/subtitles/A.cpp|platform/text/B.h|ok"
  "platform/audio/A.cpp|platform/media/B.h|ok"
  "Tavlen/media/A.cpp|model/project/B.h|ok"
  "Tavlen/media/A.cpp|mcp-kit/B.h|ok"
  "Tavlen/editor/A.cpp|Tavlen/media/B.h|ok"
  "Tavlen/export/A.cpp|Tavlen/editor/B.h|ok"
  "Tavlen/ai/A.cpp|Tavlen/voice/B.h|ok"
  "Tavlen/ai/A.cpp|Tavlen/cloud/B.h|ok"
  "Tavlen/app/A.cpp|Tavlen/dev/B.h|ok"
  "Tavlen/main.cpp|Tavlen/app/B.h|ok"
  "TavlenKokoro/A.cpp|core/subtitles/B.h|ok"
  "TavlenKokoro/A.cpp|platform/text/B.h|ok"
  "Tavlen/voice/A.cpp|TavlenKokoro/B.h|ok"
  "model/tests/timeline/A.cpp|model/timeline/B.h|ok"
  "Tavlen/tests/editor/A.cpp|model/tests/project/Support.h|ok"
  "platform/media/tests/A.cpp|Tavlen/tests/media/Fixtures.h|ok"
  "model/timeline/A.h|Tavlen/media/B.h|fault"
  "TavlenKokoro/A.cpp|model/timeline/B.h|fault"
  "TavlenKokoro/A.cpp|Tavlen/voice/B.h|fault"
  "core/media/A.cpp|TavlenKokoro/B.h|fault"
  "Tavlen/editor/A.cpp|TavlenKokoro/B.h|fault"
  "model/timeline/A.cpp|model/project/B.h|fault"
  "model/timeline/A.cpp|mcp-kit/B.h|fault"
  "model/edits/A.cpp|Tavlen/editor/B.h|fault"
  "model/project/A.cpp|Tavlen/app/B.h|fault"
  "core/media/A.cpp|model/timeline/B.h|fault"
  "platform/media/A.cpp|Tavlen/editor/B.h|fault"
  "platform/text/A.cpp|platform/media/B.h|fault"
  "Tavlen/media/A.cpp|Tavlen/editor/B.h|fault"
  "Tavlen/media/A.cpp|Tavlen/editor/widgets/B.h|fault"
  "Tavlen/editor/A.cpp|Tavlen/app/B.h|fault"
  "Tavlen/export/A.cpp|Tavlen/subtitles/B.h|fault"
  "Tavlen/cloud/A.cpp|Tavlen/ai/B.h|fault"
  "Tavlen/dev/A.cpp|Tavlen/cloud/B.h|fault"
  "Tavlen/app/A.cpp|Tavlen/unknown/B.h|fault"
  "model/tests/timeline/A.cpp|Tavlen/media/B.h|fault"
  "model/tests/project/A.cpp|Tavlen/editor/B.h|fault"
  "Tavlen/tests/media/A.cpp|Tavlen/editor/B.h|fault"
  "Tavlen/editor/A.cpp|Tavlen/tests/editor/Support.h|fault"
  "model/timeline/A.cpp|model/tests/timeline/Support.h|fault")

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
    string(FIND "${err}" "${file}" named)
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
