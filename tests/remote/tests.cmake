# The remote sales run as two programs each: a serving instance that owns the printer's line and
# the test program with the library in transport mode 2 (shared files) or 1 (clipboard).
# Natively the serving instance is ecf-emulator --serve; under Wine the clipboard is the system's
# and the serving instance is the Windows program clipboard-peer on the emulator's COM7.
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
elseif(WIN32)
  add_dependencies(remote_tests veltecf clipboard-peer)
  target_compile_definitions(remote_tests PRIVATE "VELTECF_LIBRARY_FILE=\"Z:$<TARGET_FILE:veltecf>\"")
  if(VELTECF_NATIVE_TOOLS)
    veltecf_wine_own_prefix(own_prefix remote_tests)
    add_test(NAME remote_clipboard_sale_under_wine
      COMMAND ${own_prefix} sh -c [=[
emulator=$1; peer=$2; tests=$3; run=$4
if [ ! -x "$emulator" ]; then echo "skipped: $emulator is not built"; exit 77; fi
if [ -z "${VELTECF_PORT_LINKS:-}" ]; then
  echo "skipped: VELTECF_PORT_LINKS is unset (scripts/test maps COM1..COM20 of the Wine prefix there)"; exit 77
fi
work=$(mktemp -d /tmp/veltecf-clipboard-peer.XXXXXX) || exit 1
exec "$emulator" --port 7 --wine -- sh -c '
cd "$1" && $4 "$2" COM7 9600 300 & peer=$!
sleep 2
VELTECF_SERVE_CLIPBOARD=system $4 "$3" --gtest_brief=1 --gtest_filter=ClipboardSaleTest.*
status=$?
touch "$1/clipboard-peer.stop"; wait $peer; rm -rf "$1"
exit $status' sh "$work" "$peer" "$tests" "$run"
]=] run ${VELTECF_NATIVE_TOOLS}/ecf-emulator/ecf-emulator $<TARGET_FILE:clipboard-peer>
      $<TARGET_FILE:remote_tests> ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(remote_clipboard_sale_under_wine PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  endif()
endif()
