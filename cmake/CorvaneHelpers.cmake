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
# library, whose QML files the QML compiler turns into C++. The test
# programs and their helpers all reuse the one of corvane_test_pch (tests/CMakeLists.txt). GCC takes a precompiled header only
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
# those whose "<folder under tests>/<name>" matches CORVANE_SANITIZE_TESTS. The others stay
# out of ctest and of their folder's program (a program of their own stays out of every
# build); the tree's target corvane_sanitized_tests builds the programs of the watched ones.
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
set(CORVANE_LONG_TESTS tst_server_waits_e2e=42 tst_main_window_e2e=36 tst_audio_manager_pulse=27
  tst_zarn_ui_controls=19 tst_musical_ui_views=18 tst_engine_sound=16 tst_texts_fit_pictures=11 tst_stretcher=11)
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

# Defines the test unless a sanitizer tree leaves it out (see above): ctest runs PROGRAM (the
# test's own name by default) with the arguments that follow.
#   corvane_register_test(name [PROGRAM target] [args...])
function(corvane_register_test name)
  cmake_parse_arguments(R "" "PROGRAM" "" ${ARGN})
  if(NOT R_PROGRAM)
    set(R_PROGRAM ${name})
  endif()
  # Once per folder, when all its tests are defined (those of add_test too).
  get_directory_property(costs_set CORVANE_LONG_TESTS_FIRST)
  if(NOT costs_set)
    set_directory_properties(PROPERTIES CORVANE_LONG_TESTS_FIRST TRUE)
    cmake_language(DEFER CALL corvane_start_long_tests_first)
  endif()
  corvane_test_wanted(${name} wanted)
  if(NOT wanted)
    if(R_PROGRAM STREQUAL name)
      set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
    return()
  endif()
  if(CORVANE_SANITIZE)
    add_dependencies(corvane_sanitized_tests ${R_PROGRAM})
  endif()
  add_test(NAME ${name} COMMAND ${R_PROGRAM} ${R_UNPARSED_ARGUMENTS})
endfunction()

# The test program of the current folder: tests_<folder under tests, "/" as "_">.
function(corvane_test_program out)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" folder "${folder}")
  set(${out} tests_${folder} PARENT_SCOPE)
endfunction()

# A folder's test sources compile in batches (CMake's unity build): each compile loads the
# header set and QtTest once for several tests. Two functions, classes or constants of one name
# in the anonymous namespaces of two tests of one folder are then a compile error: give them
# distinct names, or mark the source with set_source_files_properties(... PROPERTIES
# SKIP_UNITY_BUILD_INCLUSION ON) and say why beside it.
set(CORVANE_TEST_BATCH 8 CACHE STRING "Test sources per compile in a folder's test program")

# Run when the folder is read: the header set's moc check needs all the program's sources.
function(corvane_finish_test_program program)
  corvane_use_test_pch(${program})
  set_target_properties(${program} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
    UNITY_BUILD_BATCH_SIZE ${CORVANE_TEST_BATCH})
endfunction()

# A C++ test, run by ctest offscreen (or, with XVFB, on a virtual display, skipped without
# one; SOFTWARE adds a second run on Qt Quick's software renderer as <name>_software).
#   corvane_add_test(tst_name SOURCES tst_name.cpp [helpers...] LIBS lib... [QML] [TIMEOUT s]
#     [ENV k=v...] [DEFINES NAME=value...] [INCLUDES dir...] [DEPENDS target...] [XVFB [SOFTWARE]]
#     [OWN_MAIN])
# The source registers its class with CORVANE_TEST_CLASS or a sibling
# (tests/common/TestRegistry.h) and joins the folder's one program (corvane_test_program),
# which ctest runs with the test's name first: its sources, libraries, definitions and
# dependencies are added to the program's. A definition must then mean the same for every
# test of the folder. OWN_MAIN: a source with a main() of its own is a program of its own.
function(corvane_add_test name)
  cmake_parse_arguments(T "QML;XVFB;SOFTWARE;OWN_MAIN" "TIMEOUT" "SOURCES;LIBS;ENV;DEFINES;INCLUDES;DEPENDS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # Runs only in the main tree: the sanitizers cannot follow a virtual display's start.
  if(T_XVFB AND CORVANE_SANITIZE)
    return()
  endif()
  if(NOT T_OWN_MAIN)
    corvane_test_wanted(${name} wanted)
    if(NOT wanted)
      return()
    endif()
    corvane_test_program(program)
    if(NOT TARGET ${program})
      qt_add_executable(${program})
      target_link_libraries(${program} PRIVATE corvane_test_main)
      set_target_properties(${program} PROPERTIES MACOSX_BUNDLE OFF WIN32_EXECUTABLE OFF)
      # A deferred call's arguments are read when it runs: the name goes in now.
      cmake_language(EVAL CODE "cmake_language(DEFER CALL corvane_finish_test_program ${program})")
    endif()
    target_sources(${program} PRIVATE ${T_SOURCES})
    foreach(definition IN LISTS T_DEFINES)
      string(REGEX REPLACE "=.*" "" macro "${definition}")
      get_property(known TARGET ${program} PROPERTY CORVANE_DEFINE_${macro})
      if(known AND NOT known STREQUAL definition)
        message(FATAL_ERROR "${name}: ${definition} differs from ${known} of another test of ${program}")
      endif()
      set_property(TARGET ${program} PROPERTY CORVANE_DEFINE_${macro} "${definition}")
    endforeach()
    set(arguments ${name})
  else()
    qt_add_executable(${name} ${T_SOURCES})
    corvane_use_test_pch(${name})
    set_target_properties(${name} PROPERTIES MACOSX_BUNDLE OFF WIN32_EXECUTABLE OFF)
    set(program ${name})
    set(arguments)
  endif()
  target_link_libraries(${program} PRIVATE Qt6::Test ${T_LIBS})
  if(T_QML)
    target_link_libraries(${program} PRIVATE corvane_qml_plugins)
  endif()
  if(T_DEFINES)
    target_compile_definitions(${program} PRIVATE ${T_DEFINES})
  endif()
  if(T_INCLUDES)
    target_include_directories(${program} PRIVATE ${T_INCLUDES})
  endif()
  if(T_DEPENDS)
    add_dependencies(${program} ${T_DEPENDS})
  endif()
  if(T_XVFB)
    set(runs ${name})
    set(env_${name} "QT_QUICK_CONTROLS_STYLE=Basic")
    if(T_SOFTWARE)
      list(APPEND runs ${name}_software)
      set(env_${name}_software "QT_QUICK_CONTROLS_STYLE=Basic;QT_QUICK_BACKEND=software")
    endif()
    foreach(run IN LISTS runs)
      add_test(NAME ${run} COMMAND sh ${PROJECT_SOURCE_DIR}/tests/zarn_ui/run_under_xvfb.sh
        $<TARGET_FILE:${program}> ${arguments})
      set_tests_properties(${run} PROPERTIES ENVIRONMENT "${env_${run}};${T_ENV}"
        SKIP_RETURN_CODE 77 TIMEOUT ${T_TIMEOUT})
    endforeach()
    return()
  endif()
  corvane_register_test(${name} PROGRAM ${program} ${arguments})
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
