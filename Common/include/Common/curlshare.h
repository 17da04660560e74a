#pragma once

// Process-wide libcurl set-up with one shared DNS cache for all easy handles.
namespace Util::Curl {
int Init();
// Attaches an easy handle (CURL*) to the shared DNS cache; 1 attached.
int SetShareDNS(void* easyHandle, unsigned int dnsCacheTimeoutS);
void UnInit();
// The share handle (CURLSH*), null when there is none; for diagnosis.
void* ShareHandle();
} // namespace Util::Curl
