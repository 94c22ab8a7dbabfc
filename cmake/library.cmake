# SPDX-License-Identifier: MIT
# The core as a library for other programs: libdrops.so, whose only exported symbols are
# the C API's functions (drops/drops.h, DROPS_API), with the header, a pkg-config file and a
# Python module over it (python/drops.py, ctypes). Its objects are the core's sources
# compiled once more as position-independent code with hidden symbols, so the program's
# own objects stay as they are (the modules bind to the program's symbols).
set(drops_core_sources)
foreach(folder machine program/numeric program/screen program/tone program/lifetime
    program/animation session)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  list(APPEND drops_core_sources ${sources})
endforeach()
add_library(drops_library SHARED ${drops_core_sources} ${CMAKE_BINARY_DIR}/generated/font_table.cpp)
set_target_properties(drops_library PROPERTIES
  OUTPUT_NAME drops
  VERSION ${PROJECT_VERSION}
  SOVERSION 0
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  DEFINE_SYMBOL DROPS_BUILDING_LIBRARY
  PUBLIC_HEADER "${CMAKE_SOURCE_DIR}/include/drops/drops.h;${CMAKE_BINARY_DIR}/generated/drops/version.h")
target_include_directories(drops_library PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src
  ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(drops_library PRIVATE Threads::Threads)
# The program's stack as the program has it: a Boost.Context fiber where Boost is found.
if(boost_context_FOUND)
  target_link_libraries(drops_library PRIVATE Boost::context)
  target_compile_definitions(drops_library PRIVATE DROPS_BOOST_CONTEXT)
endif()
# The symbols of the standard library's templates would be exported too; the version
# script keeps the C API alone, and every symbol the library needs must be found.
target_link_options(drops_library PRIVATE
  "LINKER:--version-script=${CMAKE_SOURCE_DIR}/cmake/libdrops.map" "LINKER:--no-undefined")
set_property(TARGET drops_library APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_SOURCE_DIR}/cmake/libdrops.map)
# Built with the program, so that an install right after building it has the library too.
add_dependencies(drops drops_library)
install(TARGETS drops_library
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/drops)

# The pkg-config file finds the prefix from its own place, so it holds wherever the files
# are installed (cmake --install --prefix).
file(RELATIVE_PATH drops_pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_SOURCE_DIR}/cmake/drops.pc.in ${CMAKE_BINARY_DIR}/drops.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/drops.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Python module beside the library in the build folder, so that `python3 -c 'import
# drops'` works there; installed where Debian's python3 finds local modules.
configure_file(${CMAKE_SOURCE_DIR}/python/drops.py ${CMAKE_BINARY_DIR}/drops.py COPYONLY)
set(DROPS_PYTHON_DIR lib/python3/dist-packages CACHE PATH
  "Where the Python module is installed (relative to the prefix)")
install(FILES ${CMAKE_BINARY_DIR}/drops.py DESTINATION ${DROPS_PYTHON_DIR})
