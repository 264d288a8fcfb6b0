# The shared-file sale runs as two programs: ecf-emulator serving the shared directory (its
# printer's line is its own) and the test program with the library in transport mode 2.
if(NOT WIN32 AND TARGET veltecf_emulator)
  add_dependencies(remote_tests veltecf ecf-emulator)
  target_compile_definitions(remote_tests PRIVATE "VELTECF_LIBRARY_FILE=\"$<TARGET_FILE:veltecf>\"")
  add_test(NAME remote_shared_file_sale_two_processes
    COMMAND sh -c [=[
served=$(mktemp -d /tmp/veltecf-served.XXXXXX) || exit 1
"$1" --port 7 --serve files "$served/DUVRA" -- "$2" --gtest_brief=1
status=$?
rm -rf "$served"
exit $status
]=] serve $<TARGET_FILE:ecf-emulator> $<TARGET_FILE:remote_tests>)
  set_tests_properties(remote_shared_file_sale_two_processes PROPERTIES TIMEOUT 300)
endif()
