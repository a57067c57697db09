# Precompiled GoogleTest for the test executables: nearly every test source includes <gtest/gtest.h>,
# which (with the standard headers it pulls in) costs more to parse than many a test source itself. It is
# parsed once for all test executables instead of once per source.
#
# One precompiled header shared by every test executable, not one per target: each takes seconds to build
# and weighs about 90 MB. The test executables agree on everything a precompiled header must match: the
# code model (-fPIE), the visibility (default) and GoogleTest's own macros. The libraries take none: a
# precompiled header there would pay for itself in few sources, and what they ship is compiled exactly from
# what each source includes.
#
# A precompiled header is force-included, so a test source could compile without including what it uses:
# the build with -DCORVANE_PCH=OFF is the check that every source includes what it needs.
option(CORVANE_PCH "Precompile GoogleTest for the test executables" ON)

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
