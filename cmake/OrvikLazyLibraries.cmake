# orvik_lazy_libraries(TARGET NAME...): the executable TARGET calls the functions of the libraries
# NAME (as for -lNAME, or a shared library target of this build) through stand-ins that open a library on its first call, and links with
# --as-needed, so that a library only these reach is neither loaded nor relocated at start-up.
# Libraries it also reaches otherwise (a data object, another library's dependency) still load
# at start-up and work as before. See cmake/lazy_library_stubs.py.
# STAND_INS KEY: executables that name the same libraries share one object of stand-ins, written
# and compiled once, and have no start-up check of their own (as tests' executables do).
function(orvik_lazy_libraries target)
  cmake_parse_arguments(ARG "" "STAND_INS" "" ${ARGN})
  set(names ${ARG_UNPARSED_ARGUMENTS})
  # The stand-ins are written for x86-64; elsewhere the libraries are linked as usual.
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    target_compile_definitions(${target} PRIVATE ORVIK_LIBRARIES_LINKED_AT_START)
    foreach(name ${names})
      if(TARGET ${name})
        target_link_libraries(${target} PRIVATE ${name})
      else()
        target_link_libraries(${target} PRIVATE -l${name})
      endif()
    endforeach()
    return()
  endif()
  set(key ${target})
  if(ARG_STAND_INS)
    set(key ${ARG_STAND_INS})
  endif()
  if(NOT TARGET ${key}_lazy_libraries)
    _orvik_lazy_stand_ins(${key} ${names})
  endif()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${key}_lazy_libraries>)
  target_link_options(${target} PRIVATE LINKER:--as-needed)
  target_link_libraries(${target} PRIVATE PlatformSystem)
  if(ORVIK_BUILD_TESTS AND NOT ARG_STAND_INS)
    string(REPLACE ";" "|" joined "${names}")
    add_test(NAME ${target}_startup_libraries
      COMMAND "${CMAKE_COMMAND}" "-DEXE=$<TARGET_FILE:${target}>" "-DLAZY=${joined}"
        -P "${CMAKE_SOURCE_DIR}/cmake/tests/CheckStartupLibraries.cmake")
  endif()
endfunction()

# The object library KEY_lazy_libraries of the stand-ins of the libraries NAME.
function(_orvik_lazy_stand_ins key)
  set(files "")
  foreach(name ${ARGN})
    if(TARGET ${name})
      list(APPEND files "$<TARGET_FILE:${name}>")
    else()
      find_library(orvik_lazy_${name} NAMES ${name} REQUIRED)
      list(APPEND files "${orvik_lazy_${name}}")
    endif()
  endforeach()
  set(script "${CMAKE_SOURCE_DIR}/cmake/lazy_library_stubs.py")
  set(out "${CMAKE_BINARY_DIR}/lazy-libraries/${key}.c")
  add_custom_command(OUTPUT "${out}"
    COMMAND "${Python3_EXECUTABLE}" "${script}" "${out}" ${files}
    DEPENDS "${script}" ${files}
    COMMENT "Writing the lazily loaded libraries' stand-ins of ${key}" VERBATIM)
  # Compiled as a target of its own, with none of the C++ target's options; its object comes
  # before every library on the link line, so the stand-ins are what the program's calls bind to.
  add_library(${key}_lazy_libraries OBJECT "${out}")
  orvik_warnings(${key}_lazy_libraries)
endfunction()
