# The fault matrix drives the built library through its exports (a Windows path under Wine).
add_dependencies(faults_tests veltecf)
if(WIN32)
  # Wine shows the host's root as drive Z:.
  target_compile_definitions(faults_tests PRIVATE "VELTECF_LIBRARY_FILE=\"Z:$<TARGET_FILE:veltecf>\"")
else()
  target_compile_definitions(faults_tests PRIVATE "VELTECF_LIBRARY_FILE=\"$<TARGET_FILE:veltecf>\"")
endif()
# Natively the emulated MFD printer runs inside the test program (one per case: every case is a
# CTest entry and a process of its own); the Windows build runs a representative subset under
# Wine against the native ecf-emulator program, one printer and one library for the whole run.
if(NOT WIN32)
  if(TARGET veltecf_emulator)
    target_link_libraries(faults_tests PRIVATE veltecf_emulator)
    target_compile_definitions(faults_tests PRIVATE VELTECF_IN_PROCESS_EMULATOR=1)
  endif()
elseif(VELTECF_NATIVE_TOOLS)
  veltecf_wine_own_prefix(own_prefix faults_tests 3)
  add_test(NAME faults_tests_with_native_emulator
    COMMAND ${own_prefix} sh -c [=[
emulator=$1; shift
if [ ! -x "$emulator" ]; then echo "skipped: $emulator is not built"; exit 77; fi
if [ -z "${VELTECF_PORT_LINKS:-}" ]; then
  echo "skipped: VELTECF_PORT_LINKS is unset (scripts/test maps COM1..COM20 of the Wine prefix there)"; exit 77
fi
exec "$emulator" --port 7 --wine -- "$@"
]=] ecf-emulator ${VELTECF_NATIVE_TOOLS}/ecf-emulator/ecf-emulator
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:faults_tests> --gtest_brief=1
    "--gtest_filter=Sale/FaultMatrixTest.*/Item_*:Sale/FaultMatrixTest.*/*_NoAck:Sale/FaultMatrixTest.*/*_Refusal:Sale/FaultMatrixTest.*/Payment_CablePulled")
  set_tests_properties(faults_tests_with_native_emulator PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900
    PROCESSORS 3)
endif()
