# The emulated MFD printer's own tests run natively only (the emulator is a POSIX program).
if(NOT WIN32 AND TARGET veltecf_emulator)
  target_link_libraries(${exe} PRIVATE veltecf_emulator)
  # The program: it links the pseudo-terminal, runs a command against it and answers the
  # control directory.
  add_test(NAME ecf_emulator_program
    COMMAND $<TARGET_FILE:ecf-emulator> --port 3 --link ${CMAKE_CURRENT_BINARY_DIR}/ecf-emulator/com3 --
            sh -c [=[
d=$VELTECF_EMULATOR_DIR
[ -c "$VELTECF_EMULATOR_LINK" ] || { echo "no pseudo-terminal at $VELTECF_EMULATOR_LINK"; exit 1; }
echo state > "$d/c1.tmp" && mv "$d/c1.tmp" "$d/c1.cmd"
i=0; while [ ! -f "$d/r1.txt" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done
head -n 1 "$d/r1.txt" | grep -qx ok && grep -qx "coo 0" "$d/r1.txt" || { cat "$d/r1.txt"; exit 1; }
]=])
  set_tests_properties(ecf_emulator_program PROPERTIES TIMEOUT 60)
endif()
