# One helper per kind of target. Our own targets get the warning set, the code
# page of their narrow literals and the Windows target version; third-party code
# (GoogleTest, zlib) is built without them.

set(OV_WARNINGS
  -Wall -Wextra -Wformat=2 -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Werror)

function(_ov_common target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${OV_WARNINGS}>
    $<$<COMPILE_LANGUAGE:CXX>:-fexec-charset=CP932>
    $<$<COMPILE_LANGUAGE:CXX>:-finput-charset=UTF-8>)
  target_compile_definitions(${target} PRIVATE
    _WIN32_WINNT=0x0501 WINVER=0x0501 _WIN32_IE=0x0600
    WIN32_LEAN_AND_MEAN NOMINMAX STRICT __USE_MINGW_ANSI_STDIO=1)
  target_compile_features(${target} PUBLIC cxx_std_17)
  # The tests' own code (their cases, fixtures and helper programs) is
  # optimised only as far as debugging allows: it takes half the time to
  # compile at -O3, which made the test programs more than half of a build.
  # The product code they link is the release build's, -O3 as shipped.
  if(OV_TEST_CODE)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Og>)
  endif()
endfunction()

# ov_library(name SOURCES ... [DEPS ...] [INCLUDE dir])
# The folder itself is the public include root, so a header is reached only
# through a linked target.
function(ov_library name)
  cmake_parse_arguments(A "" "INCLUDE" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  add_library(ov::${name} ALIAS ${name})
  _ov_common(${name})
  if(A_INCLUDE)
    target_include_directories(${name} PUBLIC ${A_INCLUDE})
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# A version block for a program; FileVersion is OV_VERSION.
function(_ov_version_resource target description)
  set(OV_RC_NAME ${target})
  set(OV_RC_DESCRIPTION ${description})
  string(REPLACE "." "," OV_VERSION_COMMAS ${OV_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
    ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
endfunction()

# ov_program(name [WIN32] SOURCES ... [DEPS ...])
function(ov_program name)
  cmake_parse_arguments(A "WIN32" "" "SOURCES;DEPS" ${ARGN})
  if(A_WIN32)
    add_executable(${name} WIN32 ${A_SOURCES})
  else()
    add_executable(${name} ${A_SOURCES})
  endif()
  _ov_common(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -static)
  _ov_version_resource(${name} ${name})
endfunction()

# The suites of the sources that take the one-core lock
# (tests/support/CoreProcessLock.h), as the sources name them. Such suites
# run one after another as far as ctest is concerned (resource
# "ov_one_core"): waiting for the lock inside a case would count against its
# time-out and keep a parallel slot idle while it waits.
function(_ov_one_core_suites out)
  set(suites)
  foreach(source ${ARGN})
    get_filename_component(path ${source} ABSOLUTE)
    if(NOT path MATCHES "\\.cpp$")
      continue()
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(READ ${path} text)
    if(NOT text MATCHES "CCoreProcessLock|CoreLockFirst|OvTestCoreProcessLock")
      continue()
    endif()
    string(REGEX MATCHALL "(TEST|TEST_F|TEST_P)\\([A-Za-z0-9_]+," found "${text}")
    foreach(entry ${found})
      string(REGEX REPLACE "^[A-Z_]+\\(([A-Za-z0-9_]+),$" "\\1" suite "${entry}")
      list(APPEND suites "${suite}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${out} "${suites}" PARENT_SCOPE)
endfunction()

# The parts a large suite is run in, one process a part: enough cases that
# a process start is a small share of a part, few enough (by count, and by
# their times in the last run) that the parts of a large suite, and its long
# cases, still run side by side. A case never timed counts as 3 s.
set(OV_TEST_PART_SIZE 16 CACHE STRING "Most cases of one suite run in one test process")
set(OV_TEST_PART_SECONDS 30 CACHE STRING "Most seconds of cases (as last timed) in one test process")

# ov_test(name SOURCES ... [DEPS ...] [OWN_PROCESS pattern ...]): one
# GoogleTest executable per library folder. At test time ctest lists its
# cases through the Wine emulator (cmake/OvTestSuites.cmake) and runs each
# suite, or each part of a large one, in one process; a case matched by an
# OWN_PROCESS gtest pattern runs in a process of its own. Each test carries
# its executable's name as a label (tools/test -L foundation_tests).
function(ov_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;OWN_PROCESS" ${ARGN})
  # CrashReport.cpp, CaseIsolation.cpp and ScreenWatch.cpp are compiled into
  # each program (not taken from the library): nothing refers to them, and a
  # linker drops unreferenced members.
  add_executable(${name} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/CrashReport.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/CaseIsolation.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/ScreenWatch.cpp)
  _ov_common(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} ov::test_support GTest::gtest GTest::gmock gtest_main)
  target_link_options(${name} PRIVATE -static)
  _ov_version_resource(${name} ${name})
  if(OV_RUN_TESTS)
    _ov_one_core_suites(one_core ${A_SOURCES})
    set(script ${PROJECT_SOURCE_DIR}/cmake/OvTestSuites.cmake)
    set(tests_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
    # tools/test keeps the cases' times of the last run here.
    set(times ${CMAKE_BINARY_DIR}/case-times.txt)
    math(EXPR part_ms "${OV_TEST_PART_SECONDS} * 1000")
    # Listed again when the executable, this file, the script or the times
    # are newer.
    file(GENERATE OUTPUT ${include_file} CONTENT
"if(EXISTS [==[$<TARGET_FILE:${name}>]==])
  if(NOT EXISTS [==[${tests_file}]==] OR
     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${name}>]==] OR
     NOT [==[${tests_file}]==] IS_NEWER_THAN \${CMAKE_CURRENT_LIST_FILE} OR
     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[${script}]==] OR
     (EXISTS [==[${times}]==] AND NOT [==[${tests_file}]==] IS_NEWER_THAN [==[${times}]==]))
    set(OV_EXECUTABLE [==[$<TARGET_FILE:${name}>]==])
    set(OV_EMULATOR [==[${CMAKE_CROSSCOMPILING_EMULATOR}]==])
    set(OV_TESTS_FILE [==[${tests_file}]==])
    set(OV_ONE_CORE [==[${one_core}]==])
    set(OV_OWN_PROCESS [==[${A_OWN_PROCESS}]==])
    set(OV_ENVIRONMENT [==[OV_SOURCE_DIR=${CMAKE_SOURCE_DIR}]==])
    set(OV_LABEL ${name})
    set(OV_CASE_TIMES [==[${times}]==])
    set(OV_PART_SIZE ${OV_TEST_PART_SIZE})
    set(OV_PART_MS ${part_ms})
    set(OV_UNKNOWN_MS 3000)
    set(OV_CASE_TIMEOUT 300)
    set(OV_DISCOVERY_TIMEOUT 120)
    include([==[${script}]==])
    ov_discover_suites()
  endif()
  include([==[${tests_file}]==])
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  endif()
endfunction()
