# Helpers that give every module the same shape: one library target, and its test executables.

# corvane_module(<name> [CORE|PLUGIN|PLATFORM] SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# Builds a static, position-independent library `<name>` whose public headers live in
# <module>/include. Core and plug-in modules are collected and linked whole into their shared library.
function(corvane_module name)
  cmake_parse_arguments(ARG "CORE;PLUGIN;PLATFORM" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                               PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_compile_options(${name} PRIVATE ${CORVANE_WARNING_FLAGS})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_DEPS})
  endif()
  # Code linked into the two shared libraries is hidden unless exported on purpose (the C interface and
  # the host entry points): both libraries live in one process and must not bind to each other's
  # internals.
  if((ARG_CORE OR ARG_PLUGIN) AND ARG_SOURCES)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  endif()
  # Header-only modules have nothing to link into the shared libraries.
  if(ARG_CORE AND ARG_SOURCES)
    set_property(GLOBAL APPEND PROPERTY CORVANE_CORE_MODULES ${name})
  elseif(ARG_PLUGIN AND ARG_SOURCES)
    set_property(GLOBAL APPEND PROPERTY CORVANE_PLUGIN_MODULES ${name})
  endif()
endfunction()

# corvane_tests(<name> LABELS ... SOURCES ... LINK ... [ENVIRONMENT ...] [SERIAL])
# One GoogleTest executable of a module; a module has its main `<module>_tests` and, beside it, one for each
# group of tests that needs a process of its own, an OpenGL context or minutes of work. Every test runs with HOME and XDG_CACHE_HOME in a folder of
# its own under the build tree, so nothing touches the real user's settings or caches.
function(corvane_tests name)
  if(NOT CORVANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "SERIAL" "" "LABELS;SOURCES;LINK;ENVIRONMENT" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNING_FLAGS})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} corvane_test_main GTest::gmock GTest::gtest Threads::Threads)
  corvane_precompile_tests(${name})
  # Header-only helpers every test may use (testsupport/...).
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/testing/include")
  # The test main (compiled once, testing/test_main.cpp) sets HOME, XDG_CACHE_HOME and the Mesa switch
  # itself: ENVIRONMENT lists do not survive gtest_discover_tests intact. Extra variables (one per
  # executable) go through ENVIRONMENT. A generated source tells the executable its name and where the build
  # and source trees lie from its own folder (testsupport/BuildTree.h), as relative paths only: an absolute
  # path in a compiled source would make a clone at another path miss the compiler cache.
  file(RELATIVE_PATH source_tree_from_build_tree "${CMAKE_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
  if(NOT source_tree_from_build_tree)
    set(source_tree_from_build_tree .)
  endif()
  set(tree_source "${CMAKE_CURRENT_BINARY_DIR}/${name}_build_tree.cpp")
  file(GENERATE OUTPUT "${tree_source}" CONTENT
       "extern char const corvaneTestName[] = \"${name}\";
extern char const corvaneBuildTreeFromExecutable[] = \"$<PATH:RELATIVE_PATH,${CMAKE_BINARY_DIR},$<TARGET_FILE_DIR:${name}>>\";
extern char const corvaneSourceTreeFromBuildTree[] = \"${source_tree_from_build_tree}\";
")
  target_sources(${name} PRIVATE "${tree_source}")
  set_source_files_properties("${tree_source}" TARGET_DIRECTORY ${name} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  set(properties "")
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  # SERIAL: tests that work for a set wall-clock time run alone, so other tests' load can't cut them short.
  if(ARG_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  # Labels are set once the tests are discovered, from the list gtest_discover_tests leaves in <name>_TESTS:
  # through its PROPERTIES a list of labels loses all but the first (the second is read as a property name).
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  set(labels_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(CONFIGURE OUTPUT "${labels_script}" @ONLY CONTENT
       "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_script}")
endfunction()

# corvane_build_tree_path(<var> <path>): <path>, a path or generator expression inside the build folder, as
# a path relative to it, for a test to find with testsupport::buildTreePath(). Compiled into a source as an
# absolute path, it would make a clone at another path miss the compiler cache.
function(corvane_build_tree_path var path)
  set(${var} "$<PATH:RELATIVE_PATH,${path},${CMAKE_BINARY_DIR}>" PARENT_SCOPE)
endfunction()

# corvane_source_tree_path(<var> <path>): <path>, inside the source tree, relative to its top, for
# testsupport::sourceTreePath(), for the same reason.
function(corvane_source_tree_path var path)
  file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
  set(${var} "${relative}" PARENT_SCOPE)
endfunction()

# corvane_add_modules(<folder> <module>...): adds the modules that exist so far, in dependency order.
function(corvane_add_modules folder)
  foreach(module ${ARGN})
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${module}/CMakeLists.txt")
      add_subdirectory(${module})
    endif()
  endforeach()
endfunction()

# corvane_shared_library(<name> <modules property>): one shared library made of every module archive
# registered under the given global property, each linked whole. Modules reach each other through their
# usage requirements too, which CMake's WHOLE_ARCHIVE link feature refuses to mix with plain links, so
# the archives are wrapped in --whole-archive by hand and the targets linked again for their deps.
function(corvane_shared_library name property)
  get_property(modules GLOBAL PROPERTY ${property})
  if(NOT modules)
    return()
  endif()
  add_library(${name} SHARED "${CMAKE_CURRENT_SOURCE_DIR}/library.cpp")
  set(archives "")
  foreach(module ${modules})
    list(APPEND archives "$<TARGET_FILE:${module}>")
  endforeach()
  target_link_libraries(${name} PRIVATE -Wl,--whole-archive ${archives} -Wl,--no-whole-archive ${modules})
  set_target_properties(${name} PROPERTIES BUILD_RPATH_USE_ORIGIN ON INSTALL_RPATH "$ORIGIN")
endfunction()
