# orvik_lazy_libraries(TARGET NAME...): the executable TARGET calls the functions of the libraries
# NAME (as for -lNAME, or a shared library target of this build) through stand-ins that open a library on its first call, and links with
# --as-needed, so that a library only these reach is neither loaded nor relocated at start-up.
# Libraries it also reaches otherwise (a data object, another library's dependency) still load
# at start-up and work as before. See cmake/lazy_library_stubs.py.
function(orvik_lazy_libraries target)
  # The stand-ins are written for x86-64; elsewhere the libraries are linked as usual.
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    target_compile_definitions(${target} PRIVATE ORVIK_LIBRARIES_LINKED_AT_START)
    foreach(name ${ARGN})
      if(TARGET ${name})
        target_link_libraries(${target} PRIVATE ${name})
      else()
        target_link_libraries(${target} PRIVATE -l${name})
      endif()
    endforeach()
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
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
  set(out "${CMAKE_BINARY_DIR}/lazy-libraries/${target}.c")
  add_custom_command(OUTPUT "${out}"
    COMMAND "${Python3_EXECUTABLE}" "${script}" "${out}" ${files}
    DEPENDS "${script}" ${files}
    COMMENT "Writing the lazily loaded libraries' stand-ins of ${target}" VERBATIM)
  # Compiled as a target of its own, with none of the C++ target's options; its object comes
  # before every library on the link line, so the stand-ins are what the program's calls bind to.
  add_library(${target}_lazy_libraries OBJECT "${out}")
  orvik_warnings(${target}_lazy_libraries)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_lazy_libraries>)
  target_link_options(${target} PRIVATE LINKER:--as-needed)
  target_link_libraries(${target} PRIVATE PlatformSystem)
  if(ORVIK_BUILD_TESTS)
    string(REPLACE ";" "|" names "${ARGN}")
    add_test(NAME ${target}_startup_libraries
      COMMAND "${CMAKE_COMMAND}" "-DEXE=$<TARGET_FILE:${target}>" "-DLAZY=${names}"
        -P "${CMAKE_SOURCE_DIR}/cmake/tests/CheckStartupLibraries.cmake")
  endif()
endfunction()
