# Shared build rules: warnings in our own code (errors in the checked trees),
# sanitizers in the test build, and one-line helpers for libraries, programs,
# tests and benches.

# Warnings are on everywhere. They stop the build only where the checks run
# (the test tree and CI's optimised tree): a user's build must not fail because
# a newer compiler learnt a new warning.
option(ZELVORA_WERROR "Treat compiler warnings as errors" OFF)
set(ZELVORA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wnull-dereference)
if(ZELVORA_WERROR)
  list(APPEND ZELVORA_WARNINGS -Werror)
endif()

if(ZELVORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Where tests find the programs (engine as the kopia sidecar, service, desktop).
set(ZELVORA_BIN_DIR ${CMAKE_BINARY_DIR}/bin)

function(zelvora_defaults target)
  target_compile_options(${target} PRIVATE ${ZELVORA_WARNINGS})
  target_compile_definitions(${target} PRIVATE ZELVORA_VERSION="${PROJECT_VERSION}")
endfunction()

# zelvora_library(name SOURCES a.cpp b.cpp LIBS dep1 dep2 [PUBLIC_LIBS ...])
# The repository root is the include root: #include "core/crypto/secret_bytes.h".
function(zelvora_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS} ${L_LIBS})
  zelvora_defaults(${name})
endfunction()

# zelvora_program(name SOURCES ... LIBS ...)
function(zelvora_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  zelvora_defaults(${name})
endfunction()

# zelvora_test(name SOURCES ... LIBS ... [TIMEOUT s] [LABELS ...])
# One GoogleTest binary, one CTest entry. Tests get ZELVORA_BIN_DIR in their
# environment to find the programs they run for real.
function(zelvora_test name)
  if(NOT ZELVORA_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  zelvora_defaults(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  # A skipped GoogleTest case is a skip to ctest too (never a pass), and a
  # binary that ran no test at all fails. Under ctest a test may not skip at
  # all (base/testing/skip_by_hand.h); scripts/test counts a skip as a failure.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
    ENVIRONMENT "ZELVORA_BIN_DIR=${ZELVORA_BIN_DIR};ZELVORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
    FAIL_REGULAR_EXPRESSION "Running 0 tests from")
endfunction()

# zelvora_bench(name SOURCES ... LIBS ...): a Google Benchmark program in bin/,
# built on demand: `cmake --build build --target NAME`, or every bench with
# the target zelvora-benches. A plain build of the tree leaves them out.
function(zelvora_bench name)
  if(NOT ZELVORA_BENCHES)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${B_SOURCES})
  add_dependencies(zelvora-benches ${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  zelvora_defaults(${name})
endfunction()
