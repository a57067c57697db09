# Precompiled headers. Test executables share one precompiled GoogleTest; each library precompiles the
# standard and third-party headers most of its sources parse through the project's own headers.
#
# Tests: nearly every test source includes <gtest/gtest.h>, which (with the standard headers it pulls in)
# costs more to parse than many a test source itself. It is parsed once for all test executables instead
# of once per source. One precompiled header shared by every test executable, not one per target: each
# takes seconds to build and weighs about 90 MB. The test executables agree on everything a precompiled
# header must match: the code model (-fPIE), the visibility (default) and GoogleTest's own macros.
#
# Libraries: one precompiled header per library, built with that library's own flags (visibility, code
# model, definitions), so what it ships is compiled with the same flags and warnings. Only dependency
# headers go in, never the project's: a change of one of its headers rebuilds no precompiled header.
#
# A precompiled header is force-included, so a source could compile without including what it uses:
# the build with -DCORVANE_PCH=OFF is the check that every source includes what it needs.
option(CORVANE_PCH "Precompile GoogleTest for the test executables and dependency headers for the libraries" ON)

if(CORVANE_PCH AND CORVANE_BUILD_TESTS)
  # The holder builds the precompiled header: an object library of one empty source, built only for the
  # targets that read it.
  set(_corvane_pch_anchor "${CMAKE_BINARY_DIR}/pch/corvane_pch_tests.cpp")
  file(CONFIGURE OUTPUT "${_corvane_pch_anchor}" CONTENT "// Anchor of the tests' precompiled header.\n")
  add_library(corvane_pch_tests OBJECT EXCLUDE_FROM_ALL "${_corvane_pch_anchor}")
  target_link_libraries(corvane_pch_tests PRIVATE GTest::gtest)
  target_precompile_headers(corvane_pch_tests PRIVATE <gtest/gtest.h>)
  # Object libraries know -fPIC only; the executables that read this header are compiled with -fPIE.
  set_target_properties(corvane_pch_tests PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(corvane_pch_tests PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  if(CORVANE_PCH_LAUNCHER)
    set_target_properties(corvane_pch_tests PROPERTIES CXX_COMPILER_LAUNCHER "${CORVANE_PCH_LAUNCHER}")
  endif()
endif()

# corvane_precompile_tests(<executable>): the executable's C++ sources read the tests' precompiled header.
# Its C sources compile without it.
function(corvane_precompile_tests target)
  if(NOT TARGET corvane_pch_tests)
    return()
  endif()
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM corvane_pch_tests)
  # g++ 12 optimises a source that reads a precompiled header slightly differently, enough for its known
  # false reports on std::string's own inlined copy (`std::string(a) + "b"`: -Warray-bounds, then
  # -Wstringop-overflow) to appear in test sources that compile clean without it. The build with
  # -DCORVANE_PCH=OFF keeps both warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE
                           $<$<COMPILE_LANGUAGE:CXX>:-Wno-array-bounds -Wno-stringop-overflow>)
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    if(source MATCHES "\\.c$")
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  if(CORVANE_PCH_LAUNCHER)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${CORVANE_PCH_LAUNCHER}")
  endif()
endfunction()

# Standard headers that nearly every library source parses. A library takes a precompiled header only
# where a cold build measured it paying (scripts/build-cost.sh, g++ 12): the core's modules, whose sources
# are small, compile in 0.6 to 0.9 of the CPU time; the plug-in's larger modules, whose time goes to their
# own templates, gained nothing. <nlohmann/json.hpp> stays out: read from a precompiled header it made
# sources slower to compile, not faster.
set(CORVANE_PCH_STD_HEADERS <algorithm> <cmath> <functional> <map> <memory> <mutex> <optional> <ostream>
    <string> <unordered_map> <vector>)
# The geometry types of the core's public headers.
set(CORVANE_PCH_GLM_HEADERS <glm/mat4x4.hpp> <glm/vec2.hpp> <glm/vec3.hpp>)

# corvane_precompile_library(<library> <header>...): the library's sources read the given dependency
# headers from a precompiled header of its own. Libraries with a source that expands __DATE__ or __TIME__
# take none (see CORVANE_PCH_LAUNCHER).
function(corvane_precompile_library target)
  if(NOT CORVANE_PCH)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${ARGN})
  if(CORVANE_PCH_LAUNCHER)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${CORVANE_PCH_LAUNCHER}")
  endif()
  # Checked once the module's folder is read, as such options are set after the library is declared. A
  # deferred call reads its arguments when it runs: the target's name is written into it now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _corvane_skip_pch_for_own_options [[${target}]])")
endfunction()

# A source compiled with options of its own reads no precompiled header: they could disagree with the
# header's (clang refuses a precompiled header built with other sanitizer checks).
function(_corvane_skip_pch_for_own_options target)
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    get_source_file_property(options ${source} COMPILE_OPTIONS)
    if(options)
      set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
