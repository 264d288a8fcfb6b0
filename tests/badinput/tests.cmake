# The bad-input table loads the built library as a program loads it.
veltecf_library_file_definition(badinput_tests)
# With the printer: natively the emulated MFD printer runs inside the program (on a
# pseudo-terminal that COM7 of the library's file root names); the Windows build runs its
# printer half under Wine against the native ecf-emulator program, its no-printer half in the
# program's own entry above.
if(NOT WIN32)
  if(TARGET veltecf_emulator)
    target_link_libraries(badinput_tests PRIVATE veltecf_emulator)
    target_compile_definitions(badinput_tests PRIVATE VELTECF_IN_PROCESS_EMULATOR=1)
  endif()
else()
  veltecf_add_wine_emulator_test(badinput_tests_with_native_emulator badinput_tests EMULATOR --port 7
    SHARDS 6 FILTER "Exports/BadInputWithPrinter*" TIMEOUT 900)
endif()
