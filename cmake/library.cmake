# SPDX-License-Identifier: MIT
# The core as a library for other programs: libdrops.so (libdrops.dll on Windows), whose
# only exported symbols are the C API's functions (drops/drops.h, DROPS_API), with the
# header, a pkg-config file and a Python package over it (python/drops, ctypes). Its
# objects are the core's sources compiled once more as position-independent code with
# hidden symbols, so the program's own objects stay as they are (the modules bind to the
# program's symbols).
set(drops_core_sources)
foreach(folder machine program/numeric program/screen program/tone program/lifetime
    program/animation session)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  list(APPEND drops_core_sources ${sources})
endforeach()
# The C API's own file apart: the ABI check's copy of the library (below) compiles it with
# the debugging information that describes the API's types.
set(drops_api_source ${CMAKE_SOURCE_DIR}/src/session/c_api.cpp)
list(REMOVE_ITEM drops_core_sources ${drops_api_source})
add_library(drops_library_objects OBJECT ${drops_core_sources}
  ${CMAKE_BINARY_DIR}/generated/font_table.cpp)
set_target_properties(drops_library_objects PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_compile_definitions(drops_library_objects PRIVATE DROPS_BUILDING_LIBRARY)
target_include_directories(drops_library_objects PRIVATE ${CMAKE_SOURCE_DIR}/include
  ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
# The program's stack as the program has it: a Boost.Context fiber where Boost is found.
if(boost_context_FOUND)
  target_link_libraries(drops_library_objects PRIVATE Boost::context)
  target_compile_definitions(drops_library_objects PRIVATE DROPS_BOOST_CONTEXT)
endif()

# libdrops.so.0 from those objects and the C API; `abi` makes the ABI check's copy.
function(drops_shared_library target folder)
  add_library(${target} SHARED ${drops_api_source} $<TARGET_OBJECTS:drops_library_objects>)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME drops
    VERSION ${PROJECT_VERSION}
    SOVERSION 0
    LIBRARY_OUTPUT_DIRECTORY ${folder}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    DEFINE_SYMBOL DROPS_BUILDING_LIBRARY)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src
    ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PRIVATE Threads::Threads)
  if(boost_context_FOUND)
    target_link_libraries(${target} PRIVATE Boost::context)
    target_compile_definitions(${target} PRIVATE DROPS_BOOST_CONTEXT)
  endif()
  if(WIN32)
    # A DLL exports what is marked for export (DROPS_API) and nothing else. The compiler's
    # runtime (libstdc++, libgcc, winpthread) is linked in, so that libdrops.dll needs no
    # DLL but Windows' own; a definition file of its exports is written beside it, from
    # which MSVC's lib makes an import library (the dev zip has one made by dlltool).
    set_target_properties(${target} PROPERTIES PREFIX lib RUNTIME_OUTPUT_DIRECTORY ${folder}
      ARCHIVE_OUTPUT_DIRECTORY ${folder})
    target_link_options(${target} PRIVATE -static "LINKER:--no-undefined"
      "LINKER:--output-def,${folder}/libdrops.def")
  else()
    # The symbols of the standard library's templates would be exported too; the version
    # script keeps the C API alone, and every symbol the library needs must be found.
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${CMAKE_SOURCE_DIR}/cmake/libdrops.map" "LINKER:--no-undefined")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
      ${CMAKE_SOURCE_DIR}/cmake/libdrops.map)
  endif()
endfunction()
drops_shared_library(drops_library ${CMAKE_BINARY_DIR})
set_target_properties(drops_library PROPERTIES PUBLIC_HEADER
  "${CMAKE_SOURCE_DIR}/include/drops/drops.h;${CMAKE_BINARY_DIR}/generated/drops/version.h")
# Built with the program, so that an install right after building it has the library too.
add_dependencies(drops drops_library)
install(TARGETS drops_library
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/drops)

# The pkg-config file, the Python package and the ABI check are the native build's; the
# Windows build's dev zip is packed by scripts/windows.
if(WIN32)
  return()
endif()

# The ABI check's copy (build/abi/libdrops.so.0): the same library, the C API's file with
# the debugging information abidw reads (tests: AbiMatchesTheBaseline; scripts/abi-baseline).
# Never installed.
drops_shared_library(drops_library_abi ${CMAKE_BINARY_DIR}/abi)
target_compile_options(drops_library_abi PRIVATE -g)

# The pkg-config file finds the prefix from its own place, so it holds wherever the files
# are installed (cmake --install --prefix).
file(RELATIVE_PATH drops_pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_SOURCE_DIR}/cmake/drops.pc.in ${CMAKE_BINARY_DIR}/drops.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/drops.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Python package (python/drops) in the build folder's python/, so that `python3 -c
# 'import drops'` works with PYTHONPATH=build/python, with its _build.py: the version and
# the build's library.
set(DROPS_PYTHON_LIBRARY "'${CMAKE_BINARY_DIR}/libdrops.so.0'")
configure_file(${CMAKE_SOURCE_DIR}/cmake/python_build.py.in
  ${CMAKE_BINARY_DIR}/python/drops/_build.py @ONLY)
foreach(file __init__.py py.typed)
  configure_file(${CMAKE_SOURCE_DIR}/python/drops/${file}
    ${CMAKE_BINARY_DIR}/python/drops/${file} COPYONLY)
endforeach()

# Installed where the prefix's Python finds it, decided at install time (the prefix is
# cmake --install's): that Python (PREFIX/bin/python3, else the system's python3, else the
# one this build found) is asked by cmake/python_site.py. DROPS_PYTHON_PACKAGES_DIR (relative to the
# prefix) overrides it. _build.py then names the installed library.
find_package(Python3 COMPONENTS Interpreter)
set(DROPS_PYTHON_PACKAGES_DIR "" CACHE PATH
  "Where the Python package is installed, relative to the prefix (empty: ask its Python)")
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(python_dir \"${DROPS_PYTHON_PACKAGES_DIR}\")
  if(python_dir STREQUAL \"\")
    set(python \"${Python3_EXECUTABLE}\")
    foreach(candidate \"\${prefix}/bin/python3\" /usr/bin/python3)
      if(EXISTS \"\${candidate}\")
        set(python \"\${candidate}\")
        break()
      endif()
    endforeach()
    execute_process(COMMAND \"\${python}\" \"${CMAKE_SOURCE_DIR}/cmake/python_site.py\"
      \"\${prefix}\" OUTPUT_VARIABLE found RESULT_VARIABLE failed
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(failed)
      message(FATAL_ERROR \"\${python} could not say where Python packages go under \${prefix}\")
    endif()
    string(REPLACE \"\\n\" \";\" found \"\${found}\")
    list(GET found 0 python_dir)
    list(GET found 1 looked_in)
    if(NOT looked_in STREQUAL \"searched\")
      message(STATUS \"drops: \${python} does not look in \${python_dir}: \"
        \"give it PYTHONPATH=\${python_dir} to import drops\")
    endif()
  else()
    set(python_dir \"\${prefix}/\${python_dir}\")
  endif()
  set(DROPS_PYTHON_LIBRARY \"'\${prefix}/${CMAKE_INSTALL_LIBDIR}/libdrops.so.0'\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/cmake/python_build.py.in\"
    \"${CMAKE_BINARY_DIR}/python-install/_build.py\" @ONLY)
  file(INSTALL \"${CMAKE_SOURCE_DIR}/python/drops/__init__.py\"
    \"${CMAKE_SOURCE_DIR}/python/drops/py.typed\"
    \"${CMAKE_BINARY_DIR}/python-install/_build.py\"
    DESTINATION \"\${python_dir}/drops\")
")
