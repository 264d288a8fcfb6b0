# Extra entries of tests/mfd_e2e. Natively the emulated MFD printers run inside mfd_e2e_tests
# (tests/emulator/); the same tests run against the ecf-emulator program, as the Windows build
# runs mfd_e2e_tests.exe under Wine against the native program, whose control directories the test
# reaches through drive Z:. The program serves COM7 and COM3 (silent at 1200 baud until the
# detection test sets it to 9600), so that the detection finds either among silent and missing ports.
if(NOT WIN32)
  if(TARGET veltecf_emulator)
    target_link_libraries(${exe} PRIVATE veltecf_emulator)
    target_compile_definitions(${exe} PRIVATE VELTECF_IN_PROCESS_EMULATOR=1)
    add_test(NAME mfd_e2e_tests_with_emulator_program
      COMMAND $<TARGET_FILE:ecf-emulator> --port 7 --also-port 3:1200
              --link ${CMAKE_CURRENT_BINARY_DIR}/ecf-emulator/com7 -- $<TARGET_FILE:${exe}> --gtest_brief=1)
    # Alone: the detection sweeps wait for replies within 1500 ms, which a loaded machine can miss.
    set_tests_properties(mfd_e2e_tests_with_emulator_program PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
  endif()
  return()
endif()

if(NOT VELTECF_NATIVE_TOOLS)
  message(STATUS "MFD emulator under Wine: skipped (configure with -DVELTECF_NATIVE_TOOLS=<native build>/tools)")
  add_test(NAME mfd_e2e_tests_with_native_emulator
    COMMAND sh -c "echo 'skipped: no native ecf-emulator (configure with -DVELTECF_NATIVE_TOOLS=<native build dir>/tools)'; exit 77")
  set_tests_properties(mfd_e2e_tests_with_native_emulator PROPERTIES SKIP_RETURN_CODE 77)
  return()
endif()

veltecf_add_wine_emulator_test(mfd_e2e_tests_with_native_emulator ${exe} EMULATOR --port 7 --also-port 3:1200)
