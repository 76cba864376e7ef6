; The Windows installer of Lumoset. It installs for the current user, without administrator
; rights, into %LOCALAPPDATA%\Programs\Lumoset: lumoset.exe, lumoset-cli.exe and the licences,
; a Start-menu shortcut that starts the program on the user's data home, and an uninstaller
; registered among the user's programs. The user's data (%LOCALAPPDATA%\Lumoset) is neither
; written nor removed. scripts/package-windows.sh builds it:
;
;   makensis -DVERSION=<x.y.z> -DSTAGE=<folder> -DOUTFILE=<setup.exe> -DICON=<lumoset.ico>
;            -DCOPYRIGHT=<the licence's copyright line> lumoset.nsi
;
; STAGE holds the files to install and files.nsh, their list written by the same script: the
; macros InstallFiles and RemoveFiles, so that the uninstaller removes what was installed and
; nothing else.

!macro _Required NAME
  !ifndef ${NAME}
    !error "${NAME} must be defined (-D${NAME}=...)"
  !endif
!macroend
!insertmacro _Required VERSION
!insertmacro _Required STAGE
!insertmacro _Required OUTFILE
!insertmacro _Required ICON
!insertmacro _Required COPYRIGHT

; A 64-bit installer for a 64-bit program: it runs where lumoset.exe runs (and under a Wine
; without 32-bit support), and sees the registry's 64-bit view as its own.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!addincludedir "${__FILEDIR__}"
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include webview2.nsh
!include link_handler.nsh
!include running.nsh
!include "${STAGE}/files.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumoset"
!define SHORTCUT "$SMPROGRAMS\Lumoset.lnk"

Name "Lumoset"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Lumoset"
; Installed again, it goes where it was.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Lumoset ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\lumoset.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "--data-home"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "Lumoset"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "Lumoset 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "Lumoset"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "${COPYRIGHT}"

Function .onInit
  Call CheckWebView2Runtime
FunctionEnd

Section "Lumoset" SectionProgram
  SectionIn RO
  !insertmacro WaitUntilClosed "$INSTDIR"
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut starts the program on the user's data home, with the program's own icon.
  SetOutPath "$INSTDIR"
  CreateShortCut "${SHORTCUT}" "$INSTDIR\lumoset.exe" "--data-home" "$INSTDIR\lumoset.exe" 0 \
    SW_SHOWNORMAL "" "按工作空间并排运行多个互相独立的浏览器实例"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Lumoset"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Lumoset"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\lumoset.exe$\",0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  !insertmacro WaitUntilClosed "$INSTDIR"
  Call un.RemoveLinkHandler
  Delete "${SHORTCUT}"
  !insertmacro RemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  ; Only when nothing else is left in it: never a removal of whatever the folder holds.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
