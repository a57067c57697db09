# Compiler, language level and flags shared by every target of the project.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# Release keeps assert() live (no -DNDEBUG) for internal invariants; caller errors throw instead.
set(CMAKE_C_FLAGS_RELEASE "-O2 -g1" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -g1" CACHE STRING "" FORCE)

# Many numbers and texts of this system must come out float-exact: no contraction, never fast-math.
add_compile_options(-ffp-contract=off)
# g++ 12's straight-line (SLP) vectoriser drops double->float->double round trips it packs together
# (e.g. {double(float(a*3.0)), double(float(b*3.0)), ...} keeps the unrounded doubles).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-tree-slp-vectorize)
endif()

option(CORVANE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(CORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz preset: every library instrumented for libFuzzer's coverage and checked by the address and
# undefined-behaviour sanitizers; only the harnesses link libFuzzer's own main (fuzz/CMakeLists.txt).
option(CORVANE_FUZZ "Build the fuzz harnesses against libFuzzer (clang only)" OFF)
if(CORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz build needs clang (cmake --preset fuzz)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

option(CORVANE_TSAN "Build with ThreadSanitizer (cannot be combined with CORVANE_SANITIZE)" OFF)
if(CORVANE_TSAN)
  if(CORVANE_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer can't be used in one build")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Warnings for our own targets only (third-party headers are included as system headers).
set(CORVANE_WARNING_FLAGS -Wall -Wextra)

find_program(CCACHE_PROGRAM ccache)
# A launcher given on the command line (scripts/build-cost.sh times every step with one) wins over ccache.
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # A clean clone in another folder (as CI builds) must hit the same cache entries.
  set(_ccache_env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1)
  set(_ccache_launcher "${CMAKE_COMMAND}" -E env ${_ccache_env} "${CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER ${_ccache_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_ccache_launcher})
  # Targets that use a precompiled header (CorvanePrecompiledHeaders.cmake): ccache caches them only when
  # told that it cannot see the macros and time stamps inside the header. Sources that expand __DATE__ or
  # __TIME__ must stay in targets without one, or a cached object would keep an old build time.
  set(CORVANE_PCH_LAUNCHER "${CMAKE_COMMAND}" -E env ${_ccache_env} CCACHE_SLOPPINESS=pch_defines,time_macros
      "${CCACHE_PROGRAM}")
endif()
