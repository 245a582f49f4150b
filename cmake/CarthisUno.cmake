# The office's UNO runtime, which the platform library's Calc bridge talks to.
#
# The C++ headers of the UNO types are generated at build time by the SDK's cppumaker from the
# office's type registries, for the types the bridge, its tests and its benchmark use (and what
# they depend on): never the whole API, and never committed.
#
#   carthis_uno        - an INTERFACE target: generated and SDK include folders, UNO's
#                        definitions and libraries; link it where UNO headers are included
#   carthis_uno_headers - the generating step; every target that links carthis_uno depends on it
set(CARTHIS_OFFICE_DIR /usr/lib/libreoffice CACHE PATH "Installation folder of the office suite (program/, sdk/)")
find_program(CARTHIS_CPPUMAKER cppumaker PATHS ${CARTHIS_OFFICE_DIR}/sdk/bin NO_DEFAULT_PATH REQUIRED)
find_path(CARTHIS_UNO_INCLUDE_DIR cppuhelper/bootstrap.hxx
  PATHS /usr/include/libreoffice ${CARTHIS_OFFICE_DIR}/sdk/include REQUIRED)
set(carthis_uno_libs)
foreach(lib uno_cppuhelpergcc3 uno_cppu uno_sal)
  find_library(CARTHIS_LIB_${lib} ${lib} PATHS ${CARTHIS_OFFICE_DIR}/sdk/lib ${CARTHIS_OFFICE_DIR}/program
    NO_DEFAULT_PATH REQUIRED)
  list(APPEND carthis_uno_libs ${CARTHIS_LIB_${lib}})
endforeach()
# The SDK's libraries are links into the office's program folder, where their own dependencies
# live: programs find them there.
list(APPEND carthis_uno_libs "-Wl,-rpath,${CARTHIS_OFFICE_DIR}/program" "-Wl,-rpath-link,${CARTHIS_OFFICE_DIR}/program")
set(carthis_uno_rdbs ${CARTHIS_OFFICE_DIR}/program/types.rdb ${CARTHIS_OFFICE_DIR}/program/types/offapi.rdb)

set(carthis_uno_types
  com.sun.star.uno.XComponentContext
  com.sun.star.lang.XMultiComponentFactory
  com.sun.star.lang.XSingleServiceFactory
  com.sun.star.lang.DisposedException
  com.sun.star.bridge.XUnoUrlResolver
  com.sun.star.script.XInvocation2
  com.sun.star.beans.XExactName
  com.sun.star.beans.PropertyValue
  # Ending an office the program started itself.
  com.sun.star.frame.XDesktop
  # The tests' and the benchmark's direct calls: loading a document, its cells.
  com.sun.star.frame.XComponentLoader
  com.sun.star.frame.XModel
  com.sun.star.table.XCellRange
  com.sun.star.table.XCell
  com.sun.star.sheet.XSpreadsheetView
  com.sun.star.text.XTextRange)
list(TRANSFORM carthis_uno_types PREPEND "-T" OUTPUT_VARIABLE carthis_uno_type_args)
set(carthis_uno_gen ${CMAKE_BINARY_DIR}/uno-headers)
add_custom_command(
  OUTPUT ${carthis_uno_gen}/generated.stamp
  COMMAND ${CARTHIS_CPPUMAKER} -Gc -O${carthis_uno_gen} ${carthis_uno_type_args} ${carthis_uno_rdbs}
  COMMAND ${CMAKE_COMMAND} -E touch ${carthis_uno_gen}/generated.stamp
  DEPENDS ${carthis_uno_rdbs} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Generating the UNO type headers"
  VERBATIM)
add_custom_target(carthis_uno_headers DEPENDS ${carthis_uno_gen}/generated.stamp)

add_library(carthis_uno INTERFACE)
target_include_directories(carthis_uno SYSTEM INTERFACE ${carthis_uno_gen} ${CARTHIS_UNO_INCLUDE_DIR})
target_compile_definitions(carthis_uno INTERFACE LINUX UNX CPPU_ENV=gcc3
  CARTHIS_OFFICE_PROGRAM_DIR="${CARTHIS_OFFICE_DIR}/program")
target_link_libraries(carthis_uno INTERFACE ${carthis_uno_libs})

# Gives one source of a target the UNO headers. The source is compiled on its own (no unity batch,
# no precompiled header), so that UNO's definitions reach no other source of the target.
function(carthis_uno_source target source)
  set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES
    SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON
    INCLUDE_DIRECTORIES "${carthis_uno_gen};${CARTHIS_UNO_INCLUDE_DIR}"
    COMPILE_DEFINITIONS "LINUX;UNX;CPPU_ENV=gcc3;CARTHIS_OFFICE_PROGRAM_DIR=\"${CARTHIS_OFFICE_DIR}/program\"")
  add_dependencies(${target} carthis_uno_headers)
endfunction()
