; The WebView2 runtime that Lumoset's window needs. Microsoft's installers record it under
; EdgeUpdate's Clients and ClientState keys of the runtime's id: for the machine in the 64-bit
; and then the 32-bit view of the registry, or for the user. A runtime counts when its version
; "pv" is neither empty nor 0.0.0.0 (what is left behind once it was removed).
; Without one the installer says what is missing and where to get it, and the user chooses
; whether to go on; a silent installation goes on, as Lumoset itself tells the user again
; when it starts without the runtime.

!include LogicLib.nsh

!define WEBVIEW2_RUNTIME_ID "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

; Sets $0 to 1 when the key ROOT\KEY holds a usable version; uses $1.
!macro _WebView2VersionAt ROOT KEY
  ReadRegStr $1 ${ROOT} "${KEY}" "pv"
  ${If} $1 != ""
  ${AndIf} $1 != "0.0.0.0"
    StrCpy $0 1
  ${EndIf}
!macroend

; Leaves 1 on the stack when a WebView2 runtime is installed, else 0.
Function WebView2RuntimeInstalled
  Push $0
  Push $1
  StrCpy $0 0
  SetRegView 64
  !insertmacro _WebView2VersionAt HKLM "SOFTWARE\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_RUNTIME_ID}"
  !insertmacro _WebView2VersionAt HKLM "SOFTWARE\Microsoft\EdgeUpdate\ClientState\${WEBVIEW2_RUNTIME_ID}"
  SetRegView 32
  !insertmacro _WebView2VersionAt HKLM "SOFTWARE\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_RUNTIME_ID}"
  !insertmacro _WebView2VersionAt HKLM "SOFTWARE\Microsoft\EdgeUpdate\ClientState\${WEBVIEW2_RUNTIME_ID}"
  SetRegView default
  !insertmacro _WebView2VersionAt HKCU "Software\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_RUNTIME_ID}"
  !insertmacro _WebView2VersionAt HKCU "Software\Microsoft\EdgeUpdate\ClientState\${WEBVIEW2_RUNTIME_ID}"
  Pop $1
  Exch $0
FunctionEnd

; Tells the user when the runtime is missing; quits the installer when they choose not to go on.
Function CheckWebView2Runtime
  Push $0
  Call WebView2RuntimeInstalled
  Pop $0
  ${If} $0 != 1
    MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON1 \
      "未找到 WebView2 运行时。Lumoset 的界面需要 Microsoft Edge WebView2 运行时（Evergreen 版），请从 Microsoft 的网站（Microsoft Edge WebView2 的下载页）下载并安装，安装 Lumoset 之前或之后都可以。$\r$\n$\r$\n是否继续安装 Lumoset？" \
      /SD IDYES IDYES go_on
    Pop $0
    Quit
  go_on:
  ${EndIf}
  Pop $0
FunctionEnd
