# Run by ctest before the tests (included from the file that ov_test writes):
# lists the cases of one test executable and adds one ctest test per suite,
# or per part of a large suite, each running its cases in one process with
# --gtest_filter. Under Wine a process start is the larger part of most
# cases, so a process per case made the suite several times slower.
#
# gtest's own lines ([ RUN ], [       OK ], [  FAILED  ]) in each test's
# output name the cases and their results; tools/failure-lines.awk reads
# them back from ctest's log.
#
# Cases named by OWN_PROCESS (gtest filter patterns) keep a process of their
# own: they depend on a state of the process that only its start gives.
# Suites named in ONE_CORE (as their sources name them) take the one-core
# lock (resource ov_one_core).

cmake_minimum_required(VERSION 3.16)

# ov_add_suite_test(NAME FILTER COUNT ONE_CORE MS): one ctest test; MS, the
# milliseconds its cases took when last timed.
function(_ov_add_suite_test name filter count one_core ms)
  # The time-out a case had on its own, and a minute more for each further
  # case: a case that hangs is still caught, a long part is not cut off.
  math(EXPR timeout "${OV_CASE_TIMEOUT} + 60 * (${count} - 1)")
  set(command "${OV_EMULATOR}" "${OV_EXECUTABLE}" "--gtest_filter=${filter}")
  set(line "add_test([==[${name}]==]")
  foreach(arg ${command})
    string(APPEND line " [==[${arg}]==]")
  endforeach()
  string(APPEND line ")\n")
  string(APPEND line "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${timeout}")
  string(APPEND line " ENVIRONMENT [==[${OV_ENVIRONMENT}]==] LABELS [==[${OV_LABEL}]==]")
  if(one_core)
    # The tests under the lock run one after another, the longest chain of
    # a run: a cost above any other test's puts the next of them first
    # whenever the lock is free, instead of leaving it idle while a slot
    # goes to a test that could run beside them at any time.
    math(EXPR cost "100000 + ${ms} / 1000")
    string(APPEND line " RESOURCE_LOCK ov_one_core COST ${cost}")
  endif()
  string(APPEND line ")\n")
  set_property(GLOBAL APPEND_STRING PROPERTY OV_SUITE_SCRIPT "${line}")
endfunction()

# True when the case suite.name matches one of the gtest patterns.
function(_ov_matches out suite name patterns)
  set(${out} FALSE PARENT_SCOPE)
  foreach(pattern ${patterns})
    string(REPLACE "." "\\." regex "${pattern}")
    string(REPLACE "*" ".*" regex "${regex}")
    string(REPLACE "?" "." regex "${regex}")
    if("${suite}.${name}" MATCHES "^${regex}$")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# True when the suite is one of ONE_CORE's, as its source names it: a
# parameterised suite is listed behind its instantiation's prefix.
function(_ov_one_core out suite)
  set(${out} FALSE PARENT_SCOPE)
  foreach(name ${OV_ONE_CORE})
    if(suite STREQUAL name OR suite MATCHES "/${name}$")
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# The time a case took when it last ran (CASE_TIMES, written by tools/test
# from ctest's log), in milliseconds; OV_UNKNOWN_MS for a case never timed.
function(_ov_case_ms out suite name)
  if(DEFINED "ov_ms_${suite}.${name}")
    set(${out} "${ov_ms_${suite}.${name}}" PARENT_SCOPE)
  else()
    set(${out} ${OV_UNKNOWN_MS} PARENT_SCOPE)
  endif()
endfunction()

# Adds the tests of one suite: its cases in parts, in the order gtest lists
# them, a part closed once it holds OV_PART_SIZE cases or OV_PART_MS of
# their last measured time, so that long cases run side by side (a case
# longer than that alone). A suite in one part is named "Suite", else
# "Suite.part1", ... .
function(_ov_flush_suite suite cases whole)
  if(NOT cases)
    return()
  endif()
  _ov_one_core(one_core "${suite}")
  set(parts "")
  set(filter "")
  set(count 0)
  set(ms 0)
  set(counts "")
  set(part_ms "")
  foreach(name ${cases})
    _ov_case_ms(case_ms "${suite}" "${name}")
    math(EXPR with_case "${ms} + ${case_ms}")
    if(count GREATER 0 AND (count EQUAL OV_PART_SIZE OR with_case GREATER OV_PART_MS))
      list(APPEND parts "${filter}")
      list(APPEND counts ${count})
      list(APPEND part_ms ${ms})
      set(filter "")
      set(count 0)
      set(ms 0)
    endif()
    if(NOT filter STREQUAL "")
      string(APPEND filter ":")
    endif()
    string(APPEND filter "${suite}.${name}")
    math(EXPR count "${count} + 1")
    math(EXPR ms "${ms} + ${case_ms}")
  endforeach()
  list(APPEND parts "${filter}")
  list(APPEND counts ${count})
  list(APPEND part_ms ${ms})
  list(LENGTH parts total)
  if(total EQUAL 1)
    # "Suite.*" unless a case of the suite runs in a process of its own.
    if(whole)
      set(filter "${suite}.*")
    endif()
    _ov_add_suite_test("${suite}" "${filter}" ${count} ${one_core} ${ms})
    return()
  endif()
  math(EXPR last "${total} - 1")
  foreach(i RANGE ${last})
    list(GET parts ${i} part_filter)
    list(GET counts ${i} part_count)
    list(GET part_ms ${i} this_ms)
    math(EXPR number "${i} + 1")
    _ov_add_suite_test("${suite}.part${number}" "${part_filter}" ${part_count} ${one_core} ${this_ms})
  endforeach()
endfunction()

# Reads CASE_TIMES ("Suite.Case milliseconds" a line) into ov_ms_ variables.
macro(_ov_read_case_times)
  if(EXISTS "${OV_CASE_TIMES}")
    file(STRINGS "${OV_CASE_TIMES}" _ov_timed REGEX "^[A-Za-z0-9_/]+\\.[A-Za-z0-9_/]+ [0-9]+$")
    foreach(_ov_line ${_ov_timed})
      string(REPLACE " " ";" _ov_pair "${_ov_line}")
      list(GET _ov_pair 0 _ov_case)
      list(GET _ov_pair 1 _ov_ms)
      set("ov_ms_${_ov_case}" ${_ov_ms})
    endforeach()
  endif()
endmacro()

function(ov_discover_suites)
  execute_process(
    COMMAND ${OV_EMULATOR} "${OV_EXECUTABLE}" --gtest_list_tests
    TIMEOUT ${OV_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE output
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "listing the cases of ${OV_EXECUTABLE} failed (${result}):\n${output}")
  endif()
  string(REPLACE ";" "" output "${output}")
  string(REPLACE "\r" "" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  _ov_read_case_times()
  set_property(GLOBAL PROPERTY OV_SUITE_SCRIPT "")
  set(suite "")
  set(cases "")
  set(whole TRUE)
  foreach(line ${lines})
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.( *#.*)?$")
      _ov_flush_suite("${suite}" "${cases}" ${whole})
      set(suite "${CMAKE_MATCH_1}")
      set(cases "")
      set(whole TRUE)
    elseif(line MATCHES "^  ([A-Za-z0-9_/]+)( *#.*)?$")
      set(name "${CMAKE_MATCH_1}")
      _ov_matches(own "${suite}" "${name}" "${OV_OWN_PROCESS}")
      if(own)
        _ov_one_core(one_core "${suite}")
        _ov_case_ms(own_ms "${suite}" "${name}")
        _ov_add_suite_test("${suite}.${name}" "${suite}.${name}" 1 ${one_core} ${own_ms})
        set(whole FALSE)
      else()
        list(APPEND cases "${name}")
      endif()
    endif()
  endforeach()
  _ov_flush_suite("${suite}" "${cases}" ${whole})
  get_property(script GLOBAL PROPERTY OV_SUITE_SCRIPT)
  file(WRITE "${OV_TESTS_FILE}" "${script}")
endfunction()
