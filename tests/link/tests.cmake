# Extra entries of tests/link. Natively the link peer runs inside link_tests (tests/emulator/).
# The Windows build runs link_tests.exe under Wine against the native link-peer program, which
# creates the pseudo-terminal, links it at $VELTECF_PORT_LINKS/com9 (the Wine prefix maps COM9
# there) and takes its orders through a control directory the test reaches through drive Z:.
if(NOT WIN32)
  if(TARGET veltecf_emulator)
    target_link_libraries(${exe} PRIVATE veltecf_emulator)
    target_compile_definitions(${exe} PRIVATE VELTECF_IN_PROCESS_PEER=1)
    # The same tests against the link-peer program, as the Windows build runs them.
    add_test(NAME link_tests_with_peer_program
      COMMAND $<TARGET_FILE:link-peer> --port 9 --link ${CMAKE_CURRENT_BINARY_DIR}/link-peer/com9
              -- $<TARGET_FILE:${exe}> --gtest_brief=1 --gtest_filter=FramedLinkPeerTest.*:LinkSelectorPeerTest.*)
    set_tests_properties(link_tests_with_peer_program PROPERTIES TIMEOUT 300)
  endif()
  return()
endif()

if(NOT VELTECF_NATIVE_TOOLS)
  message(STATUS "link peer under Wine: skipped (configure with -DVELTECF_NATIVE_TOOLS=<native build>/tools)")
  add_test(NAME link_tests_with_native_peer
    COMMAND sh -c "echo 'skipped: no native link-peer (configure with -DVELTECF_NATIVE_TOOLS=<native build dir>/tools)'; exit 77")
  set_tests_properties(link_tests_with_native_peer PROPERTIES SKIP_RETURN_CODE 77)
  return()
endif()

veltecf_wine_own_prefix(own_prefix ${exe})
add_test(NAME link_tests_with_native_peer
  COMMAND ${own_prefix} sh -c [=[
peer=$1; shift
if [ ! -x "$peer" ]; then echo "skipped: $peer is not built"; exit 77; fi
if [ -z "${VELTECF_PORT_LINKS:-}" ]; then
  echo "skipped: VELTECF_PORT_LINKS is unset (scripts/test maps COM1..COM20 of the Wine prefix there)"; exit 77
fi
exec "$peer" --port 9 --wine -- "$@"
]=] link-peer ${VELTECF_NATIVE_TOOLS}/link-peer/link-peer
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${exe}> --gtest_brief=1 --gtest_filter=FramedLinkPeerTest.*:LinkSelectorPeerTest.*)
set_tests_properties(link_tests_with_native_peer PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
