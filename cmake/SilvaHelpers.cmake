# Precompiled headers, off by default. The compiler reads the same Qt and standard headers again
# for every source; with SILVA_PCH=ON each library and each test folder reads them once instead.
# Measured on a part of the client (the layers up to the business forms and the base-form tests,
# GCC 12, RelWithDebInfo, no ccache): 528 s of CPU without, 525 s with. The precompiled sets
# are 180-320 MB each, and loading them into every source costs about what parsing the headers
# did (user time -12 %, system time +56 %). Smaller sets may pay; measure before switching on.
# (The option itself is declared in the top CMakeLists.txt, before the compiler launcher.)
set(SILVA_PCH_CORE
    <QObject> <QString> <QStringList> <QVariant> <QList> <QMap> <QHash> <QSet> <QByteArray>
    <QDate> <QDateTime> <QPointer> <QTimer> <QFile> <QDir> <QFileInfo>
    <algorithm> <functional> <memory> <optional> <stdexcept> <vector>)
set(SILVA_PCH_NETWORK <QJsonArray> <QJsonDocument> <QJsonObject> <QThread> <QNetworkAccessManager>
    <QNetworkReply> <QNetworkRequest>)
set(SILVA_PCH_WIDGETS
    <QWidget> <QApplication> <QAction> <QDialog> <QFrame> <QLabel> <QLineEdit> <QPushButton>
    <QToolButton> <QCheckBox> <QComboBox> <QDateTimeEdit> <QPlainTextEdit> <QTextEdit> <QTreeView>
    <QHeaderView> <QAbstractItemModel> <QBoxLayout> <QFormLayout> <QMenu> <QStyle> <QKeyEvent>)
set(SILVA_PCH_TESTS <QtTest> <QSignalSpy> <QTemporaryDir>)

# Each client layer is one static library built from every source in its folder,
# so adding a file never means editing a list that someone else also edits.
# PCH names the headers it precompiles.
function(silva_layer name)
  cmake_parse_arguments(L "" "" "DEPS;PCH" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER _src INCLUDE REGEX "\\.cpp$")
  if(_src)
    file(GLOB _all CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${_all})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_DEPS})
    if(L_PCH AND SILVA_PCH)
      target_precompile_headers(${name} PRIVATE ${L_PCH})
    endif()
  else()
    # A layer that has no code yet still takes part in the dependency graph.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()
endfunction()

# Every tst_<name>.cpp in a tests folder is one test program linked with LIBS.
# Tests run offscreen: widgets need no display. The programs of one folder are compiled
# alike, so the first one precompiles PCH and the others reuse it.
function(silva_tests prefix)
  cmake_parse_arguments(T "" "" "LIBS;PCH" ${ARGN})
  if(NOT SILVA_PCH)
    set(T_PCH "")
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  set(_host "")
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    set(_target ${prefix}_${_n})
    add_executable(${_target} ${_t})
    target_link_libraries(${_target} PRIVATE ${T_LIBS} Qt6::Test)
    if(T_PCH AND _host)
      target_precompile_headers(${_target} REUSE_FROM ${_host})
    elseif(T_PCH)
      target_precompile_headers(${_target} PRIVATE ${T_PCH})
      set(_host ${_target})
    endif()
    set_target_properties(${_target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${prefix}.${_n} COMMAND ${_target})
    set_tests_properties(${prefix}.${_n} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8" TIMEOUT 300)
  endforeach()
endfunction()
