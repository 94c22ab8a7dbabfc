# SPDX-License-Identifier: MIT
# The translations of drops' own texts (po/): po/ja.po compiled into the program as a sorted
# table (host/system/catalogue.h), in every build, and the target that remakes the template
# po/drops.pot from the marked texts of the sources (scripts/po-update).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(catalogue_out ${CMAKE_BINARY_DIR}/generated/catalogue_ja.cpp)
add_custom_command(
  OUTPUT ${catalogue_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/po_catalogue.py --cpp
    ${CMAKE_SOURCE_DIR}/po/ja.po ${catalogue_out} japanese_catalogue
  DEPENDS ${CMAKE_SOURCE_DIR}/po/ja.po ${CMAKE_SOURCE_DIR}/tools/po_catalogue.py
  COMMENT "Compiling the Japanese catalogue (po/ja.po)"
  VERBATIM)
target_sources(drops_host_system PRIVATE ${catalogue_out})

add_custom_target(drops_pot
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/po-update
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Remaking po/drops.pot from the marked texts, and merging it into po/ja.po"
  VERBATIM)
