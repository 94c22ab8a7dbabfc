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
find_package(ZLIB REQUIRED)

if(CMAKE_CROSSCOMPILING)
  # The converter runs here, at build time: a cross build takes one built for this machine.
  set(DROPS_HOST_CP932_CONVERTER "" CACHE FILEPATH
      "drops_cp932_converter built for the build machine (cross builds)")
  if(NOT EXISTS "${DROPS_HOST_CP932_CONVERTER}")
    message(FATAL_ERROR "a cross build needs DROPS_HOST_CP932_CONVERTER (scripts/windows)")
  endif()
  add_executable(drops_cp932_converter IMPORTED)
  set_target_properties(drops_cp932_converter PROPERTIES
    IMPORTED_LOCATION ${DROPS_HOST_CP932_CONVERTER})
else()
  add_executable(drops_cp932_converter ${CMAKE_SOURCE_DIR}/tools/cp932_converter.cpp)
  target_link_libraries(drops_cp932_converter PRIVATE ZLIB::ZLIB)
endif()

set(cp932_out ${CMAKE_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${cp932_out}/cp932_table.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${cp932_out}
  COMMAND drops_cp932_converter ${DROPS_CP932_CHARMAP} ${cp932_out}/cp932_table.cpp
  DEPENDS drops_cp932_converter ${DROPS_CP932_CHARMAP}
  COMMENT "Converting glibc's CP932 character map into the Shift-JIS tables"
  VERBATIM)

add_library(drops_cp932 STATIC ${cp932_out}/cp932_table.cpp)
target_include_directories(drops_cp932 PUBLIC ${CMAKE_SOURCE_DIR}/src)

# The console's text conversion in host/terminal uses these tables; drops_host_terminal is
# defined after this file is included, so the link is added at the end of the directory.
cmake_language(DEFER CALL target_link_libraries drops_host_terminal PUBLIC drops_cp932)
