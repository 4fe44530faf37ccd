; Glimmora's installer for Windows (scripts/package-windows builds it with NSIS). It installs for
; the current user alone, without administrator rights, offers to make Glimmora the screen saver,
; and its uninstaller takes away everything it put there.
; A 64-bit installer for the 64-bit programs (and for 64-bit Wine, which runs no 32-bit code).
Target amd64-unicode
!ifndef STAGE
  !error "STAGE: the folder with the programs"
!endif
!ifndef OUTFILE
  !define OUTFILE "Glimmora-setup.exe"
!endif
!ifndef VERSION
  !define VERSION "1.0.0"
!endif

Name "Glimmora"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Glimmora"
InstallDirRegKey HKCU "Software\Kesmaro\Glimmora" "InstallDir"
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "English"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Glimmora"

Section "Glimmora" SecProgram
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}\glimmora.scr"
  File "${STAGE}\tavindo.exe"
  File "${STAGE}\mpadec.exe"
  File "${STAGE}\user-guide.md"
  File "${STAGE}\README.md"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Glimmora"
  CreateShortcut "$SMPROGRAMS\Glimmora\Tavindo.lnk" "$INSTDIR\tavindo.exe" "" "$INSTDIR\tavindo.exe" 0 SW_SHOWNORMAL "" "" "$INSTDIR"
  WriteRegStr HKCU "Software\Kesmaro\Glimmora" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Glimmora"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Kesmaro"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tavindo.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Offered, and chosen unless the user takes it off: the screen saver Windows starts when idle.
Section "Glimmora をスクリーンセーバーにする / Make Glimmora the screen saver" SecScreenSaver
  WriteRegStr HKCU "Control Panel\Desktop" "SCRNSAVE.EXE" "$INSTDIR\glimmora.scr"
  WriteRegStr HKCU "Control Panel\Desktop" "ScreenSaveActive" "1"
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  ; The screen saver goes back to none only when it is ours.
  ReadRegStr $0 HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
  StrCmp $0 "$INSTDIR\glimmora.scr" 0 +3
    DeleteRegValue HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
    WriteRegStr HKCU "Control Panel\Desktop" "ScreenSaveActive" "0"
  Delete "$INSTDIR\glimmora.scr"
  Delete "$INSTDIR\tavindo.exe"
  Delete "$INSTDIR\mpadec.exe"
  Delete "$INSTDIR\user-guide.md"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Glimmora\Tavindo.lnk"
  RMDir "$SMPROGRAMS\Glimmora"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Kesmaro\Glimmora"
  ; The settings Tavindo stored go with the program.
  DeleteRegKey HKCU "Software\Kesmaro\Tavindo"
  DeleteRegKey /ifempty HKCU "Software\Kesmaro"
SectionEnd
