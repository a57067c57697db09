# Every third-party package of the project, found once so that modules only link targets.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

find_package(OpenCV REQUIRED COMPONENTS core imgproc calib3d features2d flann video)
find_package(Boost 1.74 REQUIRED COMPONENTS context serialization filesystem thread system date_time)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(glm REQUIRED)
find_package(NLopt REQUIRED)
find_package(zfp REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(assimp REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)

pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)

# OpenCV's imported targets carry no include directories of their own in some Debian builds.
add_library(corvane_opencv INTERFACE)
target_include_directories(corvane_opencv SYSTEM INTERFACE ${OpenCV_INCLUDE_DIRS})
target_link_libraries(corvane_opencv INTERFACE ${OpenCV_LIBS})

# onnxruntime comes from scripts/setup-deps.sh, kept outside the repository in the folder both find alike.
# The default is worked out at every configure, so that setting CORVANE_DEPS_DIR later takes effect.
include(CorvaneDepsFolder)
set(CORVANE_ONNXRUNTIME_DIR "" CACHE PATH
    "Folder with lib/libonnxruntime.so and include/onnxruntime_c_api.h; empty: where scripts/setup-deps.sh puts it")
set(_corvane_onnxruntime_dir "${CORVANE_ONNXRUNTIME_DIR}")
if(_corvane_onnxruntime_dir STREQUAL "")
  corvane_deps_folder(_corvane_deps_folder)
  set(_corvane_onnxruntime_dir "${_corvane_deps_folder}/onnxruntime-1.10.0")
endif()
if(EXISTS "${_corvane_onnxruntime_dir}/include/onnxruntime_c_api.h")
  # Copied beside the two shared libraries (build/lib), which find it through their run path $ORIGIN:
  # the folder works wherever it is copied, with or without the cache.
  configure_file("${_corvane_onnxruntime_dir}/lib/libonnxruntime.so.1.10.0"
                 "${CMAKE_BINARY_DIR}/lib/libonnxruntime.so.1.10.0" COPYONLY)
  add_library(onnxruntime::onnxruntime SHARED IMPORTED GLOBAL)
  set_target_properties(onnxruntime::onnxruntime PROPERTIES
    IMPORTED_LOCATION "${CMAKE_BINARY_DIR}/lib/libonnxruntime.so.1.10.0"
    IMPORTED_SONAME "libonnxruntime.so.1.10.0"
    INTERFACE_INCLUDE_DIRECTORIES "${_corvane_onnxruntime_dir}/include")
else()
  message(FATAL_ERROR "onnxruntime not found in ${_corvane_onnxruntime_dir}: run scripts/setup-deps.sh "
                      "(with the same CORVANE_DEPS_DIR, XDG_CACHE_HOME and HOME as this configure)")
endif()
