# The library-load tests need the built library and its path (a Windows path under Wine).
add_dependencies(library_tests veltecf)
if(WIN32)
  # Wine shows the host's root as drive Z:.
  target_compile_definitions(library_tests PRIVATE
    "VELTECF_LIBRARY_FILE=\"Z:$<TARGET_FILE:veltecf>\"")
  # The DLL is a PE32 i386 image that imports system DLLs only (runtimes linked in).
  add_test(NAME library_dll_imports_system_only
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/library/check_dll_imports.sh $<TARGET_FILE:veltecf>)
else()
  target_compile_definitions(library_tests PRIVATE "VELTECF_LIBRARY_FILE=\"$<TARGET_FILE:veltecf>\"")
endif()
