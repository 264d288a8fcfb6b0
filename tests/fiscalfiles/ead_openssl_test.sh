#!/usr/bin/env bash
# Checks EAD lines with openssl and md5sum alone: a key that openssl generates is installed with
# rsa-key, a file is signed with SignEad, and its line, digest and signature are taken apart; the
# committed fixtures (the signed sample that the Windows build must reproduce) are checked too.
#   ead_openssl_test.sh RSA_KEY_TOOL SIGN_HELPER DATA_DIR
set -euo pipefail
tool=$1
helper=$2
data=$3
work=$(mktemp -d "${VELTECF_TEST_TMP:-${TMPDIR:-/tmp}}/ead-openssl.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
hex() { od -An -v -tx1 | tr -d ' \n'; }
unhex() { printf "$(sed 's/../\\x&/g')"; }  # hexadecimal text on stdin to bytes

# The PKCS #1 v1.5 block of an EAD signature: 00 01, FF padding, 00, the DER DigestInfo of MD5,
# whose 16 hash bytes are the first 16 characters of the upper-case digest text.
kDigestInfoMd5=3020300c06082a864886f70d020505000410
expected_block() {  # digest text
  local ff=""
  for _ in $(seq 1 91); do ff+=ff; done
  echo "0001${ff}00${kDigestInfoMd5}$(printf %s "${1:0:16}" | hex)"
}

check_signed() {  # signed file, the content it was made from, public PEM, private PEM
  local signed=$1 content=$2 public=$3 private=$4
  local size content_size
  size=$(stat -c %s "$signed")
  content_size=$(stat -c %s "$content")
  [ "$size" -eq $((content_size + 261)) ] || fail "$signed: not the content and one 261-byte line"
  cmp -s -n "$content_size" "$signed" "$content" || fail "$signed: the content changed"
  [ "$(tail -c 261 "$signed" | head -c 3)" = EAD ] || fail "$signed: the line does not start with EAD"
  local digits
  digits=$(tail -c 258 "$signed" | head -c 256)
  [[ $digits =~ ^[0-9A-F]{256}$ ]] || fail "$signed: not 256 upper-case hexadecimal digits: $digits"
  [ "$(tail -c 2 "$signed" | hex)" = 0d0a ] || fail "$signed: the line does not end with CR LF"

  local digest block
  digest=$(head -c "$content_size" "$signed" | md5sum | cut -c1-32 | tr a-f A-F)
  block=$(expected_block "$digest")
  echo "$digits" | unhex >"$work/signature.bin"
  local recovered
  recovered=$(openssl pkeyutl -verifyrecover -pubin -inkey "$public" -pkeyopt rsa_padding_mode:none \
    -in "$work/signature.bin" | hex)
  [ "$recovered" = "$block" ] || fail "$signed: recovered block $recovered, expected $block"

  # openssl's own signature of that block: PKCS #1 v1.5 padding of the DigestInfo (after the
  # 2 + 91 + 1 bytes of padding, 188 hexadecimal digits).
  echo "${block:188}" | unhex >"$work/digestinfo.bin"
  local theirs
  theirs=$(openssl pkeyutl -sign -inkey "$private" -pkeyopt rsa_padding_mode:pkcs1 \
    -in "$work/digestinfo.bin" | hex | tr a-f A-F)
  [ "$theirs" = "$digits" ] || fail "$signed: openssl signs the block as $theirs"
}

# A fresh key, installed beside the program C:\PDV\PDV.EXE of a file root.
root=$work/root
pdv=$root/drive_c/PDV
mkdir -p "$pdv"
openssl genrsa -out "$work/key.pem" 1024 2>/dev/null
"$tool" "$work/key.pem" "$pdv/RSA.BIN" "$work/public.pem" || fail "rsa-key refused the key"
[ "$(stat -c %s "$pdv/RSA.BIN")" -eq 2920 ] || fail "RSA.BIN is not 2920 bytes"
[ "$(openssl rsa -in "$work/key.pem" -noout -modulus)" = \
  "$(openssl rsa -pubin -in "$work/public.pem" -noout -modulus 2>/dev/null)" ] ||
  fail "the public PEM is not the key's"

# Content longer than the 2048-byte tail, with Windows-1252 letters.
for i in $(seq 1 40); do
  printf 'E14%06d\xc7\xc3O DE TESTE %050d\r\n' "$i" "$i"
done >"$pdv/RFD.TXT"
cp "$pdv/RFD.TXT" "$work/content.txt"
result=$("$helper" sign "$root" 'C:\PDV\PDV.EXE' 'C:\PDV\RFD.TXT')
[ "$result" = 0 ] || fail "SignEad gave $result"
check_signed "$pdv/RFD.TXT" "$work/content.txt" "$work/public.pem" "$work/key.pem"
result=$("$helper" verify "$root" 'C:\PDV\PDV.EXE' 'C:\PDV\RFD.TXT')
[ "$result" = 0 ] || fail "VerifyEad gave $result"
cp "$pdv/RFD.TXT" "$work/signed-once.txt"
result=$("$helper" sign "$root" 'C:\PDV\PDV.EXE' 'C:\PDV\RFD.TXT')
[ "$result" = 0 ] || fail "signing again gave $result"
cmp -s "$pdv/RFD.TXT" "$work/signed-once.txt" || fail "signing again changed the file"

# A key of another size is refused when it is installed.
openssl genrsa -out "$work/key2048.pem" 2048 2>/dev/null
if "$tool" "$work/key2048.pem" "$work/RSA2048.BIN" 2>/dev/null; then fail "rsa-key took a 2048-bit key"; fi

# The committed fixtures.
check_signed "$data/ead_sample_signed.txt" "$data/ead_sample.txt" "$data/ead_test_public.pem" \
  "$data/ead_test_key.pem"
[ "$(openssl rsa -in "$data/ead_test_key.pem" -noout -modulus)" = \
  "$(openssl rsa -pubin -in "$data/ead_test_public.pem" -noout -modulus 2>/dev/null)" ] ||
  fail "the committed public PEM is not the committed key's"
echo "EAD lines check with openssl and md5sum"
