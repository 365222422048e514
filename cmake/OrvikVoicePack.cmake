# The voice pack of the build: resources/voice laid out with its manifest in the build tree's
# resource folder (share/orvik beside bin/, where the application looks first), and installed
# into the installed one. Target orvik_voice_pack; whatever installs the pack depends on it.

set(ORVIK_VOICE_PACK_SOURCE "${ORVIK_SOURCE_RESOURCES}/voice")
set(ORVIK_VOICE_PACK_DIR "${CMAKE_BINARY_DIR}/share/orvik/Kokoro-82M-CoreML")

file(GLOB_RECURSE orvik_voice_pack_files CONFIGURE_DEPENDS "${ORVIK_VOICE_PACK_SOURCE}/*")
add_custom_command(
  OUTPUT "${ORVIK_VOICE_PACK_DIR}/manifest.json"
  COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${ORVIK_VOICE_PACK_SOURCE}" "-DDEST=${ORVIK_VOICE_PACK_DIR}"
          -P "${CMAKE_SOURCE_DIR}/cmake/MakeVoicePack.cmake"
  DEPENDS ${orvik_voice_pack_files} "${CMAKE_SOURCE_DIR}/cmake/MakeVoicePack.cmake"
  COMMENT "Laying out the voice pack with its manifest"
  VERBATIM)
add_custom_target(orvik_voice_pack ALL DEPENDS "${ORVIK_VOICE_PACK_DIR}/manifest.json")

install(DIRECTORY "${ORVIK_VOICE_PACK_DIR}" DESTINATION share/orvik)
