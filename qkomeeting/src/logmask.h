#pragma once
#include <QString>

// Log lines never carry credentials: the value of every "pwd=",
// "meetingpwd=", "sign=" and "password=" part (any case) becomes "***".
QString MaskCredentials(const QString& text);
// A credential itself, for log lines that name it: "***" unless empty.
QString MaskValue(const QString& value);
