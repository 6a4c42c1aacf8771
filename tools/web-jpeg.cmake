# libjpeg-turbo for WebAssembly, as the imported target JPEG::JPEG (and
# JPEG_FOUND) that find_package(JPEG) gives natively: Debian's source of
# the version installed here (fetch-jpeg-source.sh, once per build
# folder), built as a static library without SIMD.
include(ExternalProject)
set(jpeg_web ${CMAKE_BINARY_DIR}/libjpeg-turbo)
ExternalProject_Add(libjpeg_turbo_web
  PREFIX ${jpeg_web}
  SOURCE_DIR ${jpeg_web}/source
  BINARY_DIR ${jpeg_web}/build
  DOWNLOAD_COMMAND ${CMAKE_CURRENT_LIST_DIR}/fetch-jpeg-source.sh ${jpeg_web}/source
  # Emscripten 3.1.6's CMake finds no type sizes (check_type_size gives
  # 9): wasm32 has 4-byte size_t and long.
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
             -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
             -DSIZE_T=4 -DUNSIGNED_LONG=4
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target jpeg-static
  BUILD_BYPRODUCTS ${jpeg_web}/build/libjpeg.a
  INSTALL_COMMAND ""
  LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
# jpeglib.h in the source, jconfig.h in the build; both must exist now.
file(MAKE_DIRECTORY ${jpeg_web}/source ${jpeg_web}/build)
add_library(JPEG::JPEG STATIC IMPORTED)
set_target_properties(JPEG::JPEG PROPERTIES
  IMPORTED_LOCATION ${jpeg_web}/build/libjpeg.a
  INTERFACE_INCLUDE_DIRECTORIES "${jpeg_web}/source;${jpeg_web}/build")
add_dependencies(JPEG::JPEG libjpeg_turbo_web)
set(JPEG_FOUND TRUE)
