# SPDX-License-Identifier: MIT
# The release's one version is project(VERSION) in CMakeLists.txt; everything else that
# names it is made from it here or at build time (drops/version.h in core.cmake, drops.pc
# and the library's file name in library.cmake). Its date is the release's own, the one its
# entry in NEWS.md gives ("## VERSION (YYYY-MM-DD)"), so that a build made on any day, from
# any folder, says the same.
file(STRINGS ${CMAKE_SOURCE_DIR}/NEWS.md drops_news_headings REGEX "^## ")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/NEWS.md)
set(DROPS_RELEASE_DATE "")
foreach(heading ${drops_news_headings})
  if(heading MATCHES "^## ([0-9.]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)$"
      AND CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    set(DROPS_RELEASE_DATE ${CMAKE_MATCH_2})
    break()
  endif()
endforeach()
if(NOT DROPS_RELEASE_DATE)
  message(FATAL_ERROR "NEWS.md has no entry \"## ${PROJECT_VERSION} (YYYY-MM-DD)\" for this "
    "version: say there what it brings, and when")
endif()

add_compile_definitions(DROPS_VERSION="${PROJECT_VERSION}")

# A file of the sources with @PROJECT_VERSION@ and @DROPS_RELEASE_DATE@ put in (and no
# other @...@ touched: the manual's key syntax has its own), rewritten only when it changes.
function(drops_versioned_file source output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" text "${text}")
  string(REPLACE "@DROPS_RELEASE_DATE@" "${DROPS_RELEASE_DATE}" text "${text}")
  file(WRITE ${output}.new "${text}")
  configure_file(${output}.new ${output} COPYONLY)
  file(REMOVE ${output}.new)
endfunction()

# drops.exe's version resource (a Windows build compiles it into the program; every build
# writes it, so that the version test reads what a Windows build would compile).
configure_file(${CMAKE_SOURCE_DIR}/cmake/drops.rc.in ${CMAKE_BINARY_DIR}/generated/drops.rc @ONLY)
