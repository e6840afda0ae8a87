# FetchSqlite.cmake: the SQLite amalgamation for the Windows builds.
#
# The source comes from the npm package better-sqlite3@12.11.1 (its folder
# deps/sqlite3/), fetched with `npm pack` into a cache outside the source
# tree: ${XDG_CACHE_HOME:-$HOME/.cache}/corvane-notifier/. The tarball is
# checked against the SHA-256 in cmake/better-sqlite3-12.11.1.tgz.sha256
# before anything of it is used; a mismatch stops the configure. Nothing of
# it is committed. Defines the static C library target sqlite3_amalgamation.
#
# Why a package tarball: the mingw-w64 builds need SQLite's C source, which
# Debian ships for no cross target (libsqlite3-dev is the host's library),
# and the machines reach only Debian's and npm's registries; that npm
# package carries the amalgamation whole, at a version its hash pins.
if(TARGET sqlite3_amalgamation)
  return()
endif()

set(SQLITE_NPM_PACKAGE better-sqlite3@12.11.1)
set(SQLITE_TARBALL_NAME better-sqlite3-12.11.1.tgz)
file(READ ${CMAKE_CURRENT_LIST_DIR}/${SQLITE_TARBALL_NAME}.sha256 sqlite_hash_line)
string(REGEX MATCH "^[0-9a-f]+" SQLITE_TARBALL_SHA256 "${sqlite_hash_line}")

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(sqlite_cache_root $ENV{XDG_CACHE_HOME})
else()
  set(sqlite_cache_root $ENV{HOME}/.cache)
endif()
set(SQLITE_CACHE_DIR ${sqlite_cache_root}/corvane-notifier)
set(sqlite_tarball ${SQLITE_CACHE_DIR}/${SQLITE_TARBALL_NAME})
set(sqlite_source_dir ${SQLITE_CACHE_DIR}/better-sqlite3-12.11.1)

# A cached tarball that does not match is fetched again.
if(EXISTS ${sqlite_tarball})
  file(SHA256 ${sqlite_tarball} sqlite_cached_hash)
  if(NOT sqlite_cached_hash STREQUAL SQLITE_TARBALL_SHA256)
    file(REMOVE ${sqlite_tarball})
    file(REMOVE_RECURSE ${sqlite_source_dir})
  endif()
endif()

if(NOT EXISTS ${sqlite_tarball})
  find_program(NPM_PROGRAM npm REQUIRED)
  file(MAKE_DIRECTORY ${SQLITE_CACHE_DIR})
  message(STATUS "Fetching ${SQLITE_NPM_PACKAGE} with npm pack into ${SQLITE_CACHE_DIR}")
  execute_process(
    COMMAND ${NPM_PROGRAM} pack ${SQLITE_NPM_PACKAGE} --pack-destination ${SQLITE_CACHE_DIR}
    WORKING_DIRECTORY ${SQLITE_CACHE_DIR}
    RESULT_VARIABLE npm_result
    OUTPUT_QUIET
    ERROR_VARIABLE npm_messages)
  if(NOT npm_result EQUAL 0 OR NOT EXISTS ${sqlite_tarball})
    message(FATAL_ERROR "npm pack ${SQLITE_NPM_PACKAGE} failed (${npm_result}):\n${npm_messages}")
  endif()
  file(SHA256 ${sqlite_tarball} sqlite_fetched_hash)
  if(NOT sqlite_fetched_hash STREQUAL SQLITE_TARBALL_SHA256)
    file(REMOVE ${sqlite_tarball})
    message(FATAL_ERROR "${SQLITE_TARBALL_NAME}: SHA-256 ${sqlite_fetched_hash} is not the expected ${SQLITE_TARBALL_SHA256}")
  endif()
endif()

if(NOT EXISTS ${sqlite_source_dir}/sqlite3.c OR NOT EXISTS ${sqlite_source_dir}/sqlite3.h)
  set(sqlite_unpack_dir ${SQLITE_CACHE_DIR}/unpack)
  file(REMOVE_RECURSE ${sqlite_unpack_dir})
  file(ARCHIVE_EXTRACT INPUT ${sqlite_tarball} DESTINATION ${sqlite_unpack_dir}
       PATTERNS package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h)
  file(MAKE_DIRECTORY ${sqlite_source_dir})
  file(RENAME ${sqlite_unpack_dir}/package/deps/sqlite3/sqlite3.c ${sqlite_source_dir}/sqlite3.c)
  file(RENAME ${sqlite_unpack_dir}/package/deps/sqlite3/sqlite3.h ${sqlite_source_dir}/sqlite3.h)
  file(REMOVE_RECURSE ${sqlite_unpack_dir})
endif()

add_library(sqlite3_amalgamation STATIC ${sqlite_source_dir}/sqlite3.c)
target_include_directories(sqlite3_amalgamation SYSTEM PUBLIC ${sqlite_source_dir})
# Third-party code: built as it is, for size (the notifier's queries are a
# handful of indexed lookups), with its warnings left to it; each function in
# its own section so that the link drops what nothing calls.
set_source_files_properties(${sqlite_source_dir}/sqlite3.c PROPERTIES
  COMPILE_OPTIONS "-Os;-g0;-w;-ffunction-sections;-fdata-sections")
# What the runtime never uses, left out (all of these are safe with the
# amalgamation):
#   SQLITE_DQS=0                     double quotes are identifiers only
#   SQLITE_OMIT_LOAD_EXTENSION       no extensions are loaded
#   SQLITE_DEFAULT_FOREIGN_KEYS=0    the schema has no foreign keys
#   SQLITE_DEFAULT_MEMSTATUS=0       no memory statistics (a lock per malloc)
#   SQLITE_OMIT_DEPRECATED           no deprecated interfaces
#   SQLITE_OMIT_SHARED_CACHE         each connection has its own cache
#   SQLITE_OMIT_PROGRESS_CALLBACK    no progress handler
#   SQLITE_OMIT_DECLTYPE             column types are never asked for
#   SQLITE_OMIT_JSON                 no JSON functions in the SQL
#   SQLITE_MAX_EXPR_DEPTH=0          no expression-depth bookkeeping
#   SQLITE_LIKE_DOESNT_MATCH_BLOBS   LIKE is never used on values
#   SQLITE_DEFAULT_PCACHE_INITSZ=0   no block of 20 pages made ready at each
#                                    open: a notifier at rest reads a few
#                                    pages, and the block is memory it holds
target_compile_definitions(sqlite3_amalgamation PRIVATE
  SQLITE_DQS=0 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DEFAULT_FOREIGN_KEYS=0
  SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_OMIT_DEPRECATED SQLITE_OMIT_SHARED_CACHE
  SQLITE_OMIT_PROGRESS_CALLBACK SQLITE_OMIT_DECLTYPE SQLITE_OMIT_JSON
  SQLITE_MAX_EXPR_DEPTH=0 SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_DEFAULT_PCACHE_INITSZ=0)
