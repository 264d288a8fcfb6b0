# The remote sales run as two programs each: ecf-emulator serving the shared directory or the
# clipboard stand-in (its printer's line is its own) and the test program with the library in
# transport mode 2 or 1.
if(NOT WIN32 AND TARGET veltecf_emulator)
  add_dependencies(remote_tests veltecf ecf-emulator)
  target_compile_definitions(remote_tests PRIVATE "VELTECF_LIBRARY_FILE=\"$<TARGET_FILE:veltecf>\"")
  foreach(channel files clipboard)
    if(channel STREQUAL "files")
      set(suite SharedFileSaleTest)
    else()
      set(suite ClipboardSaleTest)
    endif()
    add_test(NAME remote_${channel}_sale_two_processes
      COMMAND sh -c [=[
served=$(mktemp -d /tmp/veltecf-served.XXXXXX) || exit 1
"$1" --port 7 --serve "$3" "$served/DUVRA" -- "$2" --gtest_brief=1 "--gtest_filter=$4.*"
status=$?
rm -rf "$served"
exit $status
]=] serve $<TARGET_FILE:ecf-emulator> $<TARGET_FILE:remote_tests> ${channel} ${suite})
    set_tests_properties(remote_${channel}_sale_two_processes PROPERTIES TIMEOUT 300)
  endforeach()
endif()
