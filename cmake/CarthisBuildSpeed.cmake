# Build cost: precompiled headers and unity builds.
#
# Most of a translation unit's compile time goes into the same Qt, standard-library and
# GoogleTest headers. They are precompiled once per kind of target and the precompiled header is
# shared (REUSE_FROM) by every target of that kind, which compiles with the same flags:
#   lib   - the libraries of src/ (Qt Core and Gui, position-independent code)
#   ui    - the form libraries of src/*/ui (Qt Widgets)
#   exe   - the test programs (GoogleTest; position-independent executables)
#   gdal  - libraries that use GDAL get the GDAL headers on top of lib, precompiled for themselves
#   bench - the benchmark program: lib and Google Benchmark, precompiled for itself
# Unity builds compile a few sources of a target as one, which pays where a target has many small
# sources; helpers in anonymous namespaces must then have names unique within their target.
#
#   carthis_speed_up(<target> <lib|ui|exe|gdal|none>)

option(CARTHIS_PCH "Precompile the Qt, GDAL and GoogleTest headers" ON)
option(CARTHIS_UNITY "Compile sources in unity batches" ON)
set(CARTHIS_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
# Targets whose sources repeat names of file-local helpers are compiled file by file.
set(carthis_no_unity)

set(carthis_pch_std <algorithm> <cmath> <functional> <memory> <string> <utility> <vector>)
set(carthis_pch_qt <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QObject> <QString> <QStringList>
    <QVariant>)
set(carthis_pch_lib ${carthis_pch_std} ${carthis_pch_qt})
set(carthis_pch_ui ${carthis_pch_lib} <QApplication> <QDialog> <QLabel> <QLineEdit> <QPushButton>
    <QWidget>)
set(carthis_pch_exe ${carthis_pch_lib} <gtest/gtest.h> <QTemporaryDir>)
set(carthis_pch_bench ${carthis_pch_lib} <benchmark/benchmark.h>)
set(carthis_pch_gdal ${carthis_pch_lib} <cpl_conv.h> <gdal_priv.h> <ogr_spatialref.h> <ogrsf_frmts.h>)

# The hosts: small targets that only make a precompiled header with the flags of their kind.
function(carthis_pch_host kind)
  set(host carthis_pch_${kind})
  if(TARGET ${host})
    return()
  endif()
  set(src ${CMAKE_BINARY_DIR}/pch/${kind}.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// Precompiled headers of the ${kind} targets.\n")
  endif()
  if(kind STREQUAL "exe")
    # An executable, so that it compiles as the test programs do.
    file(WRITE ${CMAKE_BINARY_DIR}/pch/${kind}_main.cpp "int main() { return 0; }\n")
    add_executable(${host} EXCLUDE_FROM_ALL ${src} ${CMAKE_BINARY_DIR}/pch/${kind}_main.cpp)
    target_link_libraries(${host} PRIVATE GTest::gtest Qt6::Core Qt6::Gui)
  else()
    add_library(${host} OBJECT EXCLUDE_FROM_ALL ${src})
    if(kind STREQUAL "ui")
      target_link_libraries(${host} PRIVATE Qt6::Widgets)
    else()
      target_link_libraries(${host} PRIVATE Qt6::Core Qt6::Gui)
    endif()
  endif()
  set_target_properties(${host} PROPERTIES AUTOMOC OFF AUTOUIC OFF UNITY_BUILD OFF)
  target_precompile_headers(${host} PRIVATE ${carthis_pch_${kind}})
endfunction()

function(carthis_speed_up target kind)
  if(CARTHIS_UNITY AND NOT target IN_LIST carthis_no_unity)
    get_target_property(srcs ${target} SOURCES)
    list(FILTER srcs INCLUDE REGEX "\\.cpp$")
    list(LENGTH srcs count)
    if(count GREATER 2)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CARTHIS_UNITY_BATCH})
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # A source included into a unity file looks like a header to GCC, which then warns about
        # every test fixture in an anonymous namespace.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
      endif()
    endif()
  endif()
  if(NOT CARTHIS_PCH OR kind STREQUAL "none")
    return()
  endif()
  if(kind STREQUAL "gdal" OR kind STREQUAL "bench")
    # GDAL brings include folders and definitions of its own, the benchmarks are one program:
    # a header of this target alone.
    target_precompile_headers(${target} PRIVATE ${carthis_pch_${kind}})
    return()
  endif()
  carthis_pch_host(${kind})
  target_precompile_headers(${target} REUSE_FROM carthis_pch_${kind})
endfunction()
