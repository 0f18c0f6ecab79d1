# Shared build helpers of Lumetra/32.

option(LUMETRA_WERROR "Treat warnings as errors" OFF)
set(LUMETRA_SANITIZE "" CACHE STRING "Sanitizer build: address (address+undefined) or thread")

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Precompiled headers need these sloppiness flags for ccache to hit; the base
  # folder makes clones in other folders (CI) share the cache.
  set(_ccache ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_ccache})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_ccache})
endif()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
# Shared libraries are found beside the executable, as the program expects.
set(CMAKE_BUILD_RPATH "$ORIGIN")
set(CMAKE_INSTALL_RPATH "$ORIGIN")

# lld links the sixty-odd programs, each over the large static libraries, in a
# fraction of the default linker's time.
option(LUMETRA_LLD "Link with lld when it is installed" ON)
find_program(LUMETRA_LLD_PROGRAM ld.lld)
if(LUMETRA_LLD AND LUMETRA_LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
endif()

add_compile_options(-Wall -Wextra)
if(LUMETRA_WERROR)
  add_compile_options(-Werror)
endif()

if(LUMETRA_SANITIZE STREQUAL "address")
  # -O1, as the sanitizer advises: CI builds the whole suite this way, a fifth faster than -O2.
  string(REPLACE "-O2" "-O1" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REPLACE "-O2" "-O1" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(LUMETRA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT LUMETRA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "LUMETRA_SANITIZE must be empty, address or thread")
endif()

# CI's unsanitized pass runs only the tests paced by real time, which need code
# fast enough for the clock and no debugger: -O1 without debug information
# builds the program in about a fifth less time.
option(LUMETRA_LEAN "Optimise lightly and keep no debug information" OFF)
if(LUMETRA_LEAN)
  string(REPLACE "-O2 -g1" "-O1 -g0" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REPLACE "-O2 -g1" "-O1 -g0" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
endif()
# The build of the paced tests (scripts/test.sh --paced) compiles of each test
# program only the sources of the suites it runs there, and the helpers they may call
# (scripts/paced-sources.py): it runs a few dozen tests of a few thousand.
option(LUMETRA_PACED_ONLY "Test programs keep only the sources of tests/paced.txt's suites" OFF)
if(LUMETRA_PACED_ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/tests/paced.txt ${PROJECT_SOURCE_DIR}/tests/unsanitized.txt)
endif()

# The libFuzzer targets of tests/fuzz join the sanitized build (clang): every
# library is also instrumented for libFuzzer's coverage, so one build serves the
# sanitized test suite and the fuzzers (scripts/test.sh --sanitize, scripts/fuzz.sh).
option(LUMETRA_FUZZ "Build the libFuzzer targets too (clang, LUMETRA_SANITIZE=address)" OFF)
if(LUMETRA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT LUMETRA_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "LUMETRA_FUZZ needs clang and LUMETRA_SANITIZE=address")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# No class here declares Q_OBJECT (windows take their messages through the
# framework's own maps), so moc stays off: it gave every target an empty moc
# step and an empty unit to compile, some 250 steps of the sanitized build.
set(CMAKE_AUTOMOC OFF)

# Qt headers precompiled once per Qt-using target.
set(LUMETRA_QT_PCH
  <QtCore/QObject> <QtCore/QString> <QtCore/QVector> <QtCore/QByteArray>
  <QtCore/QList> <QtCore/QMap> <QtCore/QHash> <QtCore/QPointer>
  <QtGui/QImage> <QtGui/QPainter> <QtWidgets/QWidget> <QtWidgets/QDialog>
  <vector> <string> <memory> <functional> <cstdint> <cstring> <algorithm>)

set_property(GLOBAL PROPERTY LUMETRA_PRODUCT_LIBS "")

# Unity (jumbo) builds: a target's C++ sources compile in batches, one
# translation unit per batch, so the program's headers are parsed and the Qt
# templates instantiated once a batch instead of once a file. The batch files
# are ours, not CMake's: they include each source by its path from the top of
# the tree, so a clone in another folder still hits the compiler cache.
# A source that cannot share a unit says so with the source property
# LUMETRA_NO_UNITY; one with its own compile flags, or a generated one, stays
# apart by itself.
option(LUMETRA_UNITY "Compile each target's sources in batches" ON)
# The scan that keeps clashing files apart reads each source at configure time:
# after a file gains a file-local name another file of its target defines, a
# "redefinition" in a unity file goes away with a new configure (cmake -S . -B build).
set(LUMETRA_UNITY_BATCH 8 CACHE STRING "Sources in one unity translation unit")

# Debian's python3 first: a version manager's shim costs a second a start.
find_program(LUMETRA_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(LUMETRA_PYTHON NAMES python3)

function(_lumetra_unity_later target)
  if(LUMETRA_UNITY)
    set_property(GLOBAL APPEND PROPERTY LUMETRA_UNITY_TARGETS ${target})
  endif()
endfunction()

# lumetra_unity_batches(): called once after every folder, so a source's own
# flags, set anywhere, keep it apart. One scan for all targets.
function(lumetra_unity_batches)
  get_property(targets GLOBAL PROPERTY LUMETRA_UNITY_TARGETS)
  if(NOT targets)
    return()
  endif()
  if(NOT LUMETRA_PYTHON)
    message(STATUS "python3 not found: every source compiles by itself")
    return()
  endif()
  set(request "")
  foreach(target IN LISTS targets)
    get_target_property(srcs ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(members "")
    foreach(src IN LISTS srcs)
      if(NOT src MATCHES "\\.cpp$")
        continue()
      endif()
      get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${dir}")
      file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${abs}")
      if(rel MATCHES "^\\.\\." OR abs MATCHES "^${CMAKE_BINARY_DIR}/")
        continue()
      endif()
      set(apart FALSE)
      foreach(prop GENERATED LUMETRA_NO_UNITY COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(v "${abs}" TARGET_DIRECTORY ${target} ${prop})
        if(v)
          set(apart TRUE)
        endif()
      endforeach()
      if(NOT apart)
        list(APPEND members "${rel}")
      endif()
    endforeach()
    list(LENGTH members count)
    if(count GREATER 1)
      list(JOIN members " " line)
      string(APPEND request "${target} ${line}\n")
      set_property(GLOBAL PROPERTY LUMETRA_UNITY_MEMBERS_${target} "${members}")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/unity-request.txt" CONTENT "${request}" @ONLY)
  execute_process(
    COMMAND ${LUMETRA_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/unity-batches.py ${PROJECT_SOURCE_DIR}
            ${CMAKE_BINARY_DIR}/unity ${LUMETRA_UNITY_BATCH} ${CMAKE_BINARY_DIR}/unity-request.txt
    OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "The unity batch files could not be written")
  endif()
  string(REPLACE "\n" ";" out "${out}")
  foreach(line IN LISTS out)
    string(REPLACE " " ";" pair "${line}")
    list(GET pair 0 target)
    list(GET pair 1 file)
    target_sources(${target} PRIVATE ${file})
  endforeach()
  foreach(target IN LISTS targets)
    get_property(members GLOBAL PROPERTY LUMETRA_UNITY_MEMBERS_${target})
    foreach(rel IN LISTS members)
      set_source_files_properties("${PROJECT_SOURCE_DIR}/${rel}" TARGET_DIRECTORY ${target}
                                  PROPERTIES HEADER_FILE_ONLY ON)
    endforeach()
  endforeach()
endfunction()

# One precompiled header for every Qt library and one for every Qt test program:
# a header per target cost ~200 MB and ~10 s of compiler time each.
file(WRITE ${CMAKE_BINARY_DIR}/pch_host.cpp "// holds the shared precompiled header\n")
add_library(lumetra_pch_qt STATIC ${CMAKE_BINARY_DIR}/pch_host.cpp)
target_link_libraries(lumetra_pch_qt PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Threads::Threads)
target_precompile_headers(lumetra_pch_qt PRIVATE ${LUMETRA_QT_PCH})
set_target_properties(lumetra_pch_qt PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(lumetra_pch_test STATIC ${CMAKE_BINARY_DIR}/pch_host.cpp)
target_link_libraries(lumetra_pch_test PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets GTest::gtest Threads::Threads)
target_precompile_headers(lumetra_pch_test PRIVATE ${LUMETRA_QT_PCH} <gtest/gtest.h>)
target_compile_definitions(lumetra_pch_test PRIVATE GTEST_HAS_PTHREAD=1)
set_target_properties(lumetra_pch_test PROPERTIES POSITION_INDEPENDENT_CODE ON)
# clang writes its headers' times into a precompiled header, and ccache reuses
# none whose headers are newer than the cached one; every configure writes the
# header anew. Without the times a build in the same folder after a new
# configure, or in a fresh clone there, finds the header and every unit that
# uses it in the cache, as gcc's build always did.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(lumetra_pch_qt PRIVATE -Xclang -fno-pch-timestamp)
  target_compile_options(lumetra_pch_test PRIVATE -Xclang -fno-pch-timestamp)
endif()
# Test programs compile their own sources unoptimised, in about half the compiler
# time; the program and libraries they drive keep their optimisation.
set(LUMETRA_TEST_OPTIONS -O0)
if(LUMETRA_FUZZ)
  # No fuzz target runs a test program's own code: its coverage would be compiled for nothing.
  list(APPEND LUMETRA_TEST_OPTIONS -fno-sanitize=fuzzer-no-link)
endif()
target_compile_options(lumetra_pch_test PRIVATE ${LUMETRA_TEST_OPTIONS})

# lumetra_library(<target> [STATIC|SHARED] [QT] [PRODUCT] [OUTPUT_NAME n] [DEPS ...])
# Sources are the *.cpp/*.h of the calling folder (recursively excluding none),
# so adding a file never needs an edit here.
function(lumetra_library target)
  cmake_parse_arguments(L "STATIC;SHARED;QT;PRODUCT;NO_UNITY" "OUTPUT_NAME" "DEPS;SOURCES;EXCLUDE" ${ARGN})
  if(L_SOURCES)
    set(srcs ${L_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  foreach(x IN LISTS L_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  if(L_SHARED)
    add_library(${target} SHARED ${srcs})
  else()
    add_library(${target} STATIC ${srcs})
  endif()
  if(L_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${L_OUTPUT_NAME})
  endif()
  target_link_libraries(${target} PUBLIC ${L_DEPS} Threads::Threads)
  if(L_QT)
    target_link_libraries(${target} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)
    target_precompile_headers(${target} REUSE_FROM lumetra_pch_qt)
  endif()
  if(L_PRODUCT)
    set_property(GLOBAL APPEND PROPERTY LUMETRA_PRODUCT_LIBS ${target})
  endif()
  if(NOT L_NO_UNITY)
    _lumetra_unity_later(${target})
  endif()
endfunction()

# lumetra_test(<target> [QT] [DEPS ...]): one GoogleTest program per test folder.
# QT tests get a QApplication on the offscreen platform; every test program runs
# with a temporary configuration and data folder.
function(lumetra_test target)
  cmake_parse_arguments(T "QT" "" "DEPS;SOURCES" ${ARGN})
  if(T_SOURCES)
    set(srcs ${T_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  if(LUMETRA_PACED_ONLY)
    execute_process(
      COMMAND ${LUMETRA_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/paced-sources.py ${target}
              ${PROJECT_SOURCE_DIR}/tests/paced.txt ${PROJECT_SOURCE_DIR}/tests/unsanitized.txt -- ${srcs}
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      OUTPUT_VARIABLE srcs OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "The paced sources of ${target} could not be read")
    endif()
    string(REPLACE "\n" ";" srcs "${srcs}")
  endif()
  add_executable(${target} ${srcs})
  target_compile_options(${target} PRIVATE ${LUMETRA_TEST_OPTIONS})
  if(T_QT)
    target_link_libraries(${target} PRIVATE lumetra_testmain_qt ${T_DEPS})
    target_precompile_headers(${target} REUSE_FROM lumetra_pch_test)
  else()
    target_link_libraries(${target} PRIVATE lumetra_testmain ${T_DEPS})
  endif()
  _lumetra_unity_later(${target})
  include(GoogleTest)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# lumetra_bench(<target> [DEPS ...]): a Google Benchmark program in <build>/bench.
function(lumetra_bench target)
  cmake_parse_arguments(B "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(${target} ${B_SOURCES})
  target_link_libraries(${target} PRIVATE benchmark::benchmark ${B_DEPS})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
                        BUILD_RPATH "${CMAKE_BINARY_DIR}/bin")
  if(LUMETRA_SANITIZE)
    # A sanitized build measures nothing worth keeping: its benchmarks are built only when named.
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# lumetra_core links every product library that exists. Each links only the
# floors below it (docs/architecture.md), so no link group is needed. Tests of the
# whole program link lumetra_core; a subsystem's tests may link less.
function(lumetra_finish_program)
  get_property(libs GLOBAL PROPERTY LUMETRA_PRODUCT_LIBS)
  if(libs)
    target_link_libraries(lumetra_core INTERFACE ${libs})
  endif()
endfunction()

# lumetra_runtime_libraries(<var>): the shared libraries the program loads or
# links at run time, from libs/ and drivers/, less the variants built for the
# binding tests. The install and the program-only build both read it.
function(lumetra_runtime_libraries var)
  set(libs "")
  foreach(folder IN LISTS LUMETRA_FOLDERS)
    if(folder MATCHES "^(libs|drivers)/" AND EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
      foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        if(type STREQUAL "SHARED_LIBRARY" AND NOT t MATCHES "_(nocreate|noversion|nolatest)$")
          list(APPEND libs ${t})
        endif()
      endforeach()
    endif()
  endforeach()
  set(${var} ${libs} PARENT_SCOPE)
endfunction()

# lumetra_fuzz(<target> SOURCES ... [DEPS ...]): a libFuzzer program in the fuzz
# build; its seeds and regression inputs live in tests/fuzz/corpus/<target>.
function(lumetra_fuzz target)
  cmake_parse_arguments(F "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(${target} ${F_SOURCES})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE lumetra_fuzzenv ${F_DEPS})
  # The program's headers count on the Qt widget headers the shared precompiled
  # header brings; one of its own per target cost ~5 s each for a single source.
  target_precompile_headers(${target} REUSE_FROM lumetra_pch_qt)
  set_property(GLOBAL APPEND PROPERTY LUMETRA_FUZZ_TARGETS ${target})
endfunction()
