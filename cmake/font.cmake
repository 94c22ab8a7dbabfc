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

if(CMAKE_CROSSCOMPILING)
  # The converter runs here, at build time: a cross build takes one built for this machine.
  set(DROPS_HOST_FONT_CONVERTER "" CACHE FILEPATH
      "drops_font_converter built for the build machine (cross builds)")
  if(NOT EXISTS "${DROPS_HOST_FONT_CONVERTER}")
    message(FATAL_ERROR "a cross build needs DROPS_HOST_FONT_CONVERTER (scripts/windows)")
  endif()
  add_executable(drops_font_converter IMPORTED)
  set_target_properties(drops_font_converter PROPERTIES
    IMPORTED_LOCATION ${DROPS_HOST_FONT_CONVERTER})
else()
  add_executable(drops_font_converter ${CMAKE_SOURCE_DIR}/tools/font_converter.cpp)
endif()

set(font_out ${CMAKE_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${font_out}/font_table.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${font_out}
  COMMAND ${PCF2BDF} -o ${font_out}/font_ank.bdf ${DROPS_FONT_ANK}
  COMMAND ${PCF2BDF} -o ${font_out}/font_kanji.bdf ${DROPS_FONT_KANJI}
  COMMAND drops_font_converter ${font_out}/font_ank.bdf ${font_out}/font_kanji.bdf
          ${font_out}/font_table.cpp
  DEPENDS drops_font_converter ${DROPS_FONT_ANK} ${DROPS_FONT_KANJI}
  COMMENT "Converting the Shinonome fonts into the glyph table"
  VERBATIM)

add_library(drops_font STATIC ${font_out}/font_table.cpp)
target_include_directories(drops_font PUBLIC ${CMAKE_SOURCE_DIR}/src)

# The text overlay in the platform layer draws these glyphs; drops_platform is defined after
# this file is included, so the link is added at the end of the directory.
cmake_language(DEFER CALL target_link_libraries drops_platform PUBLIC drops_font)
