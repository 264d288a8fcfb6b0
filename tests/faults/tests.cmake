# The fault matrix drives the built library through its exports.
veltecf_library_file_definition(faults_tests)
# Natively the emulated MFD printer runs inside the test program (one per case: every case is a
# CTest entry and a process of its own); the Windows build runs a representative subset under
# Wine against the native ecf-emulator program, one printer and one library for the whole run.
if(NOT WIN32)
  if(TARGET veltecf_emulator)
    target_link_libraries(faults_tests PRIVATE veltecf_emulator)
    target_compile_definitions(faults_tests PRIVATE VELTECF_IN_PROCESS_EMULATOR=1)
  endif()
else()
  veltecf_add_wine_emulator_test(faults_tests_with_native_emulator faults_tests EMULATOR --port 7 SHARDS 3
    FILTER "Sale/FaultMatrixTest.*/Item_*:Sale/FaultMatrixTest.*/*_NoAck:Sale/FaultMatrixTest.*/*_Refusal:Sale/FaultMatrixTest.*/Payment_CablePulled"
    TIMEOUT 900)
endif()
