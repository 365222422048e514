# Every module is a static library of all sources under its folder (tests excluded),
# plus one test executable of the sources under its tests/ folder.

function(orvik_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

# orvik_module(NAME DIR [SUBDIRS d1 d2 ...])
function(orvik_module name dir)
  cmake_parse_arguments(ARG "" "" "SUBDIRS" ${ARGN})
  set(globs "")
  if(ARG_SUBDIRS)
    foreach(sub ${ARG_SUBDIRS})
      list(APPEND globs "${dir}/${sub}/*.cpp")
    endforeach()
  else()
    list(APPEND globs "${dir}/*.cpp")
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${globs})
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  if(NOT srcs)
    set(stub "${CMAKE_BINARY_DIR}/stubs/${name}_empty.cpp")
    file(WRITE "${stub}" "// module without sources yet\n")
    set(srcs "${stub}")
  endif()
  add_library(${name} STATIC ${srcs})
  orvik_warnings(${name})
endfunction()

# orvik_tests(NAME DIR LIBS...)
function(orvik_tests name dir)
  if(NOT ORVIK_BUILD_TESTS)
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/tests/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  orvik_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORVIK_TEST_DATA_DIR="${dir}/tests/data"
    ORVIK_BINARY_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    ORVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
