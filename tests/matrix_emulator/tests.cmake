# The emulated dot-matrix printer's own tests run natively only (the emulator is a POSIX program).
if(NOT WIN32 AND TARGET veltecf_emulator)
  target_link_libraries(${exe} PRIVATE veltecf_emulator)
  # The program with --family matrix: a command written on the pseudo-terminal is decoded and
  # carried out, and the control directory answers for it.
  add_test(NAME ecf_emulator_matrix_program
    COMMAND $<TARGET_FILE:ecf-emulator> --family matrix --variant 4200 --model B --port 4
            --link ${CMAKE_CURRENT_BINARY_DIR}/ecf-emulator/com4 --
            sh -c [=[
d=$VELTECF_EMULATOR_DIR
[ -c "$VELTECF_EMULATOR_LINK" ] || { echo "no pseudo-terminal at $VELTECF_EMULATOR_LINK"; exit 1; }
n=0
# ask COMMAND: the answer's lines go to $a (no pipeline: the counter lives in this shell).
a=$(mktemp)
ask() {
  n=$((n+1)); echo "$1" > "$d/c$n.tmp" && mv "$d/c$n.tmp" "$d/c$n.cmd"
  i=0; while [ ! -f "$d/r$n.txt" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done
  cat "$d/r$n.txt" > "$a"
}
printf '\033.17                    }' > "$VELTECF_EMULATOR_LINK"
ask "wait-commands 1 5000"
grep -qx 1 "$a" || { cat "$a"; exit 1; }
ask state
grep -qx "document receipt" "$a" && grep -qx "count 1" "$a" && grep -qx "family 4200" "$a" &&
  grep -qx "mechanism B" "$a" || { cat "$a"; exit 1; }
ask "register 1"
grep -q '^\.+C0001.*B00}$' "$a" || { cat "$a"; exit 1; }
rm -f "$a"
]=])
  set_tests_properties(ecf_emulator_matrix_program PROPERTIES TIMEOUT 60)
endif()
