# Extra entries of tests/matrix_e2e. Natively the emulated dot-matrix printer runs inside
# matrix_e2e_tests (tests/emulator/) on a pseudo-terminal linked as the root's COM4; the Windows
# build runs the same tests under Wine against the native ecf-emulator program on COM4 of the
# prefix, reached through its control directory.
if(NOT WIN32 AND TARGET veltecf_emulator)
  target_link_libraries(${exe} PRIVATE veltecf_emulator)
  target_compile_definitions(${exe} PRIVATE VELTECF_IN_PROCESS_EMULATOR=1)
elseif(WIN32)
  veltecf_add_wine_emulator_test(matrix_e2e_tests_with_native_emulator ${exe} EMULATOR --family matrix --port 4)
endif()
