# The bad-input table loads the built library as a program loads it (a Windows path under Wine).
add_dependencies(badinput_tests veltecf)
if(WIN32)
  # Wine shows the host's root as drive Z:.
  target_compile_definitions(badinput_tests PRIVATE "VELTECF_LIBRARY_FILE=\"Z:$<TARGET_FILE:veltecf>\"")
else()
  target_compile_definitions(badinput_tests PRIVATE "VELTECF_LIBRARY_FILE=\"$<TARGET_FILE:veltecf>\"")
endif()
# With the printer: natively the emulated MFD printer runs inside the program (on a
# pseudo-terminal that COM7 of the library's file root names); the Windows build runs its
# printer half under Wine against the native ecf-emulator program, its no-printer half in the
# program's own entry above.
if(NOT WIN32)
  if(TARGET veltecf_emulator)
    target_link_libraries(badinput_tests PRIVATE veltecf_emulator)
    target_compile_definitions(badinput_tests PRIVATE VELTECF_IN_PROCESS_EMULATOR=1)
  endif()
elseif(VELTECF_NATIVE_TOOLS)
  veltecf_wine_own_prefix(own_prefix badinput_tests 6)
  add_test(NAME badinput_tests_with_native_emulator
    COMMAND ${own_prefix} sh -c [=[
emulator=$1; shift
if [ ! -x "$emulator" ]; then echo "skipped: $emulator is not built"; exit 77; fi
if [ -z "${VELTECF_PORT_LINKS:-}" ]; then
  echo "skipped: VELTECF_PORT_LINKS is unset (scripts/test maps COM1..COM20 of the Wine prefix there)"; exit 77
fi
exec "$emulator" --port 7 --wine -- "$@"
]=] ecf-emulator ${VELTECF_NATIVE_TOOLS}/ecf-emulator/ecf-emulator
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:badinput_tests> --gtest_brief=1
    "--gtest_filter=Exports/BadInputWithPrinter*")
  set_tests_properties(badinput_tests_with_native_emulator PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900
    PROCESSORS 6)
endif()
