' The automation object as a script host drives it: created by its ProgID, its methods and the
' property LastReturn reached by name, without a printer. Run by cscript: the last line it writes
' says it ran to its end (a script error stops it silently). A script's variables are VARIANTs,
' so it calls the VARIANT forms; the BSTR forms take a BSTR by reference, which it cannot pass.
Option Explicit
Dim ecf, version, message, logText, failures
failures = 0

Sub Check(what, condition)
  If Not condition Then
    WScript.Echo "FAILED: " & what
    failures = failures + 1
  End If
End Sub

Set ecf = CreateObject("VELTECF.ECF")
Check "LastReturn of a new object", ecf.LastReturn = 0
ecf.LigaDesligaJanelas "0", "0"
Check "LastReturn after LigaDesligaJanelas", ecf.LastReturn = 1
ecf.MsgLog logText, 4096
Check "MsgLog gives a text", VarType(logText) = vbString
Check "the trail holds the call", InStr(logText, "ECF_LigaDesligaJanelas(""0"", ""0"")") > 0
ecf.VersaoDll version
Check "VersaoDll gives a text", VarType(version) = vbString
Check "the version has four numbers", UBound(Split(version, ",")) = 3
Check "LastReturn after VersaoDll", ecf.LastReturn = 1
ecf.ObterMensagemStatus message
Check "ObterMensagemStatus gives a text", VarType(message) = vbString
Check "LastReturn after ObterMensagemStatus", ecf.LastReturn = 1
Set ecf = Nothing

If failures > 0 Then WScript.Quit 1
WScript.Echo "automation object from a script: ok"
