; The Windows installer of Skarn, made by makensis from the build (target skarn_installer):
;
;   makensis -V2 -DVERSION=0.1.0 -DEXE=skarn.exe -DREADME=README.txt -DLICENSE=LICENSE.txt
;            -DUNINSTALL=uninstall.exe -DICON=skarn.ico -DOUTFILE=skarn-0.1.0-setup.exe skarn.nsi
;
; A 64-bit installer for all users of the machine: skarn.exe, its README and LICENSE in
; $PROGRAMFILES64\Skarn (the user may choose another folder), a Start-menu entry, an uninstaller
; listed in "Apps & features", and on request an autostart entry for the user who installs (an update
; keeps an existing one ticked). The installer speaks English or German, after the user's language.
; Silent: setup.exe /S, with /AUTOSTART to add the autostart entry or /NOAUTOSTART to remove it;
; uninstall.exe /S.
;
; The uninstaller this script makes is uninstall-core.exe. Started in the folder it removes, it would
; copy itself to %TEMP%, start the copy and end at once; uninstall.exe (uninstall_win32.cpp, made by
; the build) starts such a copy on the folder itself and waits for it, so that its exit code is the
; uninstallation's.
;
; Before it writes or deletes a file, each of them closes the skarn.exe running from the folder, as its
; user would (WM_CLOSE to its main window: the port is closed and the log file written), and waits for
; its end. One that does not end stops them before they change anything: the user is told and may
; retry; silent, they end with exit code 2.
;
; The uninstaller removes exactly what the installer put there. It leaves the settings
; (Software\Fennrake\Skarn in HKLM and HKCU) and anything else in the folder, a log file for one: the
; folder then stays too.

Unicode true
; A 32-bit installer (makensis's default) would need the 32-bit subsystem, which a 64-bit-only
; Windows or Wine prefix lacks; skarn.exe is 64-bit anyway.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!ifndef VERSION | EXE | README | LICENSE | UNINSTALL | ICON | OUTFILE
  !error "pass -DVERSION, -DEXE, -DREADME, -DLICENSE, -DUNINSTALL, -DICON and -DOUTFILE"
!endif

!define PUBLISHER "The Skarn developers"
!define HOMEPAGE "https://www.fennrake.example/skarn/"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Skarn"
!define RUNKEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The program's main window: a dialog whose caption starts with this (the connection's state follows).
!define MAINCAPTION "Velkor - Fennrake"
; How long a closed program may take to end: its close path closes the port and writes the log file.
!define CLOSETIMEOUTMS 20000

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include WinMessages.nsh

Name "Skarn ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "Skarn ${VERSION}"
InstallDir "$PROGRAMFILES64\Skarn"
; An update goes where the installed version is.
InstallDirRegKey HKLM "${UNINSTKEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Skarn"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Skarn ${VERSION} Setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}"

; The program's icon on the installer and the uninstaller.
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!define MUI_COMPONENTSPAGE_SMALLDESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; English first: it is the language of a user whose language is neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

LangString WelcomeText ${LANG_ENGLISH} "Skarn types what a serial RFID reader or barcode scanner sends \
  into the window that has the keyboard focus.$\r$\n$\r$\nThis installs Skarn ${VERSION} for all users \
  of this computer.$\r$\n$\r$\n$_CLICK"
LangString WelcomeText ${LANG_GERMAN} "Skarn tippt, was ein serieller RFID-Leser oder Barcode-Scanner \
  sendet, in das Fenster, das den Tastaturfokus hat.$\r$\n$\r$\nDies installiert Skarn ${VERSION} für \
  alle Benutzer dieses Computers.$\r$\n$\r$\n$_CLICK"
LangString ProgramSection ${LANG_ENGLISH} "Skarn"
LangString ProgramSection ${LANG_GERMAN} "Skarn"
LangString ProgramDescription ${LANG_ENGLISH} "The program, its Start menu entry and the uninstaller."
LangString ProgramDescription ${LANG_GERMAN} "Das Programm, sein Eintrag im Startmenü und die Deinstallation."
LangString AutostartSection ${LANG_ENGLISH} "Start when I sign in"
LangString AutostartSection ${LANG_GERMAN} "Bei meiner Anmeldung starten"
LangString AutostartDescription ${LANG_ENGLISH} "Starts Skarn whenever you sign in to Windows (only for you)."
LangString AutostartDescription ${LANG_GERMAN} "Startet Skarn bei jeder Anmeldung an Windows (nur für Sie)."
LangString StillRunning ${LANG_ENGLISH} "Skarn is running from $INSTDIR and could not be closed.$\r$\n$\r$\n\
  End it (Exit in its menu or in its tray icon's menu), then click Retry."
LangString StillRunning ${LANG_GERMAN} "Skarn läuft aus $INSTDIR und ließ sich nicht beenden.$\r$\n$\r$\n\
  Beenden Sie es (Beenden in seinem Menü oder im Menü seines Symbols im Infobereich) und klicken Sie \
  dann auf Wiederholen."

; CloseSkarn (un.CloseSkarn in the uninstaller): closes every skarn.exe running from $INSTDIR and
; waits for its end; aborts the installation (or uninstallation) when one goes on running.
!macro CLOSE_SKARN_FUNCTIONS UN
  ; Posts WM_CLOSE to each main window of a skarn.exe from $INSTDIR and waits for that program's end.
  ; Gives up on the first program that does not end in time (the check after it finds that one).
  Function ${UN}CloseMainWindows
    StrCpy $0 0
    ${Do}
      FindWindow $0 "#32770" "" 0 $0
      ${If} $0 = 0
        ${Break}
      ${EndIf}
      System::Call 'user32::GetWindowTextW(p r0, w .r3, i ${NSIS_MAX_STRLEN})'
      StrLen $4 "${MAINCAPTION}"
      StrCpy $3 $3 $4
      ${IfNot} $3 == "${MAINCAPTION}"
        ${Continue}
      ${EndIf}
      System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1)'
      ; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
      System::Call 'kernel32::OpenProcess(i 0x00101000, i 0, i r1) p .r2'
      ${If} $2 = 0
        ${Continue}
      ${EndIf}
      System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r3, *i ${NSIS_MAX_STRLEN}) i .r4'
      ; StrCmp, and so ==, ignores case, as Windows does in paths.
      ${If} $4 <> 0
      ${AndIf} $3 == "$INSTDIR\skarn.exe"
        DetailPrint "Closing $3"
        System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
        System::Call 'kernel32::WaitForSingleObject(p r2, i ${CLOSETIMEOUTMS}) i .r4'
        System::Call 'kernel32::CloseHandle(p r2)'
        ${If} $4 <> 0
          ${Break}
        ${EndIf}
        ; Its window is gone: the search starts again from the first window.
        StrCpy $0 0
        ${Continue}
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r2)'
    ${Loop}
  FunctionEnd

  ; Pushes 1 while a program runs from $INSTDIR\skarn.exe (Windows then lets nobody write to the
  ; file), else 0.
  Function ${UN}SkarnIsRunning
    StrCpy $0 0
    ${If} ${FileExists} "$INSTDIR\skarn.exe"
      ClearErrors
      ; Opens for writing without changing the file (append mode; it exists).
      FileOpen $1 "$INSTDIR\skarn.exe" a
      ${If} ${Errors}
        StrCpy $0 1
      ${Else}
        FileClose $1
      ${EndIf}
    ${EndIf}
    Push $0
  FunctionEnd

  Function ${UN}CloseSkarn
    Push $0
    Push $1
    Push $2
    Push $3
    Push $4
    ${Do}
      Call ${UN}CloseMainWindows
      Call ${UN}SkarnIsRunning
      Pop $0
      ${If} $0 = 0
        ${Break}
      ${EndIf}
      DetailPrint "$INSTDIR\skarn.exe is still running"
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(StillRunning)" /SD IDCANCEL IDRETRY retry
      SetErrorLevel 2
      Abort
      retry:
    ${Loop}
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
  FunctionEnd
!macroend
!insertmacro CLOSE_SKARN_FUNCTIONS ""
!insertmacro CLOSE_SKARN_FUNCTIONS "un."

Section "!$(ProgramSection)" SecProgram
  SectionIn RO
  Call CloseSkarn
  SetOutPath "$INSTDIR"
  File "/oname=skarn.exe" "${EXE}"
  File "/oname=README.txt" "${README}"
  File "/oname=LICENSE.txt" "${LICENSE}"
  File "/oname=uninstall.exe" "${UNINSTALL}"
  WriteUninstaller "$INSTDIR\uninstall-core.exe"

  ; Started in its own folder, the program works in the user's Documents folder (a log file name
  ; without a folder points there).
  CreateShortcut "$SMPROGRAMS\Skarn.lnk" "$INSTDIR\skarn.exe"

  ; The choice of this run counts: an autostart entry of an earlier installation goes when it is
  ; unticked (the next section writes it again when ticked; .onInit ticks it while it exists).
  DeleteRegValue HKCU "${RUNKEY}" "Skarn"

  WriteRegStr HKLM "${UNINSTKEY}" "DisplayName" "Skarn"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTKEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTKEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\skarn.exe,0"
  WriteRegStr HKLM "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTKEY}" "EstimatedSize" "$0"
SectionEnd

Section /o "$(AutostartSection)" SecAutostart
  WriteRegStr HKCU "${RUNKEY}" "Skarn" '"$INSTDIR\skarn.exe"'
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "$(ProgramDescription)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAutostart} "$(AutostartDescription)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  ; The Start menu of all users; the registry's 64-bit view (the installer is a 64-bit program,
  ; so this only says it).
  SetShellVarContext all
  SetRegView 64
  ; An update keeps the user's autostart entry unless it is unticked (or /NOAUTOSTART).
  ClearErrors
  ReadRegStr $R0 HKCU "${RUNKEY}" "Skarn"
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecAutostart}
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AUTOSTART" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecAutostart}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NOAUTOSTART" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecAutostart}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

; uninstall.exe still runs while it waits for this uninstaller: Windows lets nobody delete a running
; program's file but lets it be moved. It goes to %TEMP% (on the same drive, mostly) and from there at
; the next restart; when it cannot be moved, at the next restart from the folder, and the folder then.
Function un.RemoveUninstallExe
  Delete "$INSTDIR\uninstall.exe"
  ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
    Return
  ${EndIf}
  GetTempFileName $0
  Delete $0
  ClearErrors
  Rename "$INSTDIR\uninstall.exe" $0
  ${If} ${Errors}
    Delete /REBOOTOK "$INSTDIR\uninstall.exe"
    RMDir /REBOOTOK "$INSTDIR"
  ${Else}
    Delete /REBOOTOK $0
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.CloseSkarn
  Delete "$INSTDIR\skarn.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  ; This uninstaller runs from a copy in %TEMP%, so its file in the folder goes now.
  Delete "$INSTDIR\uninstall-core.exe"
  Call un.RemoveUninstallExe
  ; Only when empty: a log file or anything else the user keeps there stays, and the folder with it.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Skarn.lnk"
  DeleteRegValue HKCU "${RUNKEY}" "Skarn"
  DeleteRegKey HKLM "${UNINSTKEY}"
SectionEnd
