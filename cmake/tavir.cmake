# Build helpers shared by every folder: one static library per folder of src/,
# one test program per folder of tests/unit/ and tests/http/.

# Adds every direct subfolder of DIR that has its own CMakeLists.txt.
function(tavir_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# tavir_library(NAME [LINKS lib...]) builds tavir_NAME from every .cpp of the current folder.
function(tavir_library name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(tavir_${name} STATIC ${sources})
  target_include_directories(tavir_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(tavir_${name} PRIVATE -Wall -Wextra)
  target_link_libraries(tavir_${name} PUBLIC ${ARG_LINKS})
endfunction()

# Test code is compiled without optimisation or debug information, against one precompiled
# header of GoogleTest and nlohmann-json shared by every test program: the programs under test
# keep the build's own flags, and a clean build on two cores stays short and small on disk.
# -pthread: some libraries bring it in their flags, and the header must be built with it to be used.
set(TAVIR_TEST_COMPILE_OPTIONS -O0 -g0 -pthread)

# tavir_test_pch() makes the target whose precompiled header every test program reuses.
function(tavir_test_pch)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/tavir_test_pch.cpp "// holds the shared precompiled header\n")
  add_library(tavir_test_pch OBJECT ${CMAKE_CURRENT_BINARY_DIR}/tavir_test_pch.cpp)
  target_link_libraries(tavir_test_pch PRIVATE GTest::gtest nlohmann_json::nlohmann_json)
  target_compile_options(tavir_test_pch PRIVATE ${TAVIR_TEST_COMPILE_OPTIONS})
  target_precompile_headers(tavir_test_pch PRIVATE <gtest/gtest.h> <nlohmann/json.hpp> <string> <vector> <map>)
endfunction()

# tavir_test(NAME [LINKS lib...]) builds test_NAME from every .cpp of the current folder and
# registers each of its GoogleTest cases with CTest.
function(tavir_test name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_LINKS} tavir_testsupport GTest::gtest GTest::gtest_main)
  target_compile_options(test_${name} PRIVATE ${TAVIR_TEST_COMPILE_OPTIONS})
  target_precompile_headers(test_${name} REUSE_FROM tavir_test_pch)
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# tavir_bench(NAME [LINKS lib...]) builds bench_NAME from every .cpp of the current folder.
function(tavir_bench name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(bench_${name} ${sources})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LINKS} benchmark::benchmark)
endfunction()
