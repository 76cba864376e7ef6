; Lumoset as a web browser the system can offer for links: the keys the program writes for the
; user when they ask for it (src/platform/win32/default_web_browser_win32.cpp, the id
; "Lumoset"): the Progid LumosetURL, the client Software\Clients\StartMenuInternet\Lumoset,
; its value among Software\RegisteredApplications and, where the system had no default-apps
; page to send the user to, the user's own http and https classes opening with the Progid's
; command. The uninstaller takes them away when they name this installation's lumoset.exe,
; not when another copy (the portable one) registered itself last. The user's choice
; (UrlAssociations\...\UserChoice) belongs to the system and stays; Windows asks again.
; A key the program comes to write for links must be taken away here too.

!include LogicLib.nsh

!define LINK_HANDLER_CLIENT "Software\Clients\StartMenuInternet\Lumoset"
!define LINK_HANDLER_PROGID "Software\Classes\LumosetURL"

; Takes the user's class for SCHEME back from the Progid: its command, only when it is the
; Progid's ($2). The keys above it stay (NSIS's /ifempty looks at subkeys only and would take
; another program's values with them); without a command of its own the user's class gives
; way to the machine's.
!macro _UnLinkScheme SCHEME
  ReadRegStr $1 HKCU "Software\Classes\${SCHEME}\shell\open\command" ""
  ${If} $1 == $2
    DeleteRegKey HKCU "Software\Classes\${SCHEME}\shell\open\command"
  ${EndIf}
!macroend

Function un.RemoveLinkHandler
  Push $0
  Push $1
  Push $2
  ; The program as the client's command names it, quoted or not.
  ReadRegStr $0 HKCU "${LINK_HANDLER_CLIENT}\shell\open\command" ""
  StrLen $1 "$\"$INSTDIR\lumoset.exe$\""
  StrCpy $2 $0 $1
  ${If} $2 != "$\"$INSTDIR\lumoset.exe$\""
    StrLen $1 "$INSTDIR\lumoset.exe"
    StrCpy $2 $0 $1
  ${EndIf}
  ${If} $2 == "$INSTDIR\lumoset.exe"
  ${OrIf} $2 == "$\"$INSTDIR\lumoset.exe$\""
    ReadRegStr $2 HKCU "${LINK_HANDLER_PROGID}\shell\open\command" ""
    ${If} $2 != ""
      !insertmacro _UnLinkScheme http
      !insertmacro _UnLinkScheme https
    ${EndIf}
    DeleteRegKey HKCU "${LINK_HANDLER_PROGID}"
    DeleteRegKey HKCU "${LINK_HANDLER_CLIENT}"
    DeleteRegValue HKCU "Software\RegisteredApplications" "Lumoset"
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
