# Shared build rules for every folder of the project.

set(HALVO_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)
# GCC 12's optimiser reports std::string assignments such as `s = "\r"` as overlapping copies and inlined string
# moves as uninitialised (false positives of its own headers); they only appear in optimised builds.
list(APPEND HALVO_WARNINGS
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>:-Wno-restrict>
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>:-Wno-maybe-uninitialized>)
if(HALVO_WERROR)
  list(APPEND HALVO_WARNINGS -Werror)
endif()

# Qt Multimedia's backend, the same in tests and in ./run: the FFmpeg one that ships with Qt Multimedia (it opens a
# file at once and plays uncompressed video without further plugins).
set(HALVO_MEDIA_BACKEND ffmpeg)

if(HALVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(HALVO_FUZZ)
  # Coverage for libFuzzer in every library the targets link.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# halvo_library(NAME SOURCES ... LINKS ...): a shared library of the project with the common warnings.
function(halvo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${HALVO_WARNINGS})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_LINKS)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  endif()
endfunction()

# halvo_test(FOLDER [NAME name] SOURCES ... LINKS ... [ARGS ...]): a GoogleTest binary of a folder, registered as one
# CTest test labelled with the folder name and run with ARGS. The folder's binary is FOLDER_tests; a folder whose
# tests outgrow a minute splits them into more binaries by NAME (NAME_tests, CTest test NAME), or runs one binary as
# more CTest tests by filters (ARGS here, the rest added beside it). Tests run headless with the shared test main.
function(halvo_test folder)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LINKS;ARGS" ${ARGN})
  if(NOT HALVO_TESTS)
    return()
  endif()
  set(name ${folder})
  if(ARG_NAME)
    set(name ${ARG_NAME})
  endif()
  set(target ${name}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${HALVO_WARNINGS})
  target_link_libraries(${target} PRIVATE PlatformTestMain ${ARG_LINKS})
  add_test(NAME ${name} COMMAND ${target} ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS ${folder}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_MEDIA_BACKEND=${HALVO_MEDIA_BACKEND};LC_ALL=C;HALVO_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data;ASAN_OPTIONS=detect_stack_use_after_return=1:strict_string_checks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/lsan.supp:print_suppressions=0"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# halvo_display_test(NAME FOLDER SOURCES ... LINKS ...): a GoogleTest binary of its own for tests that need a real
# display (OpenGL, what the screen shows), registered as CTest test NAME labelled FOLDER and run under xvfb-run with
# Qt's X11 platform and Mesa's software rasteriser. No strict string checks there: the X keyboard library strndup()s
# keymap names that are not NUL-terminated within the copied length, which those checks take for an overflow.
# NO_LEAK_CHECK: for a test whose OpenGL driver leaves allocations that LeakSanitizer can only trace into the driver
# after it was unloaded (no name to suppress them by, and not every run); the code under test is leak-checked by the
# headless tests.
function(halvo_display_test name folder)
  cmake_parse_arguments(ARG "NO_LEAK_CHECK" "" "SOURCES;LINKS" ${ARGN})
  set(asan "detect_stack_use_after_return=1")
  if(ARG_NO_LEAK_CHECK)
    string(APPEND asan ":detect_leaks=0")
  endif()
  if(NOT HALVO_TESTS OR NOT ARG_SOURCES)
    return()
  endif()
  find_program(XVFB_RUN xvfb-run REQUIRED)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  set(target ${name}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${HALVO_WARNINGS})
  target_link_libraries(${target} PRIVATE PlatformTestMain Qt6::Test ${ARG_LINKS})
  add_test(NAME ${name} COMMAND ${XVFB_RUN} -a -s "-screen 0 800x600x24" $<TARGET_FILE:${target}>)
  set_tests_properties(${name} PROPERTIES LABELS ${folder}
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_XCB_GL_INTEGRATION=xcb_glx;LIBGL_ALWAYS_SOFTWARE=1;QT_MEDIA_BACKEND=${HALVO_MEDIA_BACKEND};LC_ALL=C;ASAN_OPTIONS=${asan};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/lsan.supp:print_suppressions=0"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# halvo_bench(FOLDER SOURCES ... LINKS ...): the Google Benchmark binary of a folder. Built everywhere, run by ./bench only.
function(halvo_bench folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  if(NOT HALVO_BENCH)
    return()
  endif()
  set(target ${folder}_bench)
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${HALVO_WARNINGS})
  target_link_libraries(${target} PRIVATE benchmark::benchmark ${ARG_LINKS})
endfunction()

# halvo_fuzz_target(NAME SOURCE LINKS ...): a fuzz target over LLVMFuzzerTestOneInput in fuzzing/NAME.cpp, with its corpus
# in fuzzing/corpus/NAME/. In the fuzz build it links libFuzzer; in every other build it links a replay main that feeds
# each corpus file once, and the test build registers that replay as a CTest test.
function(halvo_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  set(source ${PROJECT_SOURCE_DIR}/fuzzing/${name}.cpp)
  set(corpus ${PROJECT_SOURCE_DIR}/fuzzing/corpus/${name})
  if(HALVO_FUZZ)
    add_executable(fuzz_${name} ${source})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LINKS})
  elseif(HALVO_TESTS)
    add_executable(fuzz_${name} ${source} ${PROJECT_SOURCE_DIR}/fuzzing/ReplayMain.cpp)
    target_compile_options(fuzz_${name} PRIVATE ${HALVO_WARNINGS})
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LINKS})
    add_test(NAME fuzz_replay_${name} COMMAND fuzz_${name} ${corpus})
    set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS fuzz
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_MEDIA_BACKEND=${HALVO_MEDIA_BACKEND};LC_ALL=C;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/lsan.supp:print_suppressions=0")
  endif()
endfunction()
