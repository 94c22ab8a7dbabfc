# SPDX-License-Identifier: MIT
# Microsoft's Shift-JIS (CP932) for the console's text, compiled in from glibc's character
# map (the `locales` package): drops_cp932_converter turns it into generated/cp932_table.cpp,
# so that static, musl and Windows builds convert exactly as a glibc build does, without
# iconv.
set(DROPS_CP932_CHARMAP /usr/share/i18n/charmaps/WINDOWS-31J.gz CACHE FILEPATH
    "glibc's WINDOWS-31J (CP932) character map")
if(NOT EXISTS ${DROPS_CP932_CHARMAP})
  message(FATAL_ERROR "${DROPS_CP932_CHARMAP} not found: install locales (scripts/deps)")
endif()

# The converter runs here, at build time: natively a program of this build; a cross build
# takes one built for this machine (DROPS_HOST_CP932_CONVERTER, as scripts/windows gives it),
# or has the host's own compiler make one (the browser's build, scripts/web).
if(CMAKE_CROSSCOMPILING)
  set(DROPS_HOST_CP932_CONVERTER "" CACHE FILEPATH
      "drops_cp932_converter built for the build machine (cross builds)")
endif()
if(CMAKE_CROSSCOMPILING AND DROPS_HOST_CP932_CONVERTER)
  if(NOT EXISTS "${DROPS_HOST_CP932_CONVERTER}")
    message(FATAL_ERROR "DROPS_HOST_CP932_CONVERTER: ${DROPS_HOST_CP932_CONVERTER} not found")
  endif()
  set(cp932_converter ${DROPS_HOST_CP932_CONVERTER})
elseif(CMAKE_CROSSCOMPILING)
  find_program(DROPS_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(cp932_converter ${CMAKE_BINARY_DIR}/host/drops_cp932_converter)
  add_custom_command(OUTPUT ${cp932_converter}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
    COMMAND ${DROPS_HOST_CXX} -std=c++20 -O2 ${CMAKE_SOURCE_DIR}/tools/cp932_converter.cpp -lz
            -o ${cp932_converter}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/cp932_converter.cpp
    COMMENT "Building the CP932 converter for this machine"
    VERBATIM)
else()
  find_package(ZLIB REQUIRED)
  add_executable(drops_cp932_converter ${CMAKE_SOURCE_DIR}/tools/cp932_converter.cpp)
  target_link_libraries(drops_cp932_converter PRIVATE ZLIB::ZLIB)
  set(cp932_converter drops_cp932_converter)
endif()

set(cp932_out ${CMAKE_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${cp932_out}/cp932_table.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${cp932_out}
  COMMAND ${cp932_converter} ${DROPS_CP932_CHARMAP} ${cp932_out}/cp932_table.cpp
  DEPENDS ${cp932_converter} ${DROPS_CP932_CHARMAP}
  COMMENT "Converting glibc's CP932 character map into the Shift-JIS tables"
  VERBATIM)

add_library(drops_cp932 STATIC ${cp932_out}/cp932_table.cpp)
target_include_directories(drops_cp932 PUBLIC ${CMAKE_SOURCE_DIR}/src)

# The console's text conversion in host/terminal uses these tables; drops_host_terminal is
# defined after this file is included, so the link is added at the end of the directory.
# (The browser's build has no drops_host_terminal: its key scripts link the tables.)
if(NOT EMSCRIPTEN)
  cmake_language(DEFER CALL target_link_libraries drops_host_terminal PUBLIC drops_cp932)
endif()
