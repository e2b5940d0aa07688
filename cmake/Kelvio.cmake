# Helpers shared by every package folder.

# Shared libraries are linked with --no-undefined, except under clang's sanitizers, whose
# runtime lives in the executable and is resolved only when the library is loaded.
set(KELVIO_NO_UNDEFINED -Wl,--no-undefined)
#
# kelvio_package(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
#   A static library named after its folder. Headers are included by package
#   path ("<name>/<file>.h"), so the include root is the folder above.
#
# kelvio_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [ENVIRONMENT ...])
#   A GoogleTest program registered with CTest, linked against the shared test
#   main (Qt application object, shortened delays, temporary folders).

function(kelvio_package name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${name} PRIVATE -Wall -Wextra)
    kelvio_use_pch(${name})
    kelvio_use_unity(${name})
endfunction()

function(kelvio_test name)
    if(NOT KELVIO_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE kelvio_test_main ${ARG_DEPS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${name} PRIVATE -Wall -Wextra)
    kelvio_use_pch(${name})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT 300
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KELVIO_PEER_PYTHON=${KELVIO_PEER_PYTHON};KELVIO_SOURCE_DIR=${CMAKE_SOURCE_DIR};${KELVIO_TEST_ENVIRONMENT};${ARG_ENVIRONMENT}")
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()

# kelvio_add_subfolders(<folder>): adds every sub-folder of <folder> that has a
# CMakeLists.txt, in name order. A macro, so the sub-folders see the caller's scope.
macro(kelvio_add_subfolders folder)
    file(GLOB _kelvio_dirs LIST_DIRECTORIES true ${folder}/*)
    list(SORT _kelvio_dirs)
    foreach(_kelvio_dir ${_kelvio_dirs})
        if(IS_DIRECTORY ${_kelvio_dir} AND EXISTS ${_kelvio_dir}/CMakeLists.txt)
            add_subdirectory(${_kelvio_dir})
        endif()
    endforeach()
endmacro()

# kelvio_bench(<name> SOURCES ... [DEPS ...]): a Google Benchmark program, built, never run by CTest.
function(kelvio_bench name)
    if(NOT KELVIO_BUILD_BENCH)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_DEPS})
endfunction()

# kelvio_pch_target(): the one precompiled header of the packages, the tests and the
# application: the Qt core, QCoro and JSON headers that nearly every file includes. It is
# compiled once (target kelvio_pch) and reused by every target that calls kelvio_use_pch,
# which therefore compile with the same options (-Wall -Wextra, position-independent).
# KELVIO_PCH=OFF builds without it.
option(KELVIO_PCH "Compile with one shared precompiled header" ON)
macro(kelvio_pch_target)
    if(KELVIO_PCH AND NOT KELVIO_BUILD_FUZZ AND NOT TARGET kelvio_pch)
        file(WRITE ${CMAKE_BINARY_DIR}/kelvio_pch.cpp "// The translation unit of the shared precompiled header.\n")
        add_library(kelvio_pch STATIC ${CMAKE_BINARY_DIR}/kelvio_pch.cpp)
        target_link_libraries(kelvio_pch PUBLIC Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
        set_target_properties(kelvio_pch PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
        target_compile_options(kelvio_pch PRIVATE -Wall -Wextra)
        target_precompile_headers(kelvio_pch PRIVATE
            <QByteArray> <QHash> <QList> <QMap> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QVariant>
            <QCoro/QCoroTask> <nlohmann/json.hpp>
            <chrono> <functional> <map> <memory> <optional> <variant> <vector>)
    endif()
endmacro()

# kelvio_use_pch(<target>): the target compiles with the shared precompiled header.
function(kelvio_use_pch target)
    if(TARGET kelvio_pch)
        target_precompile_headers(${target} REUSE_FROM kelvio_pch)
        target_link_libraries(${target} PRIVATE Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
    endif()
endfunction()

# kelvio_use_unity(<library>): the library compiles as a unity build, its sources in
# batches of KELVIO_UNITY_BATCH, each batch one translation unit beside the shared
# precompiled header. A first build then compiles the inline code of the Qt, QCoro and
# JSON headers once per batch instead of once per file, which shortens a first `make run`
# by much; batches of 8 still give the application library enough
# translation units to keep eight cores busy. Names at file scope (anonymous namespaces,
# static functions) share a batch, so they must differ between the files of one library;
# a library that keeps equal names on purpose sets UNITY_BUILD OFF after kelvio_package
# (qr_i18n). KELVIO_UNITY=OFF compiles every file on its own, which also shows a file that
# does not include what it uses; CI builds that way. The tests always compile file by file.
option(KELVIO_UNITY "Compile the libraries as unity builds" ON)
set(KELVIO_UNITY_BATCH 8 CACHE STRING "Source files per translation unit of a unity build")
function(kelvio_use_unity target)
    if(KELVIO_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KELVIO_UNITY_BATCH})
        # A coroutine frame that holds a type of a file's anonymous namespace: GCC warns
        # once that file is included into the batch, which is harmless in a .cpp.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
endfunction()

# kelvio_use_ccache(): compiles through ccache where it is installed. Paths under the
# source folder are hashed relative to it, so a clone in another folder hits the same cache.
macro(kelvio_use_ccache)
    find_program(KELVIO_CCACHE ccache)
    if(KELVIO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
        set(_kelvio_launcher ${CMAKE_COMMAND} -E env
            CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
            CCACHE_NOHASHDIR=1
            CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
            ${KELVIO_CCACHE})
        set(CMAKE_C_COMPILER_LAUNCHER ${_kelvio_launcher})
        set(CMAKE_CXX_COMPILER_LAUNCHER ${_kelvio_launcher})
    endif()
endmacro()

# kelvio_drop_test_folder_definitions(): Qt's test library defines every test's build
# and source folder (QT_TESTCASE_BUILDDIR, QT_TESTCASE_SOURCEDIR) as absolute paths. Only
# QTEST_MAIN reads them, which no test here uses (they run on GoogleTest); as compiler
# arguments they would make every test file miss the cache in a clone in another folder.
function(kelvio_drop_test_folder_definitions)
    get_target_property(definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
    if(definitions)
        list(FILTER definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
        set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${definitions}")
    endif()
endfunction()

# kelvio_source_path_definition(<source> <NAME> <path>): a path of this build (a plug-in,
# a program) that one source file needs, defined for that file alone, so that the other
# files of its target still hit the cache in a clone in another folder.
function(kelvio_source_path_definition source name path)
    set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS ${name}="${path}")
endfunction()

# kelvio_enable_fuzzing(): instruments every target for coverage and with ASan/UBSan,
# so the fuzz targets in fuzz/ see into the packages they call. Clang only.
macro(kelvio_enable_fuzzing)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KELVIO_BUILD_FUZZ needs clang (configure with CC=clang CXX=clang++)")
    endif()
    # Undefined behaviour stops the target, so libFuzzer keeps the input as a finding.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-sanitize=function -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    set(KELVIO_NO_UNDEFINED "")
endmacro()

# kelvio_enable_sanitizers(): AddressSanitizer and UndefinedBehaviorSanitizer for every
# target (GCC or clang); undefined behaviour stops the program so a test fails on it.
macro(kelvio_enable_sanitizers)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # clang's function check fails on calls through coroutine resume pointers.
        add_compile_options(-fno-sanitize=function)
        set(KELVIO_NO_UNDEFINED "")
    endif()
    set(KELVIO_TEST_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1")
endmacro()

# kelvio_fuzz(<name> SOURCES ... [DEPS ...]): a libFuzzer target (LLVMFuzzerTestOneInput);
# its seeds live in the folder "seeds" beside its sources. Built as a fuzzer only with
# KELVIO_BUILD_FUZZ; the normal build compiles the same sources into an object library
# <name>, with the entry function renamed kelvio_fuzz_entry_<name>, which the seed replay
# test (fuzz/CMakeLists.txt) runs on every seed.
function(kelvio_fuzz name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(KELVIO_BUILD_FUZZ)
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_DEPS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        return()
    endif()
    add_library(${name} OBJECT ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    target_compile_definitions(${name} PRIVATE LLVMFuzzerTestOneInput=kelvio_fuzz_entry_${name})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    file(RELATIVE_PATH seeds ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/seeds)
    set_property(GLOBAL APPEND PROPERTY KELVIO_FUZZ_TARGETS ${name})
    set_property(GLOBAL PROPERTY KELVIO_FUZZ_SEEDS_${name} ${seeds})
endfunction()
