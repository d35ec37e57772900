# add_gauge_module(NAME <module> SOURCES <files...> BITMAPS <files...> [TEST_FIXTURE])
#
# Every file named must exist: a missing one stops the configuration.
#
# Native: a bitmap tool built from BITMAPS paints the module's resources into
# ${GAUGESET_RESOURCE_DIR}/<module>/ (BMP files, a resource script, a native
# resource table); the module is <module>.so carrying that table.
# Win32: <module>.gau, a PE32 DLL with the same bitmaps as RT_BITMAP resources,
# exporting exactly Linkage and ImportTable.
set(GAUGESET_ALL_MODULES "" CACHE INTERNAL "")

function(add_gauge_module)
  cmake_parse_arguments(G "TEST_FIXTURE" "NAME" "SOURCES;BITMAPS" ${ARGN})
  foreach(f ${G_SOURCES} ${G_BITMAPS})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${f})
      message(FATAL_ERROR "${G_NAME}: ${f} is missing")
    endif()
  endforeach()
  set(res ${GAUGESET_RESOURCE_DIR}/${G_NAME})
  set(frame ${PROJECT_SOURCE_DIR}/frame/module.cpp)

  if(CMAKE_CROSSCOMPILING AND WIN32)
    if(NOT EXISTS ${res}/${G_NAME}.rc)
      message(FATAL_ERROR "No painted resources for ${G_NAME} in ${res}: build the native preset first")
    endif()
    add_library(${G_NAME} SHARED ${G_SOURCES} ${frame} ${res}/${G_NAME}.rc
                ${PROJECT_SOURCE_DIR}/frame/module.def)
    # windres reports no dependencies, so the bitmaps the script names are
    # listed here: a bitmap the native tool repaints recompiles the script and
    # relinks the module. A script naming other files (a bitmap added or
    # dropped) reconfigures this build and so refreshes the list.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${res}/${G_NAME}.rc)
    file(STRINGS ${res}/${G_NAME}.rc lines REGEX "\"[^\"]+\"")
    set(bitmaps "")
    foreach(line ${lines})
      string(REGEX MATCH "\"[^\"]+\"" quoted "${line}")
      string(REGEX REPLACE "^\"(.*)\"$" "\\1" file "${quoted}")
      list(APPEND bitmaps ${file})
    endforeach()
    set_source_files_properties(${res}/${G_NAME}.rc PROPERTIES OBJECT_DEPENDS "${bitmaps}")
    set_target_properties(${G_NAME} PROPERTIES PREFIX "" SUFFIX ".gau")
    target_link_options(${G_NAME} PRIVATE -static-libgcc -static-libstdc++ -static -s)
    # Floating point in SSE2 doubles, as on x86-64. x87 code keeps intermediates
    # at whatever precision the host process set (64-bit mantissas under the
    # mingw runtime, 53 bits by default on Windows, 24 under a Direct3D device)
    # with a wider exponent, which moves results lying on a boundary: an alert
    # band edge, a whole degree of the bearing needle, a subnormal reading.
    # tests/crosscheck compares the two builds case by case.
    target_compile_options(${G_NAME} PRIVATE -msse2 -mfpmath=sse)
    # gaugehost.exe finds modules by name in the modules folder beside it.
    if(NOT G_TEST_FIXTURE)
      add_custom_command(TARGET ${G_NAME} POST_BUILD
                         COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/modules
                         COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${G_NAME}>
                                 ${CMAKE_BINARY_DIR}/modules/)
    endif()
  else()
    add_executable(${G_NAME}_bitmaps ${PROJECT_SOURCE_DIR}/art/tool_main.cpp ${G_BITMAPS})
    target_link_libraries(${G_NAME}_bitmaps PRIVATE art)
    target_include_directories(${G_NAME}_bitmaps PRIVATE ${PROJECT_SOURCE_DIR})
    add_custom_command(
      OUTPUT ${res}/resources.cpp ${res}/${G_NAME}.rc
      COMMAND ${G_NAME}_bitmaps ${res} ${G_NAME}
      DEPENDS ${G_NAME}_bitmaps
      COMMENT "Painting the bitmaps of ${G_NAME}")
    add_library(${G_NAME} MODULE ${G_SOURCES} ${frame} ${res}/resources.cpp)
    # Test fixtures stay out of the modules folder that ships.
    if(G_TEST_FIXTURE)
      set(out ${CMAKE_BINARY_DIR}/fixtures)
    else()
      set(out ${CMAKE_BINARY_DIR}/modules)
    endif()
    set_target_properties(${G_NAME} PROPERTIES PREFIX "" SUFFIX ".so"
                          CXX_VISIBILITY_PRESET hidden
                          LIBRARY_OUTPUT_DIRECTORY ${out})
    add_custom_target(${G_NAME}_resources DEPENDS ${res}/resources.cpp)
  endif()
  target_include_directories(${G_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  if(NOT G_TEST_FIXTURE)
    set(GAUGESET_ALL_MODULES ${GAUGESET_ALL_MODULES} ${G_NAME} CACHE INTERNAL "")
  endif()
endfunction()
