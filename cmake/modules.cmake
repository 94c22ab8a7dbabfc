# SPDX-License-Identifier: MIT
# The program's optional parts as shared modules that it loads only when a run needs them
# (src/host/outputs/modules.h): the window (SDL2) and the MP4 writer (libavcodec). A module
# is built beside the program and installed in <libdir>/drops; its calls into the program
# bind to the program's own symbols, so both share one copy of every object (and of every
# static, such as the flag a signal sets). The program exports just the symbols its modules
# call: the list is read off the built modules (their undefined symbols), so it follows
# them. On Windows a module (a DLL) imports them from the program's import library.
# Every object of the layers a module may call into is in the program, also those that only
# a module calls.
set(drops_module_floor drops_host_run drops_host_cli drops_host_outputs drops_host_terminal
  drops_host_system
  drops_session drops_animation drops_lifetime drops_screen drops_tone drops_numeric
  drops_machine)
set(whole_archives)
foreach(layer ${drops_module_floor})
  list(APPEND whole_archives "$<TARGET_FILE:${layer}>")
endforeach()
target_link_options(drops PRIVATE "LINKER:--whole-archive" ${whole_archives}
  "LINKER:--no-whole-archive")
if(WIN32)
  # A Windows program exports only what it is told to: the modules need all of it, through
  # the program's import library.
  # (Named apart from the library's libdrops.dll.a.)
  set_target_properties(drops PROPERTIES ENABLE_EXPORTS ON ARCHIVE_OUTPUT_NAME drops-program)
  target_link_options(drops PRIVATE "LINKER:--export-all-symbols")
endif()
file(RELATIVE_PATH drops_module_folder ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_LIBDIR}/drops)
target_compile_definitions(drops_host_outputs PRIVATE
  DROPS_MODULE_FOLDER="${drops_module_folder}")

function(drops_module target file_name folder)
  drops_sources(sources ${folder})
  add_library(${target} MODULE ${sources})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${file_name}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src
    ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PRIVATE fmt::fmt ${ARGN})
  if(WIN32)
    # A DLL binds to the program's symbols through the program's import library, so it is
    # built after the program (as part of every build) rather than before it.
    target_link_libraries(${target} PRIVATE drops)
  else()
    add_dependencies(drops ${target})
    list(APPEND drops_modules $<TARGET_FILE:${target}>)
    set(drops_modules ${drops_modules} PARENT_SCOPE)
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/drops)
endfunction()

# The window also uses parts of the front ends' door (session/: the key and hotkey tables) that
# the program itself never calls, so it carries its own copy of those (they hold no state).
drops_module(drops_window_module drops-window host/window SDL2::SDL2)
target_sources(drops_window_module PRIVATE ${CMAKE_SOURCE_DIR}/src/session/key_table.cpp
  ${CMAKE_SOURCE_DIR}/src/session/hotkeys.cpp)
if(LIBAV_FOUND)
  drops_module(drops_mp4_module drops-mp4 host/mp4 PkgConfig::LIBAV)
else()
  message(WARNING "libavcodec, libavformat or libavutil not found: this build records no MP4 "
    "(scripts/deps installs them)")
endif()

# The launcher lists the window's hotkeys in --help: their table (no SDL call, only its
# key codes) is part of the program too.
target_sources(drops PRIVATE ${CMAKE_SOURCE_DIR}/src/host/window/hotkeys.cpp)
target_include_directories(drops PRIVATE
  $<TARGET_PROPERTY:SDL2::SDL2,INTERFACE_INCLUDE_DIRECTORIES>)

# What the modules call of the program, as a linker dynamic list (ELF; a Windows program
# exports all of its symbols, above).
if(NOT WIN32)
  set(module_symbols ${CMAKE_BINARY_DIR}/module_symbols.list)
  add_custom_command(OUTPUT ${module_symbols}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOUT=${module_symbols}
      "-DMODULES=$<JOIN:${drops_modules},|>" -P ${CMAKE_SOURCE_DIR}/cmake/module_symbols.cmake
    DEPENDS ${drops_modules} ${CMAKE_SOURCE_DIR}/cmake/module_symbols.cmake
    COMMENT "The program's symbols its modules call" VERBATIM)
  add_custom_target(drops_module_symbols DEPENDS ${module_symbols})
  add_dependencies(drops drops_module_symbols)
  target_link_options(drops PRIVATE "LINKER:--dynamic-list=${module_symbols}")
  set_property(TARGET drops APPEND PROPERTY LINK_DEPENDS ${module_symbols})
endif()
