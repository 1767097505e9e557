# Where a clean build's time goes and what is done about it (docs/house-rules.md, "Build").
#
# Linking: lld when the compiler can use it (Debian package lld, in scripts/setup-deps). The
# system linker spends most of a test program's link copying the libraries' debug sections;
# lld does the same work several times faster. CORVANE_LINKER picks another or none.
include(CheckLinkerFlag)
set(CORVANE_LINKER "lld" CACHE STRING "Linker for -fuse-ld= ('lld', 'gold', 'bfd'; empty: the compiler's default)")
if(CORVANE_LINKER)
  check_linker_flag(CXX -fuse-ld=${CORVANE_LINKER} CORVANE_LINKER_WORKS_${CORVANE_LINKER})
  if(CORVANE_LINKER_WORKS_${CORVANE_LINKER})
    add_link_options(-fuse-ld=${CORVANE_LINKER})
  else()
    message(STATUS "Linker ${CORVANE_LINKER} not usable, linking with the default one")
  endif()
endif()

# Unity batches: a library's own C++ sources in batches of <size>, and the C++ the QML
# compiler makes of its QML files in batches of their own; the other generated sources (moc,
# resources, type registrations, the QML cache loader) compile alone. A source that parses the
# same Qt headers as its neighbours then costs its own code only. Two functions of one name in
# the anonymous namespaces of two sources of one batch are a compile error; a source named in
# CORVANE_UNITY_ALONE (file name without folder) stays out of every batch: the window
# controllers each name their QML file kWindowUrl.
#   corvane_unity_batches(target size)
set(CORVANE_UNITY_ALONE AudioManagerController.cpp ChangelogManagerController.cpp
  MidiManagerController.cpp OscManagerController.cpp OutputPathsManagerController.cpp
  ShowDownloaderController.cpp)
function(corvane_unity_batches target size)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(own 0)
  set(qml 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
    get_filename_component(name ${source} NAME)
    if(path MATCHES "/\\.rcc/qmlcache/.*_qml\\.cpp$")
      set(kind qml)
    elseif(path MATCHES "^${PROJECT_BINARY_DIR}/" OR NOT path MATCHES "^${PROJECT_SOURCE_DIR}/"
        OR name IN_LIST CORVANE_UNITY_ALONE)
      continue()
    else()
      set(kind own)
    endif()
    math(EXPR batch "${${kind}} / ${size}")
    set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${kind}_${batch})
    math(EXPR ${kind} "${${kind}} + 1")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
