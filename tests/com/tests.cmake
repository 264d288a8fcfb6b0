# The automation server's tests (Windows build only). The method tests build the generated
# method bodies of ComDispatchMethods with each export reached in the loaded VELTECF.DLL, and read
# the type library and the method table as files (under Wine the host's root is drive Z:).
target_sources(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/com/com_methods_through_library.cpp)
target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/com)
add_dependencies(${exe} veltecf veltecf_com_interface)
target_compile_definitions(${exe} PRIVATE
  "VELTECF_LIBRARY_FILE=\"Z:$<TARGET_FILE:veltecf>\""
  "VELTECF_COM_TYPELIB_FILE=\"Z:${VELTECF_COM_TYPELIB}\""
  "VELTECF_COM_TABLE_FILE=\"Z:${VELTECF_COM_TABLE}\""
  "VELTECF_COM_METHODS_SOURCE=\"${VELTECF_COM_METHOD_SOURCES}\"")

# The methods against the emulated MFD printer: the native ecf-emulator program on COM7.
if(VELTECF_NATIVE_TOOLS)
  veltecf_wine_own_prefix(own_prefix ${exe})
  add_test(NAME com_tests_with_native_emulator
    COMMAND ${own_prefix} sh -c [=[
emulator=$1; shift
if [ ! -x "$emulator" ]; then echo "skipped: $emulator is not built"; exit 77; fi
if [ -z "${VELTECF_PORT_LINKS:-}" ]; then
  echo "skipped: VELTECF_PORT_LINKS is unset (scripts/test maps COM1..COM20 of the Wine prefix there)"; exit 77
fi
exec "$emulator" --port 7 --wine -- "$@"
]=] ecf-emulator ${VELTECF_NATIVE_TOOLS}/ecf-emulator/ecf-emulator
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${exe}> --gtest_brief=1 "--gtest_filter=ComMethodsWithPrinter*")
  set_tests_properties(com_tests_with_native_emulator PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()
