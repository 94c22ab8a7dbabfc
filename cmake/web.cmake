# SPDX-License-Identifier: MIT
# The browser's build, made by Emscripten's toolchain (emcmake cmake): the same layers and
# font table as the native build, linked into drops.js and drops.wasm, with the page's own
# files copied beside them into ${DROPS_WEB_SITE}.
set(DROPS_WEB_SITE ${CMAKE_BINARY_DIR}/site CACHE PATH "Folder the page is built into")
# Release: -O2 (and assertions kept, as natively); Debug: no optimisation, with the
# toolchain's own run-time checks.
set(CMAKE_CXX_FLAGS_RELEASE "-O2")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "-O2")
set(CMAKE_CXX_FLAGS_DEBUG "-O0 -g")
set(CMAKE_EXE_LINKER_FLAGS_DEBUG "-O0 -g -sASSERTIONS=2")

# JavaScript-based exceptions with Asyncify: the page suspends the program's stack at a
# display refresh, and run-time errors still unwind through it (-fwasm-exceptions together
# with Asyncify makes Emscripten's optimiser abort). A whole run makes about 4,000 calls
# through the exception wrappers, none of them on its hot paths. Memory is copied and
# filled by the engine's own instructions (bulk memory), not by a loop in the program.
add_compile_options(-fexceptions -mbulk-memory)
add_link_options(-fexceptions -mbulk-memory)

# The core's layers and glyphs, as natively (the font converter built by the host's
# compiler).
include(${CMAKE_SOURCE_DIR}/cmake/core.cmake)

# The C API's functions, as the page calls them: every drops_ function drops/drops.h declares.
file(STRINGS ${CMAKE_SOURCE_DIR}/include/drops/drops.h api_lines REGEX "^[A-Za-z].* \\**drops_[a-z_]*\\(")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/include/drops/drops.h)
set(exports _malloc _free)
foreach(line ${api_lines})
  string(REGEX MATCH "drops_[a-z_]*\\(" function "${line}")
  string(REPLACE "(" "" function "${function}")
  list(APPEND exports _${function})
endforeach()
# The page's key scripts and key files, read by the program's own parser (below).
list(APPEND exports _drops_web_read_keys)
list(JOIN exports "," exports)

# The program is the layers' archives; its one source of its own is empty.
file(WRITE ${CMAKE_BINARY_DIR}/generated/web_program.cpp "// The page's program: the C API, from drops_session.\n")
# Binaryen inlines functions of up to 80 of its size units, not 2, into their callers:
# every call between functions that Asyncify instruments costs checks at both ends, and
# the program's small operations (set a point, convert a coordinate, a loop's test) are
# such calls. The whole run takes about a tenth less time; drops.wasm grows by 60 KB
# (10 KB compressed).
set(web_link_options -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH -sMODULARIZE
  -sBINARYEN_EXTRA_PASSES=--always-inline-max-function-size=80
  -sEXPORT_NAME=createDropsModule -sENVIRONMENT=web,node -sEXPORTED_FUNCTIONS=${exports}
  -sEXPORTED_RUNTIME_METHODS=HEAPU8,HEAP32,HEAPU32,HEAPF64)
find_package(Python3 COMPONENTS Interpreter REQUIRED)

# The program suspends at a display refresh (the clock's stop, once the refresh has been
# delivered). Asyncify instruments only the functions that can be on its stack then: a
# first link, with Asyncify's own analysis (every function that calls through any pointer)
# and the names kept, is read by tools/web_suspend_list.py, which follows the calls from the
# program to the suspension.
# The Debug build, where nothing is inlined and speed does not matter, keeps Asyncify's own
# analysis.
set(probe_folder ${CMAKE_BINARY_DIR}/suspend-probe)
add_executable(drops_web_probe EXCLUDE_FROM_ALL ${CMAKE_BINARY_DIR}/generated/web_program.cpp)
set_target_properties(drops_web_probe PROPERTIES OUTPUT_NAME probe SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${probe_folder})
target_link_libraries(drops_web_probe PRIVATE drops_session drops_web_keys)
target_link_options(drops_web_probe PRIVATE ${web_link_options}
  -sASYNCIFY_IMPORTS=drops_web_suspend --profiling-funcs)
# Emscripten's JavaScript optimiser needs acorn, which a Node from elsewhere finds in
# Debian's folder only (as scripts/web says): both links are run with it on NODE_PATH.
set(node_path /usr/share/nodejs)
if(DEFINED ENV{NODE_PATH})
  string(APPEND node_path ":$ENV{NODE_PATH}")
endif()
set(link_with_node_path "${CMAKE_COMMAND} -E env NODE_PATH=${node_path}")
set_property(TARGET drops_web_probe PROPERTY RULE_LAUNCH_LINK ${link_with_node_path})
find_program(DROPS_WASM_DIS wasm-dis REQUIRED)
set(suspend_only ${CMAKE_BINARY_DIR}/generated/asyncify_only.txt)
set(suspend_imports ${CMAKE_BINARY_DIR}/generated/asyncify_imports.txt)
add_custom_command(OUTPUT ${suspend_only} ${suspend_imports}
  COMMAND ${DROPS_WASM_DIS} ${probe_folder}/probe.wasm -o ${probe_folder}/probe.wat
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/web_suspend_list.py
    ${probe_folder}/probe.wat ${CMAKE_SOURCE_DIR}/cmake/web_suspend_sites.txt
    ${suspend_only} ${suspend_imports}
  DEPENDS drops_web_probe ${CMAKE_SOURCE_DIR}/tools/web_suspend_list.py
    ${CMAKE_SOURCE_DIR}/cmake/web_suspend_sites.txt
  COMMENT "The functions the program can suspend in"
  VERBATIM)
add_custom_target(drops_web_suspend_list DEPENDS ${suspend_only} ${suspend_imports})

add_executable(drops_web ${CMAKE_BINARY_DIR}/generated/web_program.cpp)
set_target_properties(drops_web PROPERTIES OUTPUT_NAME drops SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${DROPS_WEB_SITE})
target_link_libraries(drops_web PRIVATE drops_session drops_web_keys)
set_property(TARGET drops_web PROPERTY RULE_LAUNCH_LINK ${link_with_node_path})
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_link_options(drops_web PRIVATE ${web_link_options} -sASYNCIFY_IMPORTS=drops_web_suspend)
else()
  add_dependencies(drops_web drops_web_suspend_list)
  set_property(TARGET drops_web APPEND PROPERTY LINK_DEPENDS ${suspend_only} ${suspend_imports})
  target_link_options(drops_web PRIVATE ${web_link_options} -sASYNCIFY_IGNORE_INDIRECT
    -sASYNCIFY_IMPORTS=@${suspend_imports} -sASYNCIFY_ONLY=@${suspend_only})
endif()

# The page's key scripts and key files (a link's keys=, a file given to the page) go through
# the parser drops --keys uses (host/cli/key_script.cpp, with what it needs of the host:
# the quoting of values, the Shift-JIS table, its messages' Japanese), by
# drops_web_read_keys (host/web/page_keys.cpp). The parser formats its messages itself:
# of fmt only the declarations in the host's language header are compiled, from Debian's
# headers, and no fmt code is linked.
include(${CMAKE_SOURCE_DIR}/cmake/cp932.cmake)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
# Debian's fmt headers alone are copied beside the build: the system's include folder would
# bring the host's C library headers in with them.
find_path(DROPS_FMT_HEADERS fmt/format.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT DROPS_FMT_HEADERS)
  message(FATAL_ERROR "fmt's headers not found: install libfmt-dev (scripts/deps)")
endif()
set(web_include ${CMAKE_BINARY_DIR}/web-include)
file(COPY ${DROPS_FMT_HEADERS}/fmt DESTINATION ${web_include})
set(key_sources ${CMAKE_SOURCE_DIR}/src/host/cli/key_script.cpp
  ${CMAKE_SOURCE_DIR}/src/host/cli/shown_value.cpp ${CMAKE_SOURCE_DIR}/src/host/terminal/shown_text.cpp
  ${CMAKE_SOURCE_DIR}/src/host/terminal/console_encoding.cpp
  ${CMAKE_SOURCE_DIR}/src/host/system/language.cpp)
set(key_catalogue ${CMAKE_BINARY_DIR}/generated/catalogue_keys_ja.cpp)
add_custom_command(OUTPUT ${key_catalogue}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/po_catalogue.py --cpp
    ${CMAKE_SOURCE_DIR}/po/ja.po ${key_catalogue} japanese_catalogue src/host/cli/key_script.cpp
  DEPENDS ${CMAKE_SOURCE_DIR}/po/ja.po ${CMAKE_SOURCE_DIR}/tools/po_catalogue.py
  COMMENT "Compiling the Japanese of the key scripts' messages (po/ja.po)"
  VERBATIM)
add_library(drops_web_keys STATIC ${CMAKE_SOURCE_DIR}/src/host/web/page_keys.cpp ${key_sources}
  ${key_catalogue})
target_include_directories(drops_web_keys PRIVATE ${web_include})
target_link_libraries(drops_web_keys PUBLIC drops_session drops_cp932)

# The page's own files beside the program.
file(GLOB page_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
list(APPEND page_files ${CMAKE_SOURCE_DIR}/data/drops.svg)
set(page_outputs)
foreach(file ${page_files})
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${DROPS_WEB_SITE}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${DROPS_WEB_SITE}/${name}
    DEPENDS ${file} VERBATIM)
  list(APPEND page_outputs ${DROPS_WEB_SITE}/${name})
endforeach()
# The page's texts in each language of po/ (English is the page's own): a catalogue of the
# texts of web/ (lang/LANG.json) and the manifest with its name and description in it.
file(GLOB catalogues CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
foreach(catalogue ${catalogues})
  get_filename_component(lang ${catalogue} NAME_WE)
  add_custom_command(OUTPUT ${DROPS_WEB_SITE}/lang/${lang}.json ${DROPS_WEB_SITE}/manifest.${lang}.webmanifest
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DROPS_WEB_SITE}/lang
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/po_catalogue.py --json ${catalogue}
      ${DROPS_WEB_SITE}/lang/${lang}.json web
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/po_catalogue.py --manifest ${catalogue}
      ${DROPS_WEB_SITE}/manifest.${lang}.webmanifest ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest ${lang}
    DEPENDS ${catalogue} ${CMAKE_SOURCE_DIR}/tools/po_catalogue.py ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest
    COMMENT "The page's texts in ${lang}"
    VERBATIM)
  list(APPEND page_outputs ${DROPS_WEB_SITE}/lang/${lang}.json ${DROPS_WEB_SITE}/manifest.${lang}.webmanifest)
endforeach()
add_custom_target(drops_page ALL DEPENDS ${page_outputs})

# The program's two large files also pre-compressed beside them (gzip -9), for a server
# that sends a .gz in place of the file to a browser that accepts it.
find_program(DROPS_GZIP gzip REQUIRED)
add_custom_command(TARGET drops_web POST_BUILD
  COMMAND ${DROPS_GZIP} -9 -n -k -f ${DROPS_WEB_SITE}/drops.wasm ${DROPS_WEB_SITE}/drops.js
  COMMENT "Compressing drops.wasm and drops.js"
  VERBATIM)
