# The core's layers, the same in every build (native, cross and the browser's): the
# emulated machine, the animation and the C API, with the text plane's glyphs.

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
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/font.cmake)

drops_layer(drops_platform platform)
drops_layer(drops_numeric numeric)
drops_layer(drops_services_screen screen)
drops_layer(drops_tone tone)
drops_layer(drops_lifetime lifetime)
drops_layer(drops_animation animation)
# The narrow door through which every front end drives a run, and what front ends share.
drops_layer(drops_api api)

target_link_libraries(drops_numeric PUBLIC drops_platform)
target_link_libraries(drops_services_screen PUBLIC drops_numeric drops_platform)
target_link_libraries(drops_tone PUBLIC drops_numeric drops_platform)
target_link_libraries(drops_lifetime PUBLIC drops_services_screen drops_tone drops_numeric drops_platform)
target_link_libraries(drops_animation PUBLIC drops_lifetime drops_services_screen drops_tone drops_numeric)
target_link_libraries(drops_api PUBLIC drops_animation drops_platform)
