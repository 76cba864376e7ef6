; Lumoset's programs cannot be replaced or removed while they run: Windows holds a running
; program's file. Before installing over them or removing them, the user is asked to close
; them and try again; a silent run that finds one running fails (status 2) instead of
; leaving half the files old or half removed.

!include LogicLib.nsh

; Waits until FILE, when it exists, can be opened for writing; uses $0.
!macro _WaitUntilFree FILE
  ${Do}
    ClearErrors
    ${IfNot} ${FileExists} "${FILE}"
      ${Break}
    ${EndIf}
    FileOpen $0 "${FILE}" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Lumoset 正在运行，无法更改它的文件。请先关闭 Lumoset 的窗口和正在运行的 lumoset-cli.exe，然后点击“重试”。" \
      /SD IDCANCEL IDRETRY +2
    Abort
  ${Loop}
!macroend

!macro WaitUntilClosed DIR
  !insertmacro _WaitUntilFree "${DIR}\lumoset.exe"
  !insertmacro _WaitUntilFree "${DIR}\lumoset-cli.exe"
!macroend
