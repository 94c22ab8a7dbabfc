# SPDX-License-Identifier: MIT
# The text plane's glyphs, compiled in from the Shinonome bitmap fonts (xfonts-shinonome):
# pcf2bdf turns each PCF font into BDF (it reads gzip-compressed files itself), and
# drops_font_converter turns the two BDF files into generated/font_table.cpp.
set(DROPS_FONT_DIR /usr/share/fonts/X11/misc CACHE PATH "Folder of the Shinonome PCF fonts")
set(DROPS_FONT_ANK ${DROPS_FONT_DIR}/shnm8x16r.pcf.gz CACHE FILEPATH
    "8 x 16 JIS X 0201 font")
set(DROPS_FONT_KANJI ${DROPS_FONT_DIR}/shnmk16.pcf.gz CACHE FILEPATH
    "16 x 16 JIS X 0208 font")
foreach(font_file ${DROPS_FONT_ANK} ${DROPS_FONT_KANJI})
  if(NOT EXISTS ${font_file})
    message(FATAL_ERROR "${font_file} not found: install xfonts-shinonome (scripts/deps)")
  endif()
endforeach()
find_program(PCF2BDF pcf2bdf REQUIRED)

# The converter runs here, at build time: natively a program of this build; a cross build
# takes one built for this machine (DROPS_HOST_FONT_CONVERTER, as scripts/windows gives it),
# or has the host's own compiler make one (the browser's build, scripts/web).
if(CMAKE_CROSSCOMPILING)
  set(DROPS_HOST_FONT_CONVERTER "" CACHE FILEPATH
      "drops_font_converter built for the build machine (cross builds)")
endif()
if(CMAKE_CROSSCOMPILING AND DROPS_HOST_FONT_CONVERTER)
  if(NOT EXISTS "${DROPS_HOST_FONT_CONVERTER}")
    message(FATAL_ERROR "DROPS_HOST_FONT_CONVERTER: ${DROPS_HOST_FONT_CONVERTER} not found")
  endif()
  add_executable(drops_font_converter IMPORTED)
  set_target_properties(drops_font_converter PROPERTIES
    IMPORTED_LOCATION ${DROPS_HOST_FONT_CONVERTER})
  set(font_converter drops_font_converter)
elseif(CMAKE_CROSSCOMPILING)
  find_program(DROPS_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(font_converter ${CMAKE_BINARY_DIR}/host/drops_font_converter)
  add_custom_command(OUTPUT ${font_converter}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
    COMMAND ${DROPS_HOST_CXX} -std=c++20 -O2 ${CMAKE_SOURCE_DIR}/tools/font_converter.cpp
            -o ${font_converter}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/font_converter.cpp
    COMMENT "Building the font converter for this machine"
    VERBATIM)
else()
  add_executable(drops_font_converter ${CMAKE_SOURCE_DIR}/tools/font_converter.cpp)
  set(font_converter drops_font_converter)
endif()

set(font_out ${CMAKE_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${font_out}/font_table.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${font_out}
  COMMAND ${PCF2BDF} -o ${font_out}/font_ank.bdf ${DROPS_FONT_ANK}
  COMMAND ${PCF2BDF} -o ${font_out}/font_kanji.bdf ${DROPS_FONT_KANJI}
  COMMAND ${font_converter} ${font_out}/font_ank.bdf ${font_out}/font_kanji.bdf
          ${font_out}/font_table.cpp
  DEPENDS ${font_converter} ${DROPS_FONT_ANK} ${DROPS_FONT_KANJI}
  COMMENT "Converting the Shinonome fonts into the glyph table"
  VERBATIM)

add_library(drops_font STATIC ${font_out}/font_table.cpp)
target_include_directories(drops_font PUBLIC ${CMAKE_SOURCE_DIR}/src)

# The text overlay in the platform layer draws these glyphs; drops_machine is defined after
# this file is included, so the link is added at the end of the directory.
cmake_language(DEFER CALL target_link_libraries drops_machine PUBLIC drops_font)
