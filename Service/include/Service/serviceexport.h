#pragma once

// What the service library exports; everything else stays inside it.
#define SERVICE_API __attribute__((visibility("default")))
