# Folders that later work fills in are picked up as soon as they hold a CMakeLists.txt,
# so a new library never needs an edit of its parent.
function(corvane_add_optional_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

function(corvane_add_all_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child})
      corvane_add_optional_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Precompiled headers. Loading one costs about a second and a half (they are 200 to 300 MB),
# so only a library whose many sources parse the same heavy headers has one: the control
# library, whose QML files the QML compiler turns into C++. Test programs
# are one source each, so a set of their own would cost as much as it saves: they all reuse
# the one of corvane_test_pch (tests/CMakeLists.txt). GCC takes a precompiled header only
# where the macros defined when it was made are defined alike now, so every test links the
# same Qt modules (their QT_*_LIB macros switch parts of Qt's headers on), QtTest stays out
# of the set (its headers read QT_TESTCASE_BUILDDIR, which differs from folder to folder),
# and an unusable header is a build error rather than a silently slow build.
set(CORVANE_TEST_QT_MODULES Qt6::Gui Qt6::Network Qt6::Qml Qt6::Quick Qt6::QuickControls2 Qt6::Multimedia)
# A test's own code needs line tables for its backtraces, not the optimizer or full debug
# information: at -O0 a test compiles in about a fifth less time than at -O1 and runs as fast,
# its time going to the libraries under test, which keep the build type's flags. The
# sanitizer trees keep -O1, where the instrumented test code would otherwise slow down.
if(CORVANE_SANITIZE)
  set(corvane_test_optimization -O1)
else()
  set(corvane_test_optimization -O0)
endif()
set(CORVANE_TEST_COMPILE_OPTIONS -Werror=invalid-pch
  $<$<CONFIG:RelWithDebInfo>:${corvane_test_optimization} -g1>)

#   corvane_precompile_qt(target)
function(corvane_precompile_qt target)
  target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/QuickPrecompiled.h)
  target_compile_options(${target} PRIVATE -Werror=invalid-pch)
endfunction()

function(corvane_use_test_pch target)
  target_link_libraries(${target} PRIVATE Qt6::Test ${CORVANE_TEST_QT_MODULES})
  target_precompile_headers(${target} REUSE_FROM corvane_test_pch)
  target_compile_options(${target} PRIVATE ${CORVANE_TEST_COMPILE_OPTIONS})
  # A test's moc output is included by its own source ("tst_x.moc"), which leaves the
  # collected moc file empty unless a header of its own declares a QObject: loading the
  # header set for an empty file would cost more than compiling it.
  get_target_property(sources ${target} SOURCES)
  set(moc_headers FALSE)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(path MATCHES "\\.h$" AND EXISTS ${path})
      file(STRINGS ${path} declares REGEX "Q_OBJECT|Q_GADGET")
      if(declares)
        set(moc_headers TRUE)
      endif()
    endif()
  endforeach()
  if(NOT moc_headers)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
      TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# Sanitizer trees (CORVANE_SANITIZE) build and run only the tests their sanitizer watches:
# those whose "<folder under tests>/<name>" matches CORVANE_SANITIZE_TESTS. The others are
# still defined, so their folders' settings apply, but stay out of every build and of ctest;
# the tree's target corvane_sanitized_tests builds the watched ones.
function(corvane_test_wanted name out)
  set(wanted TRUE)
  if(CORVANE_SANITIZE)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT "${folder}/${name}" MATCHES "${CORVANE_SANITIZE_TESTS}")
      set(wanted FALSE)
    endif()
  endif()
  set(${out} ${wanted} PARENT_SCOPE)
endfunction()

# ctest starts the tests in the order they are defined until it has timed them in its build
# folder (a fresh one has not): the longest, with their seconds on two cores, start first so
# that none of them is left running alone at the end. Names of tests not defined are ignored.
set(CORVANE_LONG_TESTS tst_main_window_e2e=36 tst_audio_manager_pulse=27 tst_zarn_ui_controls=19
  tst_musical_ui_views=18 tst_engine_sound=16 tst_texts_fit_pictures=11 tst_stretcher=11)
function(corvane_start_long_tests_first)
  foreach(entry IN LISTS CORVANE_LONG_TESTS)
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 name)
    list(GET pair 1 seconds)
    if(TEST ${name})
      set_tests_properties(${name} PROPERTIES COST ${seconds})
    endif()
  endforeach()
endfunction()

# Defines the test unless a sanitizer tree leaves it out (see above).
function(corvane_register_test name)
  # Once per folder, when all its tests are defined (those of add_test too).
  get_directory_property(costs_set CORVANE_LONG_TESTS_FIRST)
  if(NOT costs_set)
    set_directory_properties(PROPERTIES CORVANE_LONG_TESTS_FIRST TRUE)
    cmake_language(DEFER CALL corvane_start_long_tests_first)
  endif()
  corvane_test_wanted(${name} wanted)
  if(NOT wanted)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  if(CORVANE_SANITIZE)
    add_dependencies(corvane_sanitized_tests ${name})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${ARGN})
endfunction()

# One C++ test program from one source file (plus extra sources), run by ctest offscreen.
#   corvane_add_test(tst_name SOURCES a.cpp [b.cpp] LIBS lib... [QML] [TIMEOUT s] [ENV k=v...])
function(corvane_add_test name)
  cmake_parse_arguments(T "QML" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  qt_add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  corvane_use_test_pch(${name})
  if(T_QML)
    target_link_libraries(${name} PRIVATE corvane_qml_plugins)
  endif()
  set_target_properties(${name} PROPERTIES MACOSX_BUNDLE OFF WIN32_EXECUTABLE OFF)
  corvane_register_test(${name})
  if(NOT TEST ${name})
    return()
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Basic;${CORVANE_SANITIZER_ENV};${T_ENV}"
    TIMEOUT ${T_TIMEOUT})
endfunction()

# A Qt Quick Test program over the tst_*.qml files of one folder.
#   corvane_add_quick_test(tst_name DIR folder [LIBS ...] [TIMEOUT s])
function(corvane_add_quick_test name)
  cmake_parse_arguments(T "" "DIR;TIMEOUT" "LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  qt_add_executable(${name} ${PROJECT_SOURCE_DIR}/tests/common/quick_test_main.cpp)
  target_compile_definitions(${name} PRIVATE
    QUICK_TEST_SOURCE_DIR="${T_DIR}" CORVANE_QUICK_TEST_NAME=${name})
  target_link_libraries(${name} PRIVATE Qt6::QuickTest Qt6::Quick corvane_qml_plugins corvane_test_support ${T_LIBS})
  corvane_use_test_pch(${name})
  corvane_register_test(${name} -input ${T_DIR})
  if(NOT TEST ${name})
    return()
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Basic"
    TIMEOUT ${T_TIMEOUT})
endfunction()
