# Build habits shared by every target: warnings, ccache, sanitizers,
# precompiled Qt headers, and the helpers that declare a layer's library,
# its tests and its fuzz entry points in a line or two.

find_program(ORVANE_CCACHE ccache)
if(ORVANE_CCACHE)
  # Precompiled headers need these sloppiness flags to be cacheable. Paths
  # under the checkout are hashed relative to it, and the working folder not
  # at all, so a second clone in another folder reuses every object.
  # Every compile hashes the precompiled header it includes (94 MB for the
  # layer libraries, 160 MB for the tests): that took a cache hit 2 to 4
  # seconds. The inode cache keeps a file's hash for as long as the file is
  # unchanged, so each header is hashed once per build.
  # On a miss ccache would run the preprocessor over the whole source first
  # (about a second of a core per compile: the precompiled header is not
  # used there) only to look for the same result under another key; in
  # depend mode it takes the headers from the compiler's own dependency file
  # instead (-MD, which every compile here has) and runs the compiler alone.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=true CCACHE_INODECACHE=true
      CCACHE_DEPEND=true
      ${ORVANE_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

add_compile_options(-Wall -Wextra)

# gold links a sanitized test program in about a third of the time of the
# default linker; there are a couple of hundred of them. It comes with
# binutils, so it is there wherever the default linker is.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=gold ORVANE_HAVE_GOLD)
if(ORVANE_HAVE_GOLD)
  add_link_options(-fuse-ld=gold)
endif()
add_compile_definitions(QT_DEPRECATED_WARNINGS QT_NO_FOREACH_DEPRECATED)

if(ORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(ORVANE_FUZZ)
  # Every library is instrumented for coverage, not only the entry points:
  # libFuzzer only sees the edges of code built with it. The entry points
  # add the fuzzer's own main (orvane_add_fuzzer).
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(ORVANE_SHARED_LIBS)
  set(ORVANE_LIBRARY_TYPE SHARED)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
else()
  set(ORVANE_LIBRARY_TYPE STATIC)
endif()

set(ORVANE_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray>
  <QtCore/QVariant> <QtCore/QMap> <QtCore/QHash> <QtCore/QList> <QtCore/QDebug>
  <QtCore/QPointer> <QtCore/QSharedPointer> <QtCore/QTimer> <QtCore/QUuid>
  <QtCore/QDateTime> <QtCore/QMutex> <QtCore/QThread>)

# orvane_add_shared_pch()
# One precompiled header for every layer library instead of one each (they
# are alike, and each took as long to make as a batch of sources). Built with
# only the definitions every library has: a library's own (its _EXPORTS, the
# Qt modules it adds) are not used by these headers, so the compiler takes it.
function(orvane_add_shared_pch)
  add_library(orvane_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/SharedPch.cpp)
  target_link_libraries(orvane_pch PRIVATE Qt5::Core Qt5::Network Qt5::Xml)
  set_target_properties(orvane_pch PROPERTIES AUTOMOC OFF)
  target_precompile_headers(orvane_pch PRIVATE ${ORVANE_PCH_HEADERS})
endfunction()

# orvane_add_checkout_dir()
# orvane_checkout_dir: orvaneCheckoutDir() (cmake/CheckoutDir.h), the
# checkout's path for the programs that need it at run time, compiled into
# this one small object only.
function(orvane_add_checkout_dir)
  add_library(orvane_checkout_dir STATIC ${PROJECT_SOURCE_DIR}/cmake/CheckoutDir.cpp
                                         ${PROJECT_SOURCE_DIR}/cmake/CheckoutDir.h)
  set_target_properties(orvane_checkout_dir PROPERTIES AUTOMOC OFF)
  target_compile_definitions(orvane_checkout_dir PRIVATE
                             ORVANE_CHECKOUT_DIR="${PROJECT_SOURCE_DIR}")
  target_include_directories(orvane_checkout_dir PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# orvane_add_library(<target> [DEPS <libs>...])
# Builds every .cpp and .h directly in the calling folder into a library
# (ORVANE_LIBRARY_TYPE); sub-folders are libraries of their own.
function(orvane_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    # A layer without code yet still offers its dependencies.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}
                                                   ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  file(GLOB all_files CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${target} ${ORVANE_LIBRARY_TYPE} ${all_files})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                                              ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  target_precompile_headers(${target} REUSE_FROM orvane_pch)
  orvane_unity_batches(${target} ${sources})
endfunction()

# orvane_unity_batches(<target> <sources>...)
# With ORVANE_UNITY, compiles the target's given .cpp files in batches of
# eight per folder instead of one by one. CMake's own unity build names each
# source by its absolute path, so a clone in another folder never hits
# ccache; these batch files name them relative to the checkout, which is on
# every library's include path.
function(orvane_unity_batches target)
  if(NOT ORVANE_UNITY)
    return()
  endif()
  set(sources ${ARGN})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(SORT sources)
  set(batch_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  set(batches)
  set(text "")
  set(count 0)
  set(folder "")
  foreach(src IN LISTS sources ITEMS "")
    if(src)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      get_filename_component(src_folder ${rel} DIRECTORY)
    endif()
    # A batch ends at eight sources, at a new folder and after the last.
    if(count GREATER 0 AND (count EQUAL 8 OR NOT src OR NOT src_folder STREQUAL folder))
      string(MAKE_C_IDENTIFIER "${folder}" name)
      list(LENGTH batches index)
      set(out ${batch_dir}/${name}_${index}.cpp)
      file(CONFIGURE OUTPUT ${out} CONTENT "${text}")
      list(APPEND batches ${out})
      set(text "")
      set(count 0)
    endif()
    if(src)
      set(folder ${src_folder})
      string(APPEND text "#include \"${rel}\"\n")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  # The sources stay in the target (moc still reads them) but are compiled
  # only through their batch.
  set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batches})
endfunction()

# orvane_test_moc(<target> <sources>...)
# Runs moc for a test program (or a fuzz entry point, a bench) by hand
# instead of AUTOMOC: AUTOMOC would add a per-program scan step, which runs
# the compiler for its predefined macros, and an empty mocs_compilation.cpp,
# which every test compiled with the 160 MB precompiled header of the test
# support library (a sixth of the whole test build). A .cpp with Q_OBJECT includes its
# "<name>.moc"; a header with Q_OBJECT gets its moc_<name>.cpp compiled.
function(orvane_test_moc target)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  set(moc_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
  # As AUTOMOC does, a .cpp brings the header of the same name beside it.
  set(inputs)
  foreach(src IN LISTS ARGN)
    get_filename_component(path ${src} ABSOLUTE)
    list(APPEND inputs ${path})
    if(path MATCHES "\\.cpp$")
      string(REGEX REPLACE "\\.cpp$" ".h" header ${path})
      if(EXISTS ${header})
        list(APPEND inputs ${header})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES inputs)
  foreach(src IN LISTS inputs)
    get_filename_component(path ${src} ABSOLUTE)
    if(NOT path MATCHES "\\.(cpp|h)$" OR NOT EXISTS ${path})
      continue()
    endif()
    file(STRINGS ${path} meta REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
    if(NOT meta)
      continue()
    endif()
    get_filename_component(base ${path} NAME_WE)
    if(path MATCHES "\\.cpp$")
      set(out ${moc_dir}/${base}.moc)
      qt5_generate_moc(${path} ${out} TARGET ${target})
      set_source_files_properties(${out} PROPERTIES HEADER_FILE_ONLY ON)
    else()
      set(out ${moc_dir}/moc_${base}.cpp)
      qt5_generate_moc(${path} ${out} TARGET ${target})
    endif()
    target_sources(${target} PRIVATE ${out})
    # The moc macro marks its input for AUTOMOC to skip; a helper program
    # beside the test that builds the same header by AUTOMOC still needs it.
    set_source_files_properties(${path} PROPERTIES SKIP_AUTOMOC OFF)
  endforeach()
  target_include_directories(${target} PRIVATE ${moc_dir})
endfunction()

# orvane_test_environment(<out_var>)
# What every test of the calling folder finds in its environment: the
# sanitizers' options, the checkout (ORVANE_SOURCE_DIR), the test's source
# folder (ORVANE_TEST_DATA) and the built programs (ORVANE_SOURCE_PROGRAM,
# ORVANE_CLIENT_PROGRAM, ORVANE_TRACER_PROGRAM; see tests/support/BuildPaths.h).
# Paths reach tests this way rather than as compile definitions, so that the
# objects of a clone in another folder are ccache hits.
function(orvane_test_environment out_var)
  set(env ${ORVANE_TEST_ENVIRONMENT}
      "ORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      "ORVANE_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(program IN ITEMS SOURCE:OrvaneSource CLIENT:Orvane TRACER:Tracer)
    string(REPLACE ":" ";" program ${program})
    list(GET program 0 variable)
    list(GET program 1 target)
    if(TARGET ${target})
      list(APPEND env "ORVANE_${variable}_PROGRAM=$<TARGET_FILE:${target}>")
    endif()
  endforeach()
  set(${out_var} ${env} PARENT_SCOPE)
endfunction()

# orvane_test_watchdog(<env_var> <timeout> <margin>)
# QtTest's watchdog (five minutes unless QTEST_FUNCTION_TIMEOUT says) is
# meant for one test function, but Qt 5's keeps its clock running when a
# row ends and the next begins before its thread has run, as on a loaded
# machine: its limit can then span many rows, even the whole program, and
# end a test that is well within its own time. It is given the test's own
# limit, <margin> seconds before CTest's (or the harness's), so that it
# ends a test only where that would, and with the stack trace. A test that
# sets QTEST_FUNCTION_TIMEOUT after this keeps its own.
function(orvane_test_watchdog env_var timeout margin)
  math(EXPR watchdog "(${timeout} - ${margin}) * 1000")
  set(${env_var} ${${env_var}} "QTEST_FUNCTION_TIMEOUT=${watchdog}" PARENT_SCOPE)
endfunction()

# orvane_add_test(<name> [SOURCES <files>...] [LIBS <libs>...]
#                 [LABELS <labels>...] [TIMEOUT <seconds>] [GUI])
# A QtTest program <name> built from <name>.cpp (plus SOURCES) and
# registered with CTest. Label "unit" unless LABELS says otherwise.
function(orvane_add_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${name}.cpp ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE orvane_testsupport ${ARG_LIBS})
  target_precompile_headers(${name} REUSE_FROM orvane_testsupport)
  orvane_test_moc(${name} ${name}.cpp ${ARG_SOURCES})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  orvane_test_environment(env)
  orvane_test_watchdog(env ${ARG_TIMEOUT} 10)
  if(ARG_GUI)
    list(APPEND env QT_QPA_PLATFORM=offscreen)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}"
                       TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# orvane_add_fuzzer(<name> SOURCES <files> LIBS <libs> CORPUS <dir>)
# <files> define LLVMFuzzerTestOneInput. With ORVANE_FUZZ (clang) this
# builds a libFuzzer binary; otherwise a plain driver that replays every
# file of the corpus, registered as a CTest test.
function(orvane_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  orvane_test_moc(${name} ${ARG_SOURCES})
  # FuzzSupport.h: the set-up every entry point shares.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  if(ORVANE_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp)
    if(ORVANE_TESTS)
      add_test(NAME ${name} COMMAND ${name} ${ARG_CORPUS})
      set_tests_properties(${name} PROPERTIES LABELS "unit;fuzz" TIMEOUT 300
                           ENVIRONMENT "${ORVANE_TEST_ENVIRONMENT}")
    endif()
  endif()
endfunction()
