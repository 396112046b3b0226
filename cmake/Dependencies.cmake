# Every outside library the project links, found once. All come from Debian
# packages listed in scripts/packages.txt.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(Boost 1.81 REQUIRED COMPONENTS url)
find_package(httplib QUIET)

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(ARGON2 REQUIRED IMPORTED_TARGET libargon2)
# Update packages: zstd-compressed tar archives.
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)

# howardhinnant-date: header-only core plus the tz library built against the
# system's zoneinfo.
find_package(date QUIET)
if(NOT TARGET date::date-tz)
  find_library(DATE_TZ_LIB NAMES date-tz REQUIRED)
  add_library(date::date-tz UNKNOWN IMPORTED)
  set_target_properties(date::date-tz PROPERTIES IMPORTED_LOCATION ${DATE_TZ_LIB})
endif()

if(NOT TARGET httplib::httplib)
  find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
  add_library(httplib::httplib INTERFACE IMPORTED)
  target_include_directories(httplib::httplib INTERFACE ${HTTPLIB_INCLUDE_DIR})
endif()

if(ZELVORA_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ZELVORA_BENCHES)
  find_package(benchmark REQUIRED)
endif()
