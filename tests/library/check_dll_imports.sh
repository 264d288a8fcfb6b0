#!/bin/sh
# Fails unless the DLL is a 32-bit PE image whose imports are all DLLs that Windows itself has.
dll=$1
objdump=i686-w64-mingw32-objdump
$objdump -f "$dll" | grep -q 'file format pei-i386' || { echo "not a PE32 i386 image: $dll"; exit 1; }
imports=$($objdump -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'a-z' 'A-Z')
echo "imports:" $imports
for name in $imports; do
  case "$name" in
    KERNEL32.DLL|USER32.DLL|GDI32.DLL|ADVAPI32.DLL|COMCTL32.DLL|OLE32.DLL|OLEAUT32.DLL|MSVCRT.DLL|\
    BCRYPT.DLL|SHELL32.DLL|COMDLG32.DLL|WINSPOOL.DRV|VERSION.DLL|API-MS-WIN-*) ;;
    *) echo "unexpected import $name: a DLL that must not be needed beside VELTECF.DLL"; exit 1 ;;
  esac
done
