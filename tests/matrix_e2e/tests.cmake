# Extra entries of tests/matrix_e2e. Natively the emulated dot-matrix printer runs inside
# matrix_e2e_tests (tests/emulator/) on a pseudo-terminal linked as the root's COM4; elsewhere the
# tests skip.
if(NOT WIN32 AND TARGET veltecf_emulator)
  target_link_libraries(${exe} PRIVATE veltecf_emulator)
  target_compile_definitions(${exe} PRIVATE VELTECF_IN_PROCESS_EMULATOR=1)
endif()
