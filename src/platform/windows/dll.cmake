# veldrina.dll, the kernel-mode DLL of the graphics engine: freestanding (no C or C++ runtime,
# nothing of libgcc), native subsystem, the core's kernel-profile flags, the nine exports of
# veldrina.def by their plain names, and imports of EngAllocMem/EngFreeMem from win32k.sys
# alone, through an import library made here from win32k.def.
set(windows_dir ${CMAKE_CURRENT_SOURCE_DIR}/platform/windows)
set(x86 $<STREQUAL:${CMAKE_SIZEOF_VOID_P},4>)

# Module-definition files name the x86 __stdcall symbols with their @N suffix; on x64, where
# symbols carry no decoration, the suffixes are dropped.
function(veldrina_module_definition source output)
  file(READ ${source} text)
  if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    string(REGEX REPLACE "@[0-9]+" "" text "${text}")
  endif()
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}")
endfunction()

# The import library of win32k.sys.
set(win32k_def ${CMAKE_CURRENT_BINARY_DIR}/win32k.def)
set(win32k_imports ${CMAKE_CURRENT_BINARY_DIR}/libwin32k.a)
veldrina_module_definition(${windows_dir}/win32k.def ${win32k_def})
# dlltool makes both import libraries: symbols with the @N suffix of the x86 __stdcall names,
# imports by the plain names.
set(make_imports ${CMAKE_DLLTOOL} --kill-at -d)
add_custom_command(OUTPUT ${win32k_imports} COMMAND ${make_imports} ${win32k_def} -l ${win32k_imports}
                   DEPENDS ${win32k_def} VERBATIM)
add_custom_target(veldrina_win32k_imports DEPENDS ${win32k_imports})

# The platform headers inline one SSE intrinsic (__faststorefence), which the core cannot compile.
target_compile_definitions(veldrina_objects PRIVATE VELDRINA_BUILDING_DLL WIN32_LEAN_AND_MEAN
                                                   __INTRINSIC_DEFINED___faststorefence)
target_compile_options(veldrina_objects PRIVATE
  -ffreestanding -fbuiltin -mgeneral-regs-only -fno-stack-protector -fno-stack-check
  # No frame may reach a page, so the compiler never emits a stack probe.
  -Wframe-larger-than=4000
  # x64 code carries the unwind data (.pdata, .xdata) the platform's exception dispatch walks
  # frames with; it needs no runtime, since nothing throws.
  $<$<EQUAL:${CMAKE_SIZEOF_VOID_P},8>:-fasynchronous-unwind-tables>)
# What the compiler emits calls to, provided here: memcpy, memmove, memset, and on x86 the
# 64-bit division helpers.
target_sources(veldrina_objects PRIVATE ${windows_dir}/memory_functions.cpp)
set_source_files_properties(${windows_dir}/memory_functions.cpp PROPERTIES
  COMPILE_OPTIONS -fno-tree-loop-distribute-patterns)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_sources(veldrina_objects PRIVATE ${windows_dir}/integer_division.cpp)
endif()
# Nothing but the objects and libwin32k.a: no C or C++ runtime, no libgcc, no system libraries.
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")

set(VELDRINA_DEF ${CMAKE_CURRENT_BINARY_DIR}/veldrina.def)
veldrina_module_definition(${windows_dir}/veldrina.def ${VELDRINA_DEF})
add_library(veldrina SHARED $<TARGET_OBJECTS:veldrina_objects> ${VELDRINA_DEF})
add_dependencies(veldrina veldrina_win32k_imports)
target_include_directories(veldrina PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_options(veldrina PRIVATE
  -nostdlib -Wl,--subsystem,native -Wl,--kill-at
  -Wl,--entry,$<IF:${x86},_ModuleEntryPoint@12,ModuleEntryPoint>
  -Wl,--dynamicbase -Wl,--nxcompat)
target_link_libraries(veldrina PRIVATE ${win32k_imports})
# veldrina.lib, for drivers and the test programs; it replaces the linker's own import library,
# whose x86 symbols would lack the @N suffix a caller compiled against the header refers to.
add_custom_command(TARGET veldrina POST_BUILD
                   COMMAND ${make_imports} ${VELDRINA_DEF} -l $<TARGET_LINKER_FILE:veldrina>
                   VERBATIM)
set_target_properties(veldrina PROPERTIES PREFIX "" OUTPUT_NAME veldrina IMPORT_PREFIX ""
                                          IMPORT_SUFFIX .lib LINKER_LANGUAGE C)
