# Extra entries of tests/matrix_e2e. Natively the emulated dot-matrix printer runs inside
# matrix_e2e_tests (tests/emulator/) on a pseudo-terminal linked as the root's COM4; the Windows
# build runs the same tests under Wine against the native ecf-emulator program on COM4 of the
# prefix, reached through its control directory.
if(NOT WIN32 AND TARGET veltecf_emulator)
  target_link_libraries(${exe} PRIVATE veltecf_emulator)
  target_compile_definitions(${exe} PRIVATE VELTECF_IN_PROCESS_EMULATOR=1)
elseif(WIN32 AND VELTECF_NATIVE_TOOLS)
  veltecf_wine_own_prefix(own_prefix ${exe})
  add_test(NAME matrix_e2e_tests_with_native_emulator
    COMMAND ${own_prefix} sh -c [=[
emulator=$1; shift
if [ ! -x "$emulator" ]; then echo "skipped: $emulator is not built"; exit 77; fi
if [ -z "${VELTECF_PORT_LINKS:-}" ]; then
  echo "skipped: VELTECF_PORT_LINKS is unset (scripts/test maps COM1..COM20 of the Wine prefix there)"; exit 77
fi
exec "$emulator" --family matrix --port 4 --wine -- "$@"
]=] ecf-emulator ${VELTECF_NATIVE_TOOLS}/ecf-emulator/ecf-emulator
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${exe}> --gtest_brief=1)
  set_tests_properties(matrix_e2e_tests_with_native_emulator PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()
