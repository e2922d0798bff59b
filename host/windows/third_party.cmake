# The C libraries the core links, compiled for Windows from Debian's sources
# of the same versions the Linux build uses.
set(SRC ${LIRRA_WINDOWS_SOURCES})

# Header-only libraries, taken from the build machine's Debian packages. Only
# their own folders are exposed, never the rest of /usr/include (Linux headers).
set(LIRRA_HEADER_ONLY ${CMAKE_CURRENT_BINARY_DIR}/header_only)
file(MAKE_DIRECTORY ${LIRRA_HEADER_ONLY})
foreach(dir nlohmann highwayhash)
  if(NOT EXISTS ${LIRRA_HEADER_ONLY}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${LIRRA_HEADER_ONLY}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(lirra_json INTERFACE)
target_include_directories(lirra_json SYSTEM INTERFACE ${LIRRA_HEADER_ONLY})

# brotli: its C sources directly (its own build makes shared libraries and tools).
file(GLOB BROTLI_COMMON ${SRC}/brotli/c/common/*.c)
file(GLOB BROTLI_DEC ${SRC}/brotli/c/dec/*.c)
file(GLOB BROTLI_ENC ${SRC}/brotli/c/enc/*.c)
add_library(lirra_brotli STATIC ${BROTLI_COMMON} ${BROTLI_DEC})
target_include_directories(lirra_brotli SYSTEM PUBLIC ${SRC}/brotli/c/include)
target_compile_options(lirra_brotli PRIVATE -w)
# Only the page hosting tests pack files themselves.
add_library(lirra_brotli_encoder STATIC ${BROTLI_ENC})
target_link_libraries(lirra_brotli_encoder PUBLIC lirra_brotli)
target_compile_options(lirra_brotli_encoder PRIVATE -w)

# pcre2: its own CMake build, 8-bit with Unicode, static.
set(PCRE2_BUILD_PCRE2GREP OFF CACHE BOOL "" FORCE)
set(PCRE2_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(PCRE2_SUPPORT_UNICODE ON CACHE BOOL "" FORCE)
set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
set(BUILD_STATIC_LIBS ON CACHE BOOL "" FORCE)
add_subdirectory(${SRC}/pcre2 pcre2 EXCLUDE_FROM_ALL SYSTEM)
add_library(lirra_pcre2 INTERFACE)
target_link_libraries(lirra_pcre2 INTERFACE pcre2-8-static)
target_compile_definitions(lirra_pcre2 INTERFACE PCRE2_STATIC)

# libsodium: autotools only; the minimal build has the codecs the core uses.
include(ExternalProject)
set(SODIUM_PREFIX ${CMAKE_CURRENT_BINARY_DIR}/sodium)
set(SODIUM_CC ${CMAKE_C_COMPILER})
if(CMAKE_C_COMPILER_LAUNCHER)
  set(SODIUM_CC "${CMAKE_C_COMPILER_LAUNCHER} ${CMAKE_C_COMPILER}")
endif()
ExternalProject_Add(sodium_build
  SOURCE_DIR ${SRC}/libsodium
  PREFIX ${SODIUM_PREFIX}
  INSTALL_DIR ${SODIUM_PREFIX}
  CONFIGURE_COMMAND ${SRC}/libsodium/configure --host=x86_64-w64-mingw32 --prefix=<INSTALL_DIR>
    --disable-shared --enable-static --enable-minimal --disable-dependency-tracking --quiet "CC=${SODIUM_CC}"
  BUILD_COMMAND make -j2 --quiet
  INSTALL_COMMAND make install --quiet
  BUILD_BYPRODUCTS ${SODIUM_PREFIX}/lib/libsodium.a)
file(MAKE_DIRECTORY ${SODIUM_PREFIX}/include)
add_library(lirra_sodium STATIC IMPORTED GLOBAL)
set_target_properties(lirra_sodium PROPERTIES IMPORTED_LOCATION ${SODIUM_PREFIX}/lib/libsodium.a
  INTERFACE_INCLUDE_DIRECTORIES ${SODIUM_PREFIX}/include INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
add_dependencies(lirra_sodium sodium_build)
