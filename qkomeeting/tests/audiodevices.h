#pragma once
// The device lists the audio settings tests choose from.
#include "recordingrtc.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>

#include <QFile>

#include <gtest/gtest.h>

inline RTCDeviceRecord Device(const char* name, const char* id, int index)
{
    RTCDeviceRecord r;
    r.strName = name;
    r.strId = id;
    r.iIndex = index;
    return r;
}

// One engine microphone, and the same four microphones and speakers: the
// system default, two devices sharing an id, and a fourth.
inline void GiveFourAudioDevices(RecordingRtc& recording)
{
    recording.engine->mics.entries = {{"Mic A", "mic-a", {}}};
    for (auto* list : {&recording.rtc->m_vecMicDevices, &recording.rtc->m_vecSpeakerDevices})
        *list = {Device("系统默认", "def", 0), Device("Device A", "id-a", 1), Device("Device B", "id-a", 2),
                 Device("Device C", "id-c", 3)};
}

// The speaker test plays this file; without it nothing starts. Call through
// ASSERT_NO_FATAL_FAILURE.
inline void WriteTestSpeakerFile()
{
    QFile sound(CGlobal::Instance().GetTestSpeakerAudioFile());
    ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    sound.write("RIFF");
    sound.close();
}
