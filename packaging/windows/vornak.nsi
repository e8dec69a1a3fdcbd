; The Windows installer: 64-bit, Unicode. Installs the files of one staging folder (listed,
; not globbed, in files.nsh and unfiles.nsh by scripts/windows/package.sh) into a folder
; the user chooses, offering the simulator's folder when one is found, and an uninstaller
; that removes exactly those files: what the user made there (the backups beside the
; simulator's sounds, settings) stays.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!ifndef VERSION
  !define VERSION "0.0.0"
!endif
!ifndef OUTFILE
  !define OUTFILE "vornak-setup.exe"
!endif

Name "Vornak ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vornak"
InstallDirRegKey HKCU "Software\Vornak" "InstallFolder"
BrandingText "Vornak ${VERSION}"

!define MUI_DIRECTORYPAGE_TEXT_TOP "Vornak works on the simulator folder it is installed in. Choose the simulator's folder to find it there, or any other folder (Vornak then asks where the simulator is)."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; True (1) in $R9 when $R8 holds the simulator's layout.
!macro HoldsSimulator
  StrCpy $R9 0
  ${If} ${FileExists} "$R8\sound\QELTA\*.*"
  ${AndIf} ${FileExists} "$R8\Mods\JEX+\*.*"
    StrCpy $R9 1
  ${EndIf}
!macroend

; The first folder one level below $R7 that holds the layout, into $R6 ("" when none).
Function FindBelow
  StrCpy $R6 ""
  FindFirst $R5 $R4 "$R7\*.*"
  ${DoWhile} $R4 != ""
    ${If} $R4 != "."
    ${AndIf} $R4 != ".."
      StrCpy $R8 "$R7\$R4"
      !insertmacro HoldsSimulator
      ${If} $R9 == 1
        StrCpy $R6 $R8
        ${Break}
      ${EndIf}
    ${EndIf}
    FindNext $R5 $R4
  ${Loop}
  FindClose $R5
FunctionEnd

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Vornak needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  ; A folder given with /D, or the one installed into before, stands.
  ReadRegStr $0 HKCU "Software\Vornak" "InstallFolder"
  ${If} $0 != ""
    Return
  ${EndIf}
  ${If} $INSTDIR != "$LOCALAPPDATA\Programs\Vornak"
    Return
  ${EndIf}
  ; Where simulators are installed: the program folders, Steam's library, a games folder.
  ${ForEach} $1 0 4 + 1
    ${Select} $1
      ${Case} 0
        StrCpy $R7 "$PROGRAMFILES32"
      ${Case} 1
        StrCpy $R7 "$PROGRAMFILES64"
      ${Case} 2
        StrCpy $R7 "$PROGRAMFILES32\Steam\steamapps\common"
      ${Case} 3
        StrCpy $R7 "C:\Games"
      ${Case} 4
        StrCpy $R7 "$DOCUMENTS\Games"
    ${EndSelect}
    Call FindBelow
    ${If} $R6 != ""
      StrCpy $INSTDIR $R6
      ${Break}
    ${EndIf}
  ${Next}
FunctionEnd

Section "Vornak"
  SetOutPath "$INSTDIR"
  !include "files.nsh"
  WriteUninstaller "$INSTDIR\Uninstall Vornak.exe"
  ; The menu opens the window program (vornakw.exe, no console); vornak.exe is the one for cmd.
  CreateDirectory "$SMPROGRAMS\Vornak"
  CreateShortcut "$SMPROGRAMS\Vornak\Vornak.lnk" "$INSTDIR\vornakw.exe" "" "$INSTDIR\vornakw.exe" 0
  CreateShortcut "$SMPROGRAMS\Vornak\Uninstall Vornak.lnk" "$INSTDIR\Uninstall Vornak.exe"
  WriteRegStr HKCU "Software\Vornak" "InstallFolder" "$INSTDIR"
  !define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vornak"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "Vornak"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\Uninstall Vornak.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall Vornak.exe" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  !include "unfiles.nsh"
  Delete "$INSTDIR\Uninstall Vornak.exe"
  Delete "$SMPROGRAMS\Vornak\Vornak.lnk"
  Delete "$SMPROGRAMS\Vornak\Uninstall Vornak.lnk"
  RMDir "$SMPROGRAMS\Vornak"
  ; Only when empty: installed into the simulator's folder, it is the simulator's.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vornak"
  DeleteRegValue HKCU "Software\Vornak" "InstallFolder"
  DeleteRegKey /ifempty HKCU "Software\Vornak"
SectionEnd
