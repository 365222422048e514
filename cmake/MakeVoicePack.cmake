# cmake -DSOURCE=<resources/voice> -DDEST=<share/orvik/Kokoro-82M-CoreML> -P MakeVoicePack.cmake
#
# Lays out the voice pack the application installs when its build names no download host:
# every file of SOURCE copied below DEST, and DEST/manifest.json listing each one's path, exact
# length and SHA-256, the same manifest a download host serves. DEST is built beside itself
# and swapped in at the end, so a failed run leaves the previous pack whole.

if(NOT SOURCE OR NOT DEST)
  message(FATAL_ERROR "SOURCE and DEST must be set")
endif()
if(NOT IS_DIRECTORY "${SOURCE}")
  message(FATAL_ERROR "The voice pack's source folder ${SOURCE} does not exist")
endif()

set(name "Kokoro-82M-CoreML")
set(version 1)

file(GLOB_RECURSE files RELATIVE "${SOURCE}" LIST_DIRECTORIES false "${SOURCE}/*")
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "The voice pack's source folder ${SOURCE} holds no files")
endif()

set(building "${DEST}.building")
file(REMOVE_RECURSE "${building}")
file(MAKE_DIRECTORY "${building}")

set(entries "")
foreach(path ${files})
  # The manifest writes paths into JSON unescaped and the pack checks them piece by piece:
  # only plain names get in, and no file may shadow the manifest itself.
  if(NOT path MATCHES "^[A-Za-z0-9_][A-Za-z0-9._-]*(/[A-Za-z0-9_][A-Za-z0-9._-]*)*$")
    message(FATAL_ERROR "The voice pack file \"${path}\" has a name the manifest cannot hold")
  endif()
  if(path STREQUAL "manifest.json")
    message(FATAL_ERROR "The voice pack's source folder holds a manifest.json of its own; it is generated")
  endif()
  get_filename_component(folder "${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${building}/${folder}")
  file(COPY_FILE "${SOURCE}/${path}" "${building}/${path}")
  file(SIZE "${building}/${path}" size)
  file(SHA256 "${building}/${path}" digest)
  if(entries)
    string(APPEND entries ",\n")
  endif()
  string(APPEND entries "    {\"path\": \"${path}\", \"size\": ${size}, \"sha256\": \"${digest}\"}")
endforeach()

file(WRITE "${building}/manifest.json"
  "{\n  \"name\": \"${name}\",\n  \"version\": ${version},\n  \"files\": [\n${entries}\n  ]\n}\n")

file(REMOVE_RECURSE "${DEST}")
file(RENAME "${building}" "${DEST}")
