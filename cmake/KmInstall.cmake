# The program folder the setup package lays out: the meeting client, the
# programs it starts (upload program, whiteboard hosts, crash service, the
# local cloud) and the libraries they load, side by side as in the build's
# bin/ folder, so that each finds the others beside itself ($ORIGIN).
set(km_installed_programs
  KoMeeting KoMeetingSvc Slatehost SlatehostV1 crash_service localcloud)
# Linked or loaded at run time (some through dlopen or the COM registry, which
# no dependency scan would find), test-only libraries left out.
set(km_installed_libraries
  BasisV1 Common CosSdk CosSdkV1 CxImage HttpDownload HttpDownloadV1 HttpsCom
  HttpsComV1 Inkwell InkwellV1 KLogReport KOScreenMod2 KoAccount KoChatComm
  KoMTGSignalV103 KoMeetingApi KoMeetingDLL KoRTCEngine KoSignaling KoWhiteBoard
  KoWhiteBoardV1 Mishap MySqlite OssUpload OssUploadV1 Service ServiceV1
  SpeechSDK Store StoreV1 TIMTunnel TIMTunnelV1 TallyV2 Vocalis Voxtri
  ZedUdidudOre ZedUdidudOreV1 ws_client)
foreach(target IN LISTS km_installed_programs km_installed_libraries)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "The program folder names ${target}, which this build does not make")
  endif()
endforeach()
install(TARGETS ${km_installed_programs} RUNTIME DESTINATION .)
install(TARGETS ${km_installed_libraries} LIBRARY DESTINATION . RUNTIME DESTINATION .)
if(TARGET KoMeetingSetupPackage)
  add_dependencies(KoMeetingSetupPackage ${km_installed_programs} ${km_installed_libraries})
endif()
