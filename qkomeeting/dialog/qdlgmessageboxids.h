#pragma once
// The message ids of the in-meeting question box, one list for the whole
// client: every window picks its answers out of the shared answer signal by
// these ids, so they never repeat.

enum MsgDlgBoxId {
    MsgDlgBox_Notice = 0,                      // notices nobody answers
    MsgDlgBox_EndOwnShare = 1,                 // desktop share buttons: end the own share
    MsgDlgBox_RecordDiskFull = 2,              // local recording: storage full
    MsgDlgBox_SubtitleServiceExpired = 3,      // caption settings: service not opened or expired
    MsgDlgBox_Reserved4 = 4,
    MsgDlgBox_ApplyShare = 5,                  // tool bar: ask the host for permission to share
    MsgDlgBox_NoAudioDevice = 6,               // room: no microphone or speaker
    MsgDlgBox_NoCamera = 7,                    // room: no camera
    MsgDlgBox_ServiceExpired = 8,              // room: service not opened or expired
    MsgDlgBox_ApplySpeech = 9,                 // room: ask to speak
    MsgDlgBox_MeetingRoomDlg_EndMeeting = 10,  // room: confirm leaving
    MsgDlgBox_MeetingRoomDlg_HostEndMeeting = 11, // room: end the meeting for everybody
    MsgDlgBox_ApplyRecord = 12,                // room: ask for recording permission
    MsgDlgBox_PrivilegeApply = 13,             // room: privilege application
    MsgDlgBox_InviteSpeak = 14,                // room: invitation to speak
    MsgDlgBox_Reserved15 = 15,
    MsgDlgBox_ClearMeetingHistory = 16,        // join page: clear the number history
    MsgDlgBox_JoinNotice = 17,                 // controller: meeting notice with an account switch
    MsgDlgBox_JoinOutsideNotice = 18,          // controller: joining an outside meeting
    MsgDlgBox_JoinVelmoraMeeting = 19,
    MsgDlgBox_JoinInternalMeeting = 20,
    MsgDlgBox_JoinInternalMeetingToLogin = 21,
    MsgDlgBox_JoinNotice2 = 22,
    MsgDlgBox_JoinOutsideNotice2 = 23,
    MsgDlgBox_IsEndOtherShare = 24,            // room: starting a share ends another one
    MsgDlgBox_Reserved25 = 25,
    MsgDlgBox_StartShare = 26,                 // tool bar: its OK answer starts a share
    MsgDlgBox_ScreenRecordPermission = 27,     // manager: screen recording permission denied
    MsgDlgBox_CameraPermission = 28,
    MsgDlgBox_MicPermission = 29,
    MsgDlgBox_SignalOpenAllCamera = 30,
    MsgDlgBox_Reserved31 = 31,
    MsgDlgBox_AgreeOpenMic = 32,               // room: agree to the request to open the microphone
    MsgDlgBox_AgreeOpenCamera = 33,            // room: agree to the request to open the camera
    MsgDlgBox_HostOpenMic = 34,                // room: the host asks to open your microphone
    MsgDlgBox_Reserved35 = 35,
    MsgDlgBox_StartNewMeeting = 36,            // confirm window: a new meeting ends the running one
    MsgDlgBox_HDMIShare = 37,                  // room: share the HDMI input?
};
