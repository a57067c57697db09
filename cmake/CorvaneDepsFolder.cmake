# The folder outside the repository where scripts/setup-deps.sh keeps what Debian does not package
# (onnxruntime), and where the build looks for it: $CORVANE_DEPS_DIR when set and not empty, else
# $XDG_CACHE_HOME/corvane-deps when that is set and not empty, else $HOME/.cache/corvane-deps. The build
# includes this file; setup-deps.sh runs it as a script (cmake -P), which prints the folder, so both always
# name the same one.
function(corvane_deps_folder var)
  if(NOT "$ENV{CORVANE_DEPS_DIR}" STREQUAL "")
    set(folder "$ENV{CORVANE_DEPS_DIR}")
    if(NOT IS_ABSOLUTE "${folder}")
      message(FATAL_ERROR "CORVANE_DEPS_DIR must be an absolute folder, not \"${folder}\"")
    endif()
  elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(folder "$ENV{XDG_CACHE_HOME}/corvane-deps")
  else()
    set(folder "$ENV{HOME}/.cache/corvane-deps")
  endif()
  set(${var} "${folder}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  corvane_deps_folder(folder)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${folder}")
endif()
