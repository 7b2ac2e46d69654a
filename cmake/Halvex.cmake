# Shared build settings of the suite.

set(HALVEX_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-unused-parameter)
# GCC 12 reports -Wrestrict falsely for std::string concatenation at -O3 (GCC bug 105651), and
# -Wmaybe-uninitialized falsely inside std::variant once it inlines deeply; both stay errors elsewhere.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND HALVEX_WARNINGS -Wno-restrict)
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    list(APPEND HALVEX_WARNINGS -Wno-maybe-uninitialized)
  endif()
endif()

if(HALVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(HALVEX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(HALVEX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Applies the suite's warnings and checks to one of our own targets.
function(halvex_target target)
  target_compile_options(${target} PRIVATE ${HALVEX_WARNINGS})
  if(HALVEX_CHECKS)
    target_compile_definitions(${target} PUBLIC HALVEX_CHECKS=1)
  endif()
endfunction()

# halvex_library(NAME <target> [DEPS ...]): a library of every .cpp in the calling folder.
# Folders include from the source root ("host/foundation/TTLog.h").
function(halvex_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    # A layer with no sources yet still exists as a target, so that others can link it.
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${ARG_NAME} STATIC ${sources})
  target_include_directories(${ARG_NAME} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
  halvex_target(${ARG_NAME})
endfunction()

# halvex_test(NAME <target> [DEPS ...] [SOURCES ...]): one GoogleTest binary per test folder,
# of every .cpp in the calling folder unless SOURCES are given.
function(halvex_test)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${ARG_NAME} ${sources})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} halvex_test_support GTest::gtest GTest::gmock)
  halvex_target(${ARG_NAME})
  gtest_discover_tests(${ARG_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HALVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# halvex_benchmark(NAME bench_<area> DEPS ... SOURCES ...): a Google Benchmark binary; `make bench` runs bench_*.
function(halvex_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;SOURCES" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
  halvex_target(${ARG_NAME})
endfunction()

# halvex_fuzzer(NAME fuzz_<target> DEPS ... SOURCES ...): a libFuzzer target; `make fuzz` runs fuzz_*.
function(halvex_fuzzer)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;SOURCES" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
  target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  halvex_target(${ARG_NAME})
endfunction()
