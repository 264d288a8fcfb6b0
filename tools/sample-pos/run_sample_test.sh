#!/bin/sh
# The sample POS program's sale against the emulator program, as scripts/demo runs it: the
# program must report every call done (exit status 0), and the paper must hold the receipt with
# its total, payments, change and message, and the X reading.
#   run_sample_test.sh native EMULATOR PROGRAM
#   run_sample_test.sh windows EMULATOR PROGRAM DLL RUNNER   (COM12 of the Wine prefix)
set -u
kind=$1 emulator=$2 program=$3
if [ ! -x "$emulator" ]; then echo "skipped: $emulator is not built"; exit 77; fi
root=$(mktemp -d /tmp/sample-pos-test.XXXXXX)
trap 'rm -rf "$root"' EXIT
folder=$root/drive_c/PDV
mkdir -p "$root/dosdevices" "$folder"
cp "$program" "$folder/"
printf '[COMUNICA\307\303O]\r\nPORTA= COM12\r\nVELOCIDADE= 9600\r\n' >"$folder/DVC.INI"
printf '[Sistema]\r\nLog=S\r\n' >"$folder/VELTRANOX.INI"
paper=$root/paper.txt
if [ "$kind" = native ]; then
  VELTECF_ROOT=$root "$emulator" --port 12 --link "$root/dosdevices/com12" --paper "$paper" -- \
    "$folder/$(basename "$program")" >"$root/out.txt" 2>&1
  status=$?
  log=$root/drive_c/DUVRA/ECFduvra-COM
else
  if [ -z "${VELTECF_PORT_LINKS:-}" ]; then
    echo "skipped: VELTECF_PORT_LINKS is unset (scripts/test maps COM1..COM20 of the Wine prefix there)"; exit 77
  fi
  cp "$4" "$folder/"
  "$emulator" --port 12 --link "$VELTECF_PORT_LINKS/com12" --paper "$paper" -- \
    "$5" "$folder/$(basename "$program")" >"$root/out.txt" 2>&1
  status=$?
  log=${WINEPREFIX:-$HOME/.wine}/drive_c/DUVRA/ECFduvra-COM
fi
cat "$root/out.txt"
fail() { echo "FAILED: $1"; echo "--- paper:"; cat "$paper" 2>/dev/null; exit 1; }
[ $status -eq 0 ] || fail "the sample program ended with $status"
for line in 'TOTAL R\$ *44,07' 'Dinheiro *20,00' 'Cartao *30,00' 'TROCO R\$ *5,93' 'VOLTE SEMPRE' 'LEITURA X'; do
  grep -a -q "$line" "$paper" || fail "no '$line' on the paper"
done
cat "$log"/* 2>/dev/null | grep -a -q 'ECF_FechaPortaSerial()' || fail "no ECF_FechaPortaSerial() in the API log"
echo "the sale and the X reading are on the paper"
