# SPDX-License-Identifier: MIT
# The core's layers, the same in every build (native, cross and the browser's): the
# emulated machine (src/machine), the ported program (src/program) and the session with
# the C API behind include/drops/drops.h (src/session), with the text plane's glyphs.
# src/README.md draws them.

# The sources of a folder for this system: NAME_windows.cpp is the Windows side of NAME.cpp,
# built in its place on Windows and left out elsewhere.
function(drops_sources out folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  set(kept)
  foreach(source ${sources})
    if(source MATCHES "_windows\\.cpp$")
      if(WIN32)
        list(APPEND kept ${source})
      endif()
    else()
      string(REGEX REPLACE "\\.cpp$" "_windows.cpp" windows_side ${source})
      if(NOT (WIN32 AND EXISTS ${windows_side}))
        list(APPEND kept ${source})
      endif()
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# One library per layer; each folder's sources are picked up as they are added.
function(drops_layer name folder)
  drops_sources(sources ${folder})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src
    ${CMAKE_BINARY_DIR}/generated)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/font.cmake)

# The C API's version macros from the project's one version, beside the generated tables
# (drops.h includes drops/version.h; installed with it).
configure_file(${CMAKE_SOURCE_DIR}/include/drops/version.h.in
  ${CMAKE_BINARY_DIR}/generated/drops/version.h @ONLY)

drops_layer(drops_machine machine)
drops_layer(drops_numeric program/numeric)
drops_layer(drops_screen program/screen)
drops_layer(drops_tone program/tone)
drops_layer(drops_lifetime program/lifetime)
drops_layer(drops_animation program/animation)
# The narrow door through which every front end drives a run, and what front ends share.
drops_layer(drops_session session)

target_link_libraries(drops_numeric PUBLIC drops_machine)
target_link_libraries(drops_screen PUBLIC drops_numeric drops_machine)
target_link_libraries(drops_tone PUBLIC drops_numeric drops_machine)
target_link_libraries(drops_lifetime PUBLIC drops_screen drops_tone drops_numeric drops_machine)
target_link_libraries(drops_animation PUBLIC drops_lifetime drops_screen drops_tone drops_numeric)
target_link_libraries(drops_session PUBLIC drops_animation drops_machine)
