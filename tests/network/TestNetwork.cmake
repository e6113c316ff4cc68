# Tests that run on a throw-away test network of network namespaces (see
# testnet.py). Include this file from a tests/<folder>/CMakeLists.txt, then
#   orvane_add_netns_test(tst_name LIBS <libs> [HOSTS h1=0,1 h2=0 ...] [TIMEOUT s] [SPLIT])
# builds tst_name.cpp like orvane_add_test and runs it on the first host of
# the network, labelled "netns". The network is removed when the test ends,
# also when it fails; one killed outright is removed by the cleanup fixture.
include_guard(GLOBAL)

set(ORVANE_TESTNET_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/testnet.py)

function(orvane_add_netns_test name)
  cmake_parse_arguments(ARG "SPLIT" "TIMEOUT" "SOURCES;LIBS;HOSTS" ${ARGN})
  add_executable(${name} ${name}.cpp ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE orvane_testnetwork orvane_testsupport ${ARG_LIBS})
  target_precompile_headers(${name} REUSE_FROM orvane_testsupport)
  orvane_test_moc(${name} ${name}.cpp ${ARG_SOURCES})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_property(TARGET ${name} PROPERTY ORVANE_NETNS_HOSTS ${ARG_HOSTS})
  if(NOT ARG_SPLIT)
    _orvane_netns_ctest(${name} ${name} ${ARG_TIMEOUT})
  endif()
endfunction()

# orvane_add_netns_test_part(tst_name <part> [TIMEOUT s] RUN <QtTest arguments>...)
# A program added with SPLIT runs as several CTest tests, "tst_name_<part>",
# each on a network of its own and with a time limit of its own: RUN names
# the test functions it runs (or "function:row" for single rows).
function(orvane_add_netns_test_part name part)
  cmake_parse_arguments(ARG "" "TIMEOUT" "RUN" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  _orvane_netns_ctest(${name}_${part} ${name} ${ARG_TIMEOUT} ${ARG_RUN})
  # One more test checks that the parts together run every case.
  set_property(TARGET ${name} APPEND PROPERTY ORVANE_NETNS_PARTS ${ARG_RUN})
  if(NOT TEST ${name}_parts)
    add_test(NAME ${name}_parts
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_test_parts.py
                     $<TARGET_FILE:${name}>
                     "$<TARGET_PROPERTY:${name},ORVANE_NETNS_PARTS>"
             COMMAND_EXPAND_LISTS)
    orvane_test_environment(env)
    set_tests_properties(${name}_parts PROPERTIES LABELS unit TIMEOUT 60 ENVIRONMENT "${env}")
  endif()
endfunction()

function(_orvane_netns_ctest test target timeout)
  # The harness stops the program a little before CTest would kill the
  # harness, so that it can still take the network down.
  math(EXPR inner "${timeout} - 20")
  set(hosts)
  get_property(host_list TARGET ${target} PROPERTY ORVANE_NETNS_HOSTS)
  foreach(host IN LISTS host_list)
    list(APPEND hosts --host ${host})
  endforeach()
  add_test(NAME ${test}
           COMMAND /usr/bin/python3 ${ORVANE_TESTNET_SCRIPT} run ${hosts} --timeout ${inner}
                   -- $<TARGET_FILE:${target}> ${ARGN})
  orvane_test_environment(env)
  orvane_test_watchdog(env ${timeout} 30)
  set_tests_properties(${test} PROPERTIES LABELS "netns;integration" TIMEOUT ${timeout}
                       ENVIRONMENT "${env}" SKIP_RETURN_CODE 77
                       FIXTURES_REQUIRED orvane_testnet)
endfunction()

add_subdirectory(${CMAKE_CURRENT_LIST_DIR} ${PROJECT_BINARY_DIR}/tests/network)
