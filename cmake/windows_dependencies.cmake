# The libraries of the Windows cross build. OpenSSL: static, built by scripts/openssl-windows.sh.
# nlohmann-json: Debian's header-only copy. GoogleTest: built here from Debian's source package.
set(SAIL_OPENSSL_ROOT "" CACHE PATH "OpenSSL built for Windows (scripts/openssl-windows.sh)")
if(NOT EXISTS "${SAIL_OPENSSL_ROOT}/include/openssl/ssl.h")
  message(FATAL_ERROR "No OpenSSL for Windows in '${SAIL_OPENSSL_ROOT}': run scripts/openssl-windows.sh")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${SAIL_OPENSSL_ROOT}")
set(OPENSSL_ROOT_DIR "${SAIL_OPENSSL_ROOT}")
set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(OpenSSL 3 REQUIRED)
# A static libcrypto needs these system libraries after it.
set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32 user32
                                                                             advapi32)

# Only the nlohmann folder of the build machine's headers, never /usr/include as a whole.
set(json_include "${CMAKE_BINARY_DIR}/nlohmann_json_include")
file(MAKE_DIRECTORY "${json_include}")
file(CREATE_LINK /usr/include/nlohmann "${json_include}/nlohmann" SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE "${json_include}")
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

if(SAIL_BUILD_TESTS)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  # Test programs are listed when ctest runs them (under Wine), not at build time.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
